#include "win32_posix.h"

#include <time.h>

namespace {
// Trivially destructible and constant-initialised: never destroyed, so that calls from
// destructors that run late in a thread's or the process's end still keep their cause.
constinit thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

extern "C" DWORD WINAPI GetLastError(void) {
    return lastError;
}

extern "C" void WINAPI SetLastError(DWORD error) {
    lastError = error;
}

extern "C" void WINAPI Sleep(DWORD milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// The public way for programs on the host to read the cause (they have no GetLastError of
// the library's: the Win32 names stay inside it).
extern "C" uint32_t CCSDLastError(void) {
    return lastError;
}
