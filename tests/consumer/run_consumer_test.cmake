# ctest driver (cmake -P): installs the build into a folder of its own, then configures, builds
# and runs the consumer project against that tree, through the CMake package and through
# pkg-config. Arguments (-D): BUILD_DIR, SOURCE_DIR, WORK_DIR, C_COMPILER, C_FLAGS, LINK_FLAGS.
set(prefix ${WORK_DIR}/installed)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/session)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file include/huereg.h include/huereg_host.h lib/libhuereg.a lib/libhuereg.so
             lib/libhuereg.so.0 lib/libhuereg.so.0.1.0 lib/cmake/huereg/huereg-config.cmake
             lib/pkgconfig/huereg.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()
file(GLOB private_headers ${prefix}/include/*)
list(LENGTH private_headers header_count)
if(NOT header_count EQUAL 2)
  message(FATAL_ERROR "only the two public headers are installed, not: ${private_headers}")
endif()

# The programs run with the installed library and a session folder of their own.
set(run_environment ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib HUEREG_SESSION_DIR=${WORK_DIR}/session)

foreach(way package pkg-config)
  set(build ${WORK_DIR}/build-${way})
  run_step("configuring the consumer (${way})" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
           -DHUEREG_FIND=${way} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
           "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  run_step("building the consumer (${way})" ${CMAKE_COMMAND} --build ${build})
  if(way STREQUAL "package")
    set(programs consumer_shared consumer_static)
  else()
    set(programs consumer_pkgconfig)
  endif()
  foreach(program IN LISTS programs)
    run_step("running ${program}" ${run_environment} ${build}/${program})
    if(NOT step_output STREQUAL "consumer: ok\n")
      message(FATAL_ERROR "${program} printed: ${step_output}")
    endif()
    message(STATUS "${program}: ok")
  endforeach()
endforeach()
