#include "store/store_update.h"

#include <cstring>

#include "huereg.h"
#include "model/global_block.h"
#include "platform/share_retry.h"
#include "platform/update_folder.h"
#include "store/change_message.h"
#include "store/last_error.h"
#include "text/descriptor_writer.h"

using huereg::BlockAccess;
using huereg::failWith;
using huereg::isStorableHeaderText;
using huereg::keepingLastError;
using huereg::kStoreFileLimit;

namespace {

// A reader on Windows that holds the current file open makes the replace fail for a
// moment; it is retried for up to 20 pauses of huereg::kRetryPauseMs.
constexpr int kReplaceAttempts = 20;

// An update of another process or thread holds the lock for milliseconds; waiting longer
// than this (2 s) means it is stuck, and the update gives up.
constexpr int kLockAttempts = 400;

// Opens the update lock with no sharing, waiting while another update holds it. The
// handle, or INVALID_HANDLE_VALUE with the cause as the last error (ERROR_LOCK_VIOLATION
// when the wait ran out). Only a lock held elsewhere is waited for: a folder that cannot be
// written fails at once.
HANDLE takeUpdateLock(const UpdateFolder &folder, const char *path) {
    HANDLE lock = INVALID_HANDLE_VALUE;
    const bool taken = huereg::retryWhile(kLockAttempts, huereg::isSharingRefusal, [&] {
        lock = openUpdateLock(folder, path);
        return lock != INVALID_HANDLE_VALUE;
    });
    if (!taken && huereg::isSharingRefusal(GetLastError())) SetLastError(ERROR_LOCK_VIOLATION);
    return taken ? lock : INVALID_HANDLE_VALUE;
}

// Removes what a failed update left under the temporary name; the next update would
// replace it anyway, but nobody should find a half-written descriptor lying about.
void removeTemporaryFile(const UpdateFolder &folder, const StorePaths *paths) {
    keepingLastError([&] { deleteUpdateFile(folder, paths->temporary); });
}

// The store file's bytes, in a block of the update's own, which it frees.
struct FileText {
    HGLOBAL block = nullptr;
    const char *bytes = nullptr;  // ended by a zero

    FileText() = default;
    FileText(const FileText &) = delete;
    FileText &operator=(const FileText &) = delete;
    ~FileText() {
        if (block == nullptr) return;
        keepingLastError([&] {
            huereg::finishFilling(block);
            GlobalFree(block);
        });
    }
};

// Renders the store file from the record's one view into `file`: counted, refused when no
// reader would take it, then written into a block just large enough. CSD_OK, or
// CSD_ERR_FAIL with the cause: ERROR_BAD_FORMAT for a record that cannot be written,
// ERROR_FILE_TOO_LARGE, ERROR_NOT_ENOUGH_MEMORY.
int32_t renderFile(const BlockAccess &record, const char *creator, const char *description,
                   FileText &file) {
    huereg::RecordTextPlan text;
    if (!huereg::planStoreFile(record, creator, description, text))
        return failWith(CSD_ERR_FAIL, ERROR_BAD_FORMAT);
    const int64_t length = huereg::measurePlan(text.plan);
    if (length < 0) return failWith(CSD_ERR_FAIL, ERROR_BAD_FORMAT);
    if (length >= kStoreFileLimit) return failWith(CSD_ERR_FAIL, ERROR_FILE_TOO_LARGE);
    auto *out = static_cast<char *>(
        huereg::allocateForFilling(static_cast<uint64_t>(length) + 1, &file.block));
    if (out == nullptr) return failWith(CSD_ERR_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    file.bytes = out;
    // Counting tells most values without a text, writing the rest.
    if (!huereg::fillPlan(text.plan, out)) return failWith(CSD_ERR_FAIL, ERROR_BAD_FORMAT);
    return CSD_OK;
}

}  // namespace

extern "C" {

int32_t createTempFile(const UpdateFolder &folder, const StorePaths *paths, HFILE *file) {
    const HFILE created = createUpdateFile(folder, paths->temporary);
    if (created == HFILE_ERROR || created < 0) return CSD_ERR_FAIL;
    *file = created;
    return CSD_OK;
}

int32_t writeText(HFILE file, const char *text) {
    const size_t length = std::strlen(text);
    if (length == 0) return 0;
    const UINT written = _lwrite(file, text, static_cast<UINT>(length));
    if (written == static_cast<UINT>(length)) return 0;
    if (written != static_cast<UINT>(HFILE_ERROR)) SetLastError(ERROR_WRITE_FAULT);  // cut short
    return -1;
}

int32_t replaceCurrentFile(const UpdateFolder &folder, const StorePaths *paths) {
    const bool moved = huereg::retryWhile(kReplaceAttempts, huereg::isMomentaryRefusal, [&] {
        return moveUpdateFile(folder, paths->temporary, paths->current) != FALSE;
    });
    return moved ? 0 : CSD_ERR_FAIL;
}

int32_t commitTempFile(const UpdateFolder &folder, const StorePaths *paths, HFILE file) {
    const bool flushed = FlushFileBuffers(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
    bool closed = false;
    if (flushed) {
        closed = _lclose(file) >= 0;
    } else {
        keepingLastError([&] { _lclose(file); });
    }
    if (!flushed || !closed) {
        removeTemporaryFile(folder, paths);
        return CSD_ERR_IO;
    }
    const int32_t replaced = replaceCurrentFile(folder, paths);
    if (replaced != 0) {
        removeTemporaryFile(folder, paths);
        return replaced;
    }
    const uint32_t message = huereg::heldChangeMessage();
    if (message != 0) PostMessageA(HWND_BROADCAST, message, 0, 0);
    return CSD_OK;
}

int32_t writeStoreFiles(const StorePaths *paths, const char *file) {
    UpdateFolder folder;
    if (!openUpdateFolder(paths->directory, &folder)) return CSD_ERR_FAIL;
    const HANDLE lock = takeUpdateLock(folder, paths->lock);
    if (lock == INVALID_HANDLE_VALUE) return CSD_ERR_FAIL;
    HFILE temporary = HFILE_ERROR;
    int32_t result = createTempFile(folder, paths, &temporary);
    if (result == CSD_OK) {
        // The whole file in one write: a write a piece would cost a system call a piece.
        if (writeText(temporary, file) == 0) {
            result = commitTempFile(folder, paths, temporary);
        } else {
            result = CSD_ERR_IO;
            keepingLastError([&] { _lclose(temporary); });
            removeTemporaryFile(folder, paths);
        }
    }
    keepingLastError([&] { CloseHandle(lock); });
    return result;
}

int32_t updateCurrentCSD(HGLOBAL record, const char *creator, const char *description) {
    if (record == nullptr) return failWith(CSD_ERR_HANDLE, ERROR_INVALID_HANDLE);
    FileText file;
    {
        // The record is held for the rendering only, not while the files are written.
        const BlockAccess view(record);
        if (view.data() == nullptr) return failWith(CSD_ERR_HANDLE, ERROR_INVALID_HANDLE);
        if (!isStorableHeaderText(creator) || !isStorableHeaderText(description))
            return failWith(CSD_ERR_FAIL, ERROR_INVALID_PARAMETER);
        // The file is rendered first, so that a record that cannot be stored, or whose file
        // no reader would take, is refused before any file is touched.
        const int32_t rendered = renderFile(view, creator, description, file);
        if (rendered != CSD_OK) return rendered;
    }
    StorePaths paths;
    if (buildStorePaths(&paths) != CSD_OK) return CSD_ERR_FAIL;
    return writeStoreFiles(&paths, file.bytes);
}

}  // extern "C"
