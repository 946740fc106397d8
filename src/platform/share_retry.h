// Windows refuses an open or a rename for a moment while another process has the file open
// (access denied, or a sharing violation); the store tries such a step again for a while.
// Any other failure is final at once: a folder that cannot be written does not become
// writable by waiting.
#pragma once

#include "platform/win32api.h"

namespace huereg {

inline constexpr DWORD kRetryPauseMs = 5;

// Another opener holds the file without sharing it: the update lock, or on Windows a file
// that a reader has open.
inline bool isSharingRefusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION;
}

// What Windows answers for a file that is open elsewhere or about to be deleted, while a
// rename replaces it: both pass in a moment. Elsewhere a denied access is final.
inline bool isMomentaryRefusal(DWORD error) {
#ifdef _WIN32
    if (error == ERROR_ACCESS_DENIED) return true;
#endif
    return error == ERROR_SHARING_VIOLATION;
}

// Runs step() (true when it succeeded) up to `attempts` times, pausing between tries, while
// it fails with an error that `momentary` accepts. True when a try succeeded; otherwise the
// last error is the last try's.
template <typename Momentary, typename Step>
bool retryWhile(int attempts, Momentary momentary, Step step) {
    for (int attempt = 1;; ++attempt) {
        if (step()) return true;
        if (attempt == attempts || !momentary(GetLastError())) return false;
        Sleep(kRetryPauseMs);
    }
}

// Opens a file for reading, sharing it with everything, deletion and renaming included: an
// update may move its new file over this one while it is being read, and the reading goes on
// with the old file whole. Retried while the system refuses it for a moment. The handle of an
// open file is also its HFILE, as _lopen's are; HFILE_ERROR with the last error set.
inline HFILE openSharedForReading(const char *path) {
    constexpr int kOpenAttempts = 20;
    HANDLE file = INVALID_HANDLE_VALUE;
    retryWhile(kOpenAttempts, isMomentaryRefusal, [&] {
        file =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
    });
    return file == INVALID_HANDLE_VALUE ? HFILE_ERROR
                                        : static_cast<HFILE>(reinterpret_cast<intptr_t>(file));
}

}  // namespace huereg
