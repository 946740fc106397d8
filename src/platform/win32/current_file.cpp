#include "platform/current_file.h"

#include "platform/share_retry.h"

namespace {

// An update holds the update lock from before it writes until after it moves its file; a
// reader first waits while the lock is held (it opens and closes it at once, so it holds it
// for no longer than that), and then an update that holds the lock meets at most the readings
// already under way. A lock that stays held (a stuck update, or someone else holding the file)
// or cannot be opened holds a reading up for 100 ms at most: the current file is always whole,
// the gate only gives updates their turn.
constexpr int kGateAttempts = 20;

void letUpdatesPass(const char *lockPath) {
    huereg::retryWhile(kGateAttempts, huereg::isSharingRefusal, [&] {
        const HANDLE lock = CreateFileA(lockPath, GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock == INVALID_HANDLE_VALUE) return false;
        CloseHandle(lock);
        return true;
    });
}

}  // namespace

UINT loadCurrentFile(const char *path, const char *lockPath, void *buffer, UINT room) {
    letUpdatesPass(lockPath);
    const HFILE file = huereg::openSharedForReading(path);
    if (file == HFILE_ERROR) return static_cast<UINT>(HFILE_ERROR);
    const UINT got = _lread(file, buffer, room);
    const DWORD cause = GetLastError();
    _lclose(file);
    SetLastError(cause);
    return got;
}
