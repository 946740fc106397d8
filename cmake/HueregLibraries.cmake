# The library's build targets, one for each thing it is:
#
#   huereg_internals  object library: everything but runtime/ (on the host with the Win32
#                     layer but its faultable calls), compiled once for all the forms below;
#                     programs that take the exports from HUEREG32.dll link it beside the DLL
#   huereg_host_calls host: object library of the Win32 layer's faultable calls, without
#                     the fault-injection hooks, in every form below that ships
#   huereg_static     a static library of those objects and runtime/'s, every symbol of them
#                     global: the fuzzers, benchmarks and ccsd link it
#                     (libhuereg_internal.a on the host, which does not install it)
#   huereg_test_static  the test suites' own huereg_static (with BUILD_TESTING): on the host
#                     the same objects but the faultable calls, compiled again with the
#                     hooks that make them fail (libhuereg_test.a); on Windows, which has no
#                     hooks, huereg_static itself
#   huereg_public_static  host: libhuereg.a, the same objects as one object in which only
#                     what libhuereg.so exports is global, installed as huereg::huereg_static
#   huereg            host: libhuereg.so, installed as huereg::huereg
#                     Windows: HUEREG32.dll through its import library, what programs link
#                     (the installed package's huereg::huereg)
#   huereg32          Windows: HUEREG32.dll itself (cmake/HueregDll.cmake)
#
# and the headers the tree's programs see besides the public one (include/), which linking
# any of the above gives:
#
#   huereg_internal_headers      every internal header (src/), for the test suites, the
#                                fuzzers and the benchmarks, which reach the library's insides
#   huereg_add_header_view(...)  a few internal headers by name, for a program that uses some
#                                unexported operations (ccsd)

