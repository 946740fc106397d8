#include "win32_posix.h"

#include <time.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError(void) { return lastError; }

extern "C" void WINAPI SetLastError(DWORD error) { lastError = error; }

extern "C" void WINAPI Sleep(DWORD milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// The public way for programs on the host to read the cause (they have no GetLastError of
// the library's: the Win32 names stay inside it).
extern "C" uint32_t CCSDLastError(void) { return lastError; }
