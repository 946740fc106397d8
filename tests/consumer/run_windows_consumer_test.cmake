# ctest driver (cmake -P) for a Windows build: installs it into a folder of its own, checks
# the tree, then configures, builds and runs the consumer project against it with the same
# mingw-w64 toolchain under Wine, finding HUEREG32.dll in the tree's bin/<arch> (on WINEPATH)
# as an application finds an installed DLL on its PATH; the tree's ccsd.exe runs too. A
# project of the other architecture must not find the tree. With PEER_BUILD (the other
# architecture's build, once built) both trees go into one prefix: neither overwrites a file
# of the other, and a project of each architecture finds and runs its own.
# Arguments (-D): BUILD_DIR, SOURCE_DIR, WORK_DIR, TOOLCHAIN, OTHER_TOOLCHAIN, ARCH,
# OTHER_ARCH, WINE_RUN, WINEPREFIX, MSVC_IMPORT_LIBRARY (the trees hold HUEREG32.lib too), and
# optionally PEER_BUILD.
set(prefix ${WORK_DIR}/installed)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

# The files of one architecture's tree, and those both trees hold alike.
function(tree_files arch out)
  set(${out} bin/${arch}/HUEREG32.dll bin/${arch}/ccsd.exe lib/${arch}/HUEREG32.def
      lib/${arch}/libHUEREG32.dll.a lib/cmake/huereg-${arch}/huereg-config-version.cmake
      lib/cmake/huereg-${arch}/huereg-config.cmake)
  if(MSVC_IMPORT_LIBRARY)
    list(APPEND ${out} lib/${arch}/HUEREG32.lib)
  endif()
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()
set(shared_files include/huereg.h share/doc/huereg/LICENSE)

# Fails unless the folder holds exactly the files named after `what`.
function(check_tree_holds folder what)
  file(GLOB_RECURSE installed RELATIVE ${folder} ${folder}/*)
  set(expected ${ARGN})
  list(SORT installed)
  list(SORT expected)
  if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "${what} holds ${installed}, not ${expected}")
  endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

tree_files(${ARCH} own_files)
check_tree_holds(${prefix} "the tree" ${own_files} ${shared_files})
set(import_libraries lib/${ARCH}/libHUEREG32.dll.a)
if(MSVC_IMPORT_LIBRARY)
  list(APPEND import_libraries lib/${ARCH}/HUEREG32.lib)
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
run_step("the installed ccsd.exe" ${wine_env} ${WINE_RUN} ${prefix}/bin/${ARCH}/ccsd.exe --version)
if(NOT step_output MATCHES "^ccsd [0-9]")
  message(FATAL_ERROR "the installed ccsd.exe --version printed '${step_output}'")
endif()

# Configures, builds and runs the consumer of one architecture against a prefix, and checks
# that it took that architecture's package.
function(run_consumer what toolchain arch prefix build)
  run_step("configuring the ${what}" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
           -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_PREFIX_PATH=${prefix})
  file(STRINGS ${build}/CMakeCache.txt package_dir REGEX "^huereg_DIR:")
  if(NOT package_dir STREQUAL "huereg_DIR:PATH=${prefix}/lib/cmake/huereg-${arch}")
    message(FATAL_ERROR "the ${what} found the package at '${package_dir}', not huereg-${arch}")
  endif()
  run_step("building the ${what}" ${CMAKE_COMMAND} --build ${build})
  string(REPLACE "/" "\\" prefix_bin "Z:${prefix}/bin/${arch}")
  run_step("running the ${what}" ${wine_env} WINEPATH=${prefix_bin}
           ${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${WINE_RUN} ${build}/consumer_windows.exe)
  if(NOT step_output STREQUAL "consumer: ok")
    message(FATAL_ERROR "the ${what} printed: ${step_output}")
  endif()
endfunction()

run_consumer("consumer" ${TOOLCHAIN} ${ARCH} ${prefix} ${WORK_DIR}/build)
message(STATUS "consumer_windows heard and read its updater through the installed DLL: ok")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build-other
                -DCMAKE_TOOLCHAIN_FILE=${OTHER_TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "huereg-config.cmake, version: [0-9.]+ \\([0-9]+bit\\)")
  message(FATAL_ERROR "a project of the other architecture took the tree (${status}):\n${out}\n${err}")
endif()
message(STATUS "a project of the other architecture does not find the tree: ok")

if(NOT PEER_BUILD OR NOT EXISTS ${PEER_BUILD}/bin/HUEREG32.dll)
  message(STATUS "the other architecture's build (${PEER_BUILD}) is not built: both trees in one prefix not checked")
  return()
endif()

# Both trees in one prefix, this one first: the other adds its files and changes none of
# this one's (the shared files it writes again are the same bytes).
set(both ${WORK_DIR}/both)
run_step("install into the shared prefix" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${both})
set(own_hashes "")
foreach(file IN LISTS own_files shared_files)
  file(SHA256 ${both}/${file} hash)
  list(APPEND own_hashes "${file}=${hash}")
endforeach()
run_step("install of the other architecture beside it" ${CMAKE_COMMAND} --install ${PEER_BUILD} --prefix ${both})
foreach(entry IN LISTS own_hashes)
  string(REGEX REPLACE "=.*" "" file "${entry}")
  file(SHA256 ${both}/${file} hash)
  if(NOT entry STREQUAL "${file}=${hash}")
    message(FATAL_ERROR "the other architecture's install changed ${file}")
  endif()
endforeach()
tree_files(${OTHER_ARCH} other_files)
check_tree_holds(${both} "the shared prefix" ${own_files} ${other_files} ${shared_files})
run_consumer("consumer in the shared prefix" ${TOOLCHAIN} ${ARCH} ${both} ${WORK_DIR}/build-both)
run_consumer("other architecture's consumer in the shared prefix" ${OTHER_TOOLCHAIN} ${OTHER_ARCH}
             ${both} ${WORK_DIR}/build-both-other)
message(STATUS "both trees side by side in one prefix, each project with its own: ok")