# What every object of the library is compiled with: position-independent code (the objects
# go into the shared library too), hidden symbols unless the public header marks them (the
# shared library exports its interface only) and, on Windows, neither exceptions nor RTTI
# (the DLL imports only system DLLs and carries the C++ run-time statically). g++ makes
# inline variables unique symbols on the host, which no tool can make local to libhuereg.a;
# without them they are weak symbols, hidden like the rest.
# Its sources see the library's folders; what links it sees the public header.
function(huereg_compile_as_library target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src
                             PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  if(WIN32)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  endif()
endfunction()

add_library(huereg_internal_headers INTERFACE)
target_include_directories(huereg_internal_headers INTERFACE
                           ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)

# huereg_add_header_view(name header...): an interface target that shows the public header
# and, of the library's internal headers, only those named (paths under src/, as they are
# included) and those that they include in turn. Each is a header in a folder of the view's
# own in the build tree, under the same path, that includes the library's file. The folder is
# made anew when the list or what those headers include changes.
function(huereg_add_header_view name)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(folder ${CMAKE_BINARY_DIR}/generated/${name})
  set(shown "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST shown)
      continue()
    endif()
    if(NOT EXISTS ${src}/${header})
      message(FATAL_ERROR "${name}: src/${header} does not exist")
    endif()
    list(APPEND shown ${header})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src}/${header})
    # An include found beside the including file, or in include/, needs no place of its own
    # (the compiler looks beside the library's file first); one of src/ does.
    get_filename_component(beside ${src}/${header} DIRECTORY)
    file(STRINGS ${src}/${header} includes REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" included "${line}")
      if(NOT EXISTS ${beside}/${included} AND EXISTS ${src}/${included})
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  file(GLOB_RECURSE made RELATIVE ${folder} ${folder}/*)
  foreach(header IN LISTS made)
    if(NOT header IN_LIST shown)
      file(REMOVE ${folder}/${header})
    endif()
  endforeach()
  foreach(header IN LISTS shown)
    file(CONFIGURE OUTPUT ${folder}/${header} CONTENT
      "// Made by cmake/HueregLibraries.cmake for ${name}: src/${header}.\n#include \"${src}/${header}\"\n" @ONLY)
  endforeach()
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/include ${folder})
endfunction()

add_library(huereg_internals OBJECT ${HUEREG_INTERNAL_SOURCES})
huereg_compile_as_library(huereg_internals)
if(WIN32)
  target_link_libraries(huereg_internals PUBLIC user32 kernel32)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(huereg_internals PUBLIC Threads::Threads)
endif()

if(WIN32)
  # The objects come in through the link; programs that link huereg_static in the tree get
  # what huereg_internals needs (the system libraries) from it too.
  add_library(huereg_static STATIC ${HUEREG_RUNTIME_SOURCES})
  huereg_compile_as_library(huereg_static)
  target_link_libraries(huereg_static PUBLIC huereg_internals)
  set_target_properties(huereg_static PROPERTIES OUTPUT_NAME huereg)
  if(BUILD_TESTING)
    add_library(huereg_test_static ALIAS huereg_static)
  endif()
  include(cmake/HueregDll.cmake)
  return()
endif()

# The faultable host calls as they ship: each check for an armed fault is a constant false,
# and the hooks are not compiled at all.
add_library(huereg_host_calls OBJECT ${HUEREG_HOST_CALL_SOURCES})
huereg_compile_as_library(huereg_host_calls)
target_link_libraries(huereg_host_calls PUBLIC Threads::Threads)

# runtime/ once for both static libraries. On the host they carry the start-up step too
# (host_entry.cpp: the attach and detach steps around the program), in an object that nothing
# calls: a program names its anchor to have it, as ccsd does (HUEREG_START_UP_LINK_OPTION);
# the test suites attach by hand, as they must on Windows. libhuereg.a has it in its one
# object.
add_library(huereg_runtime_objects OBJECT ${HUEREG_RUNTIME_SOURCES} src/runtime/host_entry.cpp)
huereg_compile_as_library(huereg_runtime_objects)
set(HUEREG_START_UP_LINK_OPTION "LINKER:--undefined=huereg_host_entry_anchor")

# The objects come in through the link; programs that link huereg_static in the tree get
# what huereg_internals needs (the system libraries) from it too. The host's libhuereg.a is
# huereg_public_static, below.
add_library(huereg_static STATIC)
target_link_libraries(huereg_static PUBLIC huereg_runtime_objects huereg_internals huereg_host_calls)
set_target_properties(huereg_static PROPERTIES OUTPUT_NAME huereg_internal LINKER_LANGUAGE CXX)

# The test suites' library: the same objects, but for the faultable calls, which are compiled
# again with the hooks (HUEREG_FAULT_INJECTION), six sources and the hooks' own.
if(BUILD_TESTING)
  add_library(huereg_host_calls_with_faults OBJECT ${HUEREG_HOST_CALL_SOURCES}
              ${HUEREG_FAULT_INJECTION_SOURCES})
  huereg_compile_as_library(huereg_host_calls_with_faults)
  target_link_libraries(huereg_host_calls_with_faults PUBLIC Threads::Threads)
  target_compile_definitions(huereg_host_calls_with_faults PRIVATE HUEREG_FAULT_INJECTION)
  add_library(huereg_test_static STATIC)
  target_link_libraries(huereg_test_static PUBLIC huereg_runtime_objects huereg_internals
                        huereg_host_calls_with_faults)
  set_target_properties(huereg_test_static PROPERTIES OUTPUT_NAME huereg_test LINKER_LANGUAGE CXX)
endif()

# libhuereg.a, as programs of others link it: every object of huereg_static in one (a partial
# link through the compiler driver, which takes in no run-time library), whose symbols are all
# made local but those that libhuereg.so exports. Names of the library's own (emitInteger),
# of the host layer (Sleep, CreateFileA, GetLastError) and the instantiations of inline
# functions and templates, with their guard variables, then meet no program's or other
# library's. Section groups are dissolved in the partial link, so that a final link never
# keeps a program's copy of an inline function in place of the library's local one.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "no objcopy found (CMAKE_OBJCOPY), which makes libhuereg.a")
endif()
set(public_names ${CMAKE_BINARY_DIR}/generated/huereg_public_names.txt)
list(JOIN HUEREG_HOST_EXPORTS "\n" public_name_lines)
file(CONFIGURE OUTPUT ${public_names} CONTENT "${public_name_lines}\n" @ONLY)
set(public_object ${CMAKE_BINARY_DIR}/generated/huereg_public.o)
# The link takes the flags that CMake gives every C++ link of the build type, as the
# packager set them: their -flto and their prefix maps among them.
set(partial_link_flags "${CMAKE_CXX_FLAGS}")
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  string(APPEND partial_link_flags " ${CMAKE_CXX_FLAGS_${build_type}}")
endif()
separate_arguments(partial_link_options UNIX_COMMAND "${partial_link_flags}")
list(APPEND partial_link_options -r -nostdlib -Wl,--force-group-allocation)
if(HUEREG_GNU_LTO)
  # The objects hold g++'s intermediate code: optimised into machine code at this link, which
  # makes inline variables unique symbols again unless told otherwise here.
  list(APPEND partial_link_options -flto=auto -flinker-output=nolto-rel -fno-gnu-unique
       ${HUEREG_PREFIX_MAPS})
elseif(CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The objects hold clang's bitcode, which the linker reads only through the LTO plugin
  # that the driver loads with the same option: made into machine code at this link.
  list(APPEND partial_link_options ${CMAKE_CXX_COMPILE_OPTIONS_IPO})
endif()
add_custom_command(OUTPUT ${public_object}
  COMMAND ${CMAKE_CXX_COMPILER} ${partial_link_options} -o ${public_object}.all
          -Wl,--whole-archive $<TARGET_FILE:huereg_static> -Wl,--no-whole-archive
  COMMAND ${CMAKE_OBJCOPY} --keep-global-symbols=${public_names} ${public_object}.all ${public_object}
  COMMAND ${CMAKE_COMMAND} -E rm ${public_object}.all
  DEPENDS huereg_static ${public_names}
  COMMENT "Linking the objects of libhuereg.a into one, with the public interface alone global"
  VERBATIM)
set_source_files_properties(${public_object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
add_library(huereg_public_static STATIC ${public_object})
set_target_properties(huereg_public_static PROPERTIES OUTPUT_NAME huereg EXPORT_NAME huereg_static
                      LINKER_LANGUAGE CXX)
target_include_directories(huereg_public_static INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
# It is self-contained: C programs link it too, so it names the C++ run-time and the math
# library it uses.
target_link_libraries(huereg_public_static INTERFACE Threads::Threads stdc++ m)

# libhuereg.so: its constructor and destructor (host_entry.cpp) run the attach and detach
# steps. libhuereg.so.0 -> libhuereg.so.0.1.0: the soname follows the project's major version.
# It alone keeps the retired names (retired_names.cpp), for programs linked against it before.
add_library(huereg SHARED ${HUEREG_RUNTIME_SOURCES} src/runtime/host_entry.cpp
            src/runtime/retired_names.cpp)
huereg_compile_as_library(huereg)
target_link_libraries(huereg PRIVATE huereg_internals huereg_host_calls PUBLIC Threads::Threads)
set_target_properties(huereg PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Once loaded, the library stays: a thread that used it runs its clean-up (a thread key's
# destructor) when it ends, which may be after a dlclose.
target_link_options(huereg PRIVATE "LINKER:-z,nodelete")
# The library's calls of its own exported functions (hueregGlobalAlloc among them) stay
# inside it: a program that defines a function of the same name does not take them over.
target_link_options(huereg PRIVATE "LINKER:-Bsymbolic-functions")
# Only the public interface leaves the library, under the version nodes of the export table:
# its exports, the host's own calls and the retired names (cmake/huereg.map.in).
# An empty node comes first. ld.so binds an unversioned reference to a name that is only
# NAME@NODE when NODE is the first node of the library's (version index 2): without it, a
# program that loads another Win32 layer after this library would have that layer's own
# GlobalAlloc calls reach the retired GlobalAlloc@HUEREG_0.
set(HUEREG_BASE_NODE HUEREG_BASE)
set(version_nodes "${HUEREG_BASE_NODE} {\n};\n")
list(GET HUEREG_VERSION_NODES 0 first_node)
foreach(node IN LISTS HUEREG_VERSION_NODES)
  string(APPEND version_nodes "${node} {\n  global:\n")
  set(names ${HUEREG_VERSION_NAMES_${node}})
  foreach(name IN LISTS HUEREG_RETIRED_NAMES)
    if(HUEREG_RETIRED_NODE_${name} STREQUAL node)
      list(APPEND names ${name})
    endif()
  endforeach()
  foreach(name IN LISTS names)
    string(APPEND version_nodes "    ${name};\n")
  endforeach()
  if(node STREQUAL first_node)  # everything not listed is local
    string(APPEND version_nodes "  local:\n    *;\n")
  endif()
  string(APPEND version_nodes "}")
  if(DEFINED HUEREG_VERSION_PARENT_${node})
    string(APPEND version_nodes " ${HUEREG_VERSION_PARENT_${node}}")
  endif()
  string(APPEND version_nodes ";\n")
endforeach()
set(HUEREG_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/generated/huereg.map)
configure_file(cmake/huereg.map.in ${HUEREG_VERSION_SCRIPT} @ONLY)
target_link_options(huereg PRIVATE "LINKER:--version-script=${HUEREG_VERSION_SCRIPT}")
set_target_properties(huereg PROPERTIES LINK_DEPENDS ${HUEREG_VERSION_SCRIPT})
