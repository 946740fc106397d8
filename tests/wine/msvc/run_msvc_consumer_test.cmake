# ctest driver (cmake -P) for a Windows build: installs it into a folder of its own, then
# configures, builds and runs the MSVC-ABI client as a project of its own against that tree,
# with clang for the MSVC target, and runs it under Wine with the tree's bin/<arch> on WINEPATH.
# Arguments (-D): BUILD_DIR, SOURCE_DIR, WORK_DIR, CLIENT_SOURCE, MSVC_CLANG, MSVC_TARGET,
# COMPILE_FLAGS, LINK_FLAGS (each a command-line string), ARCH, WINE_RUN, WINEPREFIX.
set(prefix ${WORK_DIR}/installed)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../../support/run_step.cmake)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(build ${WORK_DIR}/build)
run_step("configuring the MSVC-ABI consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
         -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/toolchain-msvc-clang.cmake
         -DMSVC_CLANG=${MSVC_CLANG} -DMSVC_TARGET=${MSVC_TARGET} -DCMAKE_BUILD_TYPE=Release
         -DCMAKE_C_FLAGS=${COMPILE_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}
         -DCLIENT_SOURCE=${CLIENT_SOURCE} -DCMAKE_PREFIX_PATH=${prefix})
run_step("building the MSVC-ABI consumer" ${CMAKE_COMMAND} --build ${build})
string(REPLACE "/" "\\" prefix_bin "Z:${prefix}/bin/${ARCH}")
run_step("running the MSVC-ABI consumer" ${CMAKE_COMMAND} -E env HUEREG_WINEPREFIX=${WINEPREFIX}
         WINEPATH=${prefix_bin} ${WINE_RUN} ${build}/msvc_client.exe)
if(NOT step_output STREQUAL "msvc client: ok")
  message(FATAL_ERROR "msvc_client printed: ${step_output}")
endif()
message(STATUS "the MSVC-ABI client built on the installed package ran: ok")
