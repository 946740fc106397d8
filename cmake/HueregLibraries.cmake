# The library's build targets, one for each thing it is:
#
#   huereg_internals  object library: everything but runtime/ (on the host with the Win32
#                     layer), compiled once for all the forms below; programs that take the
#                     exports from HUEREG32.dll link it beside the DLL
#   huereg_static     libhuereg.a: those objects and runtime/'s; the test suites, fuzzers,
#                     benchmarks and the host's ccsd link it, and the host installs it
#                     (huereg::huereg_static)
#   huereg            host: libhuereg.so, installed as huereg::huereg
#                     Windows: HUEREG32.dll through its import library, what programs link
#                     (the installed package's huereg::huereg)
#   huereg32          Windows: HUEREG32.dll itself (cmake/HueregDll.cmake)

# What every object of the library is compiled with: position-independent code (the objects
# go into the shared library too), hidden symbols unless the public header marks them (the
# shared library exports its interface only) and, on Windows, neither exceptions nor RTTI
# (the DLL imports only system DLLs and carries the C++ run-time statically).
function(huereg_compile_as_library target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  endif()
endfunction()

add_library(huereg_internals OBJECT ${HUEREG_INTERNAL_SOURCES})
huereg_compile_as_library(huereg_internals)
if(WIN32)
  target_link_libraries(huereg_internals PUBLIC user32 kernel32)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(huereg_internals PUBLIC Threads::Threads)
endif()

# The objects come in through the link; programs that link huereg_static in the tree get
# what huereg_internals needs (the system libraries) from it too, installed ones from below.
add_library(huereg_static STATIC ${HUEREG_RUNTIME_SOURCES})
huereg_compile_as_library(huereg_static)
target_link_libraries(huereg_static PUBLIC $<BUILD_INTERFACE:huereg_internals>)
set_target_properties(huereg_static PROPERTIES OUTPUT_NAME huereg)

if(WIN32)
  include(cmake/HueregDll.cmake)
  return()
endif()

# On the host the static library carries the start-up step too (host_entry.cpp: the attach
# and detach steps around the program), in an object that nothing calls: a program names its
# anchor to have it. The installed package's huereg::huereg_static does, and in the tree ccsd
# does (HUEREG_START_UP_LINK_OPTION); the test suites attach by hand, as they must on Windows.
set(HUEREG_START_UP_LINK_OPTION "LINKER:--undefined=huereg_host_entry_anchor")
target_sources(huereg_static PRIVATE src/runtime/host_entry.cpp)
target_link_options(huereg_static INTERFACE $<INSTALL_INTERFACE:${HUEREG_START_UP_LINK_OPTION}>)
# Installed, it is self-contained: C programs link it too, so it names the C++ run-time and
# the math library it uses.
target_link_libraries(huereg_static PUBLIC Threads::Threads INTERFACE stdc++ m)

# libhuereg.so: its constructor and destructor (host_entry.cpp) run the attach and detach
# steps. libhuereg.so.0 -> libhuereg.so.0.1.0: the soname follows the project's major version.
add_library(huereg SHARED ${HUEREG_RUNTIME_SOURCES} src/runtime/host_entry.cpp)
huereg_compile_as_library(huereg)
target_link_libraries(huereg PRIVATE huereg_internals PUBLIC Threads::Threads)
set_target_properties(huereg PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# Once loaded, the library stays: a thread that used it runs its clean-up (a thread key's
# destructor) when it ends, which may be after a dlclose.
target_link_options(huereg PRIVATE "LINKER:-z,nodelete")
# Only the public interface leaves the library, under a version node: the exports of the
# export table and the host's own calls it lists (cmake/huereg.map.in).
set(export_globals "")
foreach(name IN LISTS HUEREG_HOST_EXPORTS)
  string(APPEND export_globals "    ${name};\n")
endforeach()
set(HUEREG_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/generated/huereg.map)
configure_file(cmake/huereg.map.in ${HUEREG_VERSION_SCRIPT} @ONLY)
target_link_options(huereg PRIVATE "LINKER:--version-script=${HUEREG_VERSION_SCRIPT}")
set_target_properties(huereg PROPERTIES LINK_DEPENDS ${HUEREG_VERSION_SCRIPT})
