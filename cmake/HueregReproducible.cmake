# Builds that hold no path of the machine they ran on. Debug information (the compiler's
# folder, DW_AT_comp_dir, and every file name) and __FILE__ (in assertions) name the source
# folder as "." and the build folder as "build", with g++, clang++ and mingw-w64's compilers
# alike, assembled files included. A folder that the flags a packager gives
# (CMAKE_<LANG>_FLAGS, from CFLAGS and CXXFLAGS, and those of the build type) already map, or
# whose parent they map, keeps their mapping: ours is not added beside it.

set(huereg_given_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
if(CMAKE_BUILD_TYPE)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" huereg_build_type)
  string(APPEND huereg_given_flags
         " ${CMAKE_C_FLAGS_${huereg_build_type}} ${CMAKE_CXX_FLAGS_${huereg_build_type}}")
endif()

# Whether a -f<kind>-prefix-map=OLD=NEW of the given flags, for one of `kinds` (a regular
# expression: file|debug, file|macro), maps `folder`: OLD is the folder or one above it.
function(huereg_folder_mapped folder kinds result)
  set(mapped FALSE)
  string(REGEX MATCHALL "-f(${kinds})-prefix-map=[^ ]+" maps "${huereg_given_flags}")
  foreach(map IN LISTS maps)
    string(REGEX REPLACE "^-f[a-z]+-prefix-map=" "" old "${map}")
    string(REGEX REPLACE "=.*$" "" old "${old}")
    string(REGEX REPLACE "(.)/+$" "\\1" old "${old}")
    string(FIND "${folder}/" "${old}/" at)
    if(at EQUAL 0 OR old STREQUAL "/")
      set(mapped TRUE)
    endif()
  endforeach()
  set(${result} ${mapped} PARENT_SCOPE)
endfunction()

# -ffile-prefix-map maps both debug information and __FILE__; where the packager's flags map
# one of them for the folder, the other is mapped on its own. HUEREG_PREFIX_MAPS collects
# the options for the links below.
set(HUEREG_PREFIX_MAPS "")
function(huereg_map_folder folder name)
  huereg_folder_mapped(${folder} "file|debug" debug_mapped)
  huereg_folder_mapped(${folder} "file|macro" macro_mapped)
  if(NOT debug_mapped AND NOT macro_mapped)
    set(option -ffile-prefix-map=${folder}=${name})
  elseif(NOT debug_mapped)
    set(option -fdebug-prefix-map=${folder}=${name})
  elseif(NOT macro_mapped)
    set(option -fmacro-prefix-map=${folder}=${name})
  else()
    return()
  endif()
  add_compile_options(${option})
  set(HUEREG_PREFIX_MAPS ${HUEREG_PREFIX_MAPS} ${option} PARENT_SCOPE)
endfunction()

# The build folder last: where it lies inside the source folder, g++ takes the mapping given
# last of those that match and clang++ the longest, so both take the build folder's for it.
huereg_map_folder(${PROJECT_SOURCE_DIR} .)
if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
  huereg_map_folder(${PROJECT_BINARY_DIR} build)
endif()
# Whether g++ optimises at the link: CMake's switch, or the packager's -flto in the flags
# (dpkg-buildflags' optimize=+lto), the last of -flto and -fno-lto deciding.
set(HUEREG_GNU_LTO FALSE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(HUEREG_GNU_LTO ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
  separate_arguments(huereg_given_options UNIX_COMMAND "${huereg_given_flags}")
  foreach(option IN LISTS huereg_given_options)
    if(option MATCHES "^-flto(=.*)?$")
      set(HUEREG_GNU_LTO TRUE)
    elseif(option STREQUAL "-fno-lto")
      set(HUEREG_GNU_LTO FALSE)
    endif()
  endforeach()
endif()
# g++'s link-time optimisation writes the debugging information at the link, in the link's
# folder, and maps only what the link is told to (the partial link of libhuereg.a too).
if(HUEREG_GNU_LTO)
  add_link_options(${HUEREG_PREFIX_MAPS})
endif()

# The same bytes from every build of one commit, wherever and whenever it runs: archives with
# no dates, owners or modes (ar's and ranlib's D, which Debian's binutils and mingw-w64's take
# by default and others may not), on the host a build id computed from the linked bytes, and
# on Windows no link time in the PE headers (mingw-w64's ld writes it by default).
# With link-time optimisation CMake archives through the compiler's own ar and ranlib
# (gcc-ar, llvm-ar), which read its intermediate code: they are told the same.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  if(DEFINED CMAKE_${lang}_ARCHIVE_CREATE_IPO AND CMAKE_${lang}_COMPILER_AR
     AND CMAKE_${lang}_COMPILER_RANLIB)
    set(ar "\"${CMAKE_${lang}_COMPILER_AR}\"")
    set(CMAKE_${lang}_ARCHIVE_CREATE_IPO "${ar} qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND_IPO "${ar} qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH_IPO "\"${CMAKE_${lang}_COMPILER_RANLIB}\" -D <TARGET>")
  endif()
endforeach()
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
else()
  add_link_options(LINKER:--build-id=sha1)
endif()

# Stripping a Windows program writes a time into its PE header: SOURCE_DATE_EPOCH, as the
# packager sets it for the install; else (unset or empty) the time of the source folder's
# commit, where it is a git checkout of its own; else 0, which is what the link writes. One
# that is no whole number fails the install: strip would write the current time in its place.
# This is the first install rule, so that every strip after it runs with it.
if(WIN32)
  find_package(Git QUIET)
  install(CODE "
    set(huereg_source_dir [==[${PROJECT_SOURCE_DIR}]==])
    set(huereg_git [==[${GIT_EXECUTABLE}]==])
  ")
  install(CODE [==[
    set(huereg_given_epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT huereg_given_epoch MATCHES "^[0-9]*$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH='${huereg_given_epoch}' is no time in seconds since 1970")
    endif()
    if(huereg_given_epoch STREQUAL "")
      set(huereg_epoch 0)
      if(huereg_git)
        execute_process(COMMAND "${huereg_git}" -C "${huereg_source_dir}" rev-parse --show-toplevel
                        OUTPUT_VARIABLE huereg_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                        RESULT_VARIABLE huereg_status)
        # git names the top folder with symbolic links resolved; CMake keeps them.
        file(REAL_PATH "${huereg_source_dir}" huereg_real_source_dir)
        if(huereg_status EQUAL 0)
          file(REAL_PATH "${huereg_top}" huereg_top)
        endif()
        if(huereg_status EQUAL 0 AND huereg_top STREQUAL huereg_real_source_dir)
          execute_process(COMMAND "${huereg_git}" -C "${huereg_source_dir}" log -1 --format=%ct
                          OUTPUT_VARIABLE huereg_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
          if(huereg_time MATCHES "^[0-9]+$")
            set(huereg_epoch ${huereg_time})
          endif()
        endif()
      endif()
      set(ENV{SOURCE_DATE_EPOCH} ${huereg_epoch})
    endif()
  ]==])
endif()
