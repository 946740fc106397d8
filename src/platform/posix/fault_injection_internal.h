// Inside the host layer: every faultable function asks here first whether this call fails.
// Only the test suites' own build of these calls (HUEREG_FAULT_INJECTION) counts them and
// can make them fail.
#pragma once

#include "fault_injection.h"
#include "win32_posix.h"

#ifdef HUEREG_FAULT_INJECTION
// Counts the call and tells whether an armed fault makes it fail.
bool hostCallFails(HostCall call);
#else
// The library as it ships has no faults to arm: every call goes ahead, and the check
// compiles away, unoptimised builds included.
[[gnu::always_inline]] constexpr bool hostCallFails(HostCall) {
    return false;
}
#endif

// The same for a file call, whose injected failure looks like a refusal: ERROR_ACCESS_DENIED.
[[gnu::always_inline]] inline bool hostFileCallFails(HostCall call) {
    if (!hostCallFails(call)) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}
