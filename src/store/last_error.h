// The cause of a store failure, left in the thread's Win32 last error as Windows APIs do:
// the result codes say what failed, the last error says why.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

namespace huereg {

// Gives `result` with `cause` as the last error.
inline int32_t failWith(int32_t result, DWORD cause) {
    SetLastError(cause);
    return result;
}

// Runs the clean-up step (closing, freeing, removing) without losing the cause already set.
template <typename Step>
void keepingLastError(Step step) {
    const DWORD cause = GetLastError();
    step();
    SetLastError(cause);
}

}  // namespace huereg
