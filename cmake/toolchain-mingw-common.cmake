# What both Windows toolchain files share: mingw-w64 for CMAKE_SYSTEM_PROCESSOR (set by the
# file that includes this one), posix thread model so that std::thread and std::mutex exist
# (everything links statically); tests and tools run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(huereg_mingw ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${huereg_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${huereg_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${huereg_mingw}-windres)
set(CMAKE_AR ${huereg_mingw}-ar)
set(CMAKE_RANLIB ${huereg_mingw}-ranlib)
set(CMAKE_STRIP ${huereg_mingw}-strip)  # what `cmake --install --strip` runs

set(CMAKE_FIND_ROOT_PATH /usr/${huereg_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every test and tool runs under Wine, in a prefix of the build tree's own (a 64-bit Wine
# runs both kinds of program).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
