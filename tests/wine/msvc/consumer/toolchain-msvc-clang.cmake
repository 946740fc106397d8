# clang for an MSVC target (MSVC_CLANG, MSVC_TARGET), linked by lld-link, where there is
# neither an MSVC SDK nor a C run-time: CMake's check of the compiler, which links a program
# with one, is skipped, and no default library is linked. The compile and link flags come
# from the test (CMAKE_C_FLAGS, CMAKE_EXE_LINKER_FLAGS).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MSVC_CLANG})
set(CMAKE_C_COMPILER_TARGET ${MSVC_TARGET})
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "No default libraries" FORCE)
