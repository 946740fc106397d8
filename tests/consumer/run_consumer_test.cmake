# ctest driver (cmake -P): installs the build into a folder of its own, then configures, builds
# and runs the consumer project against that tree, through the CMake package and through
# pkg-config. Each program hears a change that a program linked the other way makes; the
# static link through pkg-config hears its own. A program of the retired names runs with the
# shared library, and another Win32 layer loaded after it keeps its own names. Arguments
# (-D): BUILD_DIR, SOURCE_DIR, WORK_DIR, C_COMPILER, C_FLAGS, LINK_FLAGS, and LIBDIR (the
# install's library folder, lib unless given). Without BUILD_DIR nothing is installed: the
# programs are built against the tree already at PREFIX (/usr, as the Debian packages put it)
# and run with the system's loader path.
set(installs OFF)
if(BUILD_DIR)
  set(installs ON)
  set(PREFIX ${WORK_DIR}/installed)
elseif(NOT PREFIX)
  message(FATAL_ERROR "BUILD_DIR (a build to install) or PREFIX (an installed tree) is needed")
endif()
if(NOT LIBDIR)
  set(LIBDIR lib)
endif()
set(prefix ${PREFIX})
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

if(installs)
  run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()

foreach(file include/huereg.h include/huereg_host.h ${LIBDIR}/libhuereg.a ${LIBDIR}/libhuereg.so
             ${LIBDIR}/libhuereg.so.0 ${LIBDIR}/libhuereg.so.0.1.0 ${LIBDIR}/cmake/huereg/huereg-config.cmake
             ${LIBDIR}/pkgconfig/huereg.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()
if(installs)  # a prefix of the system's holds the headers of other packages too
  file(GLOB private_headers ${prefix}/include/*)
  list(LENGTH private_headers header_count)
  if(NOT header_count EQUAL 2)
    message(FATAL_ERROR "only the two public headers are installed, not: ${private_headers}")
  endif()
endif()
# The loader finds the library of a tree of the test's own through its path, and the
# system's own where it is.
set(loader_env --unset=LD_LIBRARY_PATH)
if(installs)
  set(loader_env LD_LIBRARY_PATH=${prefix}/${LIBDIR})
endif()

# Runs a built consumer with the installed library and a store folder of its own; the change
# it waits for is made by `updater` of the same build, or by a child of its own when empty.
function(run_consumer build program updater)
  set(store ${WORK_DIR}/store-${program})
  file(MAKE_DIRECTORY ${store})
  # Private whatever the umask: the store is not updated in a folder others can write.
  file(CHMOD ${store} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(updater_path "")
  if(updater)
    set(updater_path ${build}/${updater})
  endif()
  run_step("running ${program}" ${CMAKE_COMMAND} -E env --unset=HUEREG_STORE_DIR ${loader_env} WINDIR=${store}
           ${build}/${program} ${updater_path})
  if(NOT step_output STREQUAL "consumer: ok")
    message(FATAL_ERROR "${program} printed: ${step_output}")
  endif()
  if(NOT updater)
    set(updater "a child of its own")
  endif()
  message(STATUS "${program} heard ${updater}: ok")
endfunction()

foreach(way package pkg-config)
  set(build ${WORK_DIR}/build-${way})
  run_step("configuring the consumer (${way})" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
           -DHUEREG_FIND=${way} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
           "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  run_step("building the consumer (${way})" ${CMAKE_COMMAND} --build ${build})
  if(way STREQUAL "package" AND NOT installs)
    # The system's loader takes the first copy in its cache, where /usr/local/lib comes before
    # the system's folders: the programs below must run the tree's library, not another
    # installation's.
    run_step("asking the loader for libhuereg.so.0" ${CMAKE_COMMAND} -E env ${loader_env}
             LD_TRACE_LOADED_OBJECTS=1 ${build}/consumer_shared)
    if(NOT step_output MATCHES "libhuereg\\.so\\.0 => ([^ \n]+)")
      message(FATAL_ERROR "the loader finds no libhuereg.so.0 for consumer_shared:\n${step_output}")
    endif()
    file(REAL_PATH ${CMAKE_MATCH_1} loaded)
    file(REAL_PATH ${prefix}/${LIBDIR}/libhuereg.so.0 expected)
    if(NOT loaded STREQUAL expected)
      message(FATAL_ERROR "the programs would run ${loaded}, not ${expected} of the tree at ${prefix}")
    endif()
  endif()
  if(way STREQUAL "package")
    run_consumer(${build} consumer_shared consumer_static)
    run_consumer(${build} consumer_static consumer_shared)
    run_step("running retired_names" ${CMAKE_COMMAND} -E env ${loader_env}
             ${build}/retired_names)
    if(NOT step_output STREQUAL "retired names: ok")
      message(FATAL_ERROR "retired_names printed: ${step_output}")
    endif()
    set(layer_path ${build})
    if(installs)
      set(layer_path ${prefix}/${LIBDIR}:${build})
    endif()
    run_step("running layer_after_huereg" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${layer_path}
             ${build}/layer_after_huereg)
    if(NOT step_output STREQUAL "layer after huereg: ok")
      message(FATAL_ERROR "layer_after_huereg printed: ${step_output}")
    endif()
  else()
    run_consumer(${build} consumer_pkgconfig consumer_pkgconfig_static)
    run_consumer(${build} consumer_pkgconfig_static "")
  endif()
endforeach()
