// Inside the host layer: every faultable function asks here first whether this call fails.
#pragma once

#include "fault_injection.h"
#include "win32_posix.h"

// Counts the call and tells whether an armed fault makes it fail.
bool hostCallFails(HostCall call);

// The same for a file call, whose injected failure looks like a refusal: ERROR_ACCESS_DENIED.
inline bool hostFileCallFails(HostCall call) {
    if (!hostCallFails(call)) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}
