// Windows refuses an open or a rename for a moment while another process has the file open
// (access denied, or a sharing violation); the store tries such a step again for a while.
#pragma once

#include "platform/win32api.h"

namespace huereg {

inline constexpr DWORD kRetryPauseMs = 5;

inline bool isMomentaryRefusal(DWORD error) {
    constexpr DWORD kErrorAccessDenied = 5;
    constexpr DWORD kErrorSharingViolation = 32;
    return error == kErrorAccessDenied || error == kErrorSharingViolation;
}

// Runs step() (true when it succeeded) up to `attempts` times, pausing between tries, while
// it fails with a momentary refusal. True when a try succeeded.
template <typename Step>
bool retryWhileRefused(int attempts, Step step) {
    for (int attempt = 1;; ++attempt) {
        if (step()) return true;
        if (attempt == attempts || !isMomentaryRefusal(GetLastError())) return false;
        Sleep(kRetryPauseMs);
    }
}

}  // namespace huereg
