# ctest driver (cmake -P) for a Windows build: installs it into a folder of its own, checks
# the tree, then configures, builds and runs the consumer project against it with the same
# mingw-w64 toolchain under Wine, finding HUEREG32.dll in the tree's bin (on WINEPATH) as an
# application finds an installed DLL on its PATH; the tree's ccsd.exe runs too. A project of
# the other architecture must not find the tree.
# Arguments (-D): BUILD_DIR, SOURCE_DIR, WORK_DIR, TOOLCHAIN, OTHER_TOOLCHAIN, WINE_RUN,
# WINEPREFIX, MSVC_IMPORT_LIBRARY (the tree holds HUEREG32.lib too).
set(prefix ${WORK_DIR}/installed)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file bin/HUEREG32.dll bin/ccsd.exe lib/libHUEREG32.dll.a lib/HUEREG32.def include/huereg.h
             lib/cmake/huereg/huereg-config.cmake lib/cmake/huereg/huereg-config-version.cmake
             share/doc/huereg/LICENSE)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()
file(GLOB installed RELATIVE ${prefix} ${prefix}/bin/* ${prefix}/include/* ${prefix}/lib/*)
list(SORT installed)
set(expected bin/HUEREG32.dll bin/ccsd.exe include/huereg.h lib/HUEREG32.def lib/cmake lib/libHUEREG32.dll.a)
set(import_libraries lib/libHUEREG32.dll.a)
if(MSVC_IMPORT_LIBRARY)
  list(APPEND import_libraries lib/HUEREG32.lib)
  list(APPEND expected lib/HUEREG32.lib)
  list(SORT expected)
endif()
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "the tree holds ${installed}, not ${expected}")
endif()

# dlltool names an import library's members and symbols after the path it was given.
string(MAKE_C_IDENTIFIER "${BUILD_DIR}" build_dir_mangled)
foreach(library IN LISTS import_libraries)
  file(STRINGS ${prefix}/${library} import_strings)
  foreach(text IN LISTS import_strings)
    foreach(path "${BUILD_DIR}" "${build_dir_mangled}")
      string(FIND "${text}" "${path}" found)
      if(NOT found EQUAL -1)
        message(FATAL_ERROR "${library} names the build folder: ${text}")
      endif()
    endforeach()
  endforeach()
endforeach()

set(wine_env ${CMAKE_COMMAND} -E env HUEREG_WINEPREFIX=${WINEPREFIX})
run_step("the installed ccsd.exe" ${wine_env} ${WINE_RUN} ${prefix}/bin/ccsd.exe --version)
if(NOT step_output MATCHES "^ccsd [0-9]")
  message(FATAL_ERROR "the installed ccsd.exe --version printed '${step_output}'")
endif()

set(build ${WORK_DIR}/build)
run_step("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
         -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
run_step("building the consumer" ${CMAKE_COMMAND} --build ${build})
string(REPLACE "/" "\\" prefix_bin "Z:${prefix}/bin")
run_step("running the consumer" ${wine_env} WINEPATH=${prefix_bin}
         ${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${WINE_RUN} ${build}/consumer_windows.exe)
if(NOT step_output STREQUAL "consumer: ok")
  message(FATAL_ERROR "consumer_windows printed: ${step_output}")
endif()
message(STATUS "consumer_windows heard and read its updater through the installed DLL: ok")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build-other
                -DCMAKE_TOOLCHAIN_FILE=${OTHER_TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "huereg-config.cmake, version: [0-9.]+ \\([0-9]+bit\\)")
  message(FATAL_ERROR "a project of the other architecture took the tree (${status}):\n${out}\n${err}")
endif()
message(STATUS "a project of the other architecture does not find the tree: ok")
