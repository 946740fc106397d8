#include "store/store_update.h"

#include <cstring>

#include "huereg.h"
#include "model/global_block.h"
#include "store/change_message.h"
#include "store/last_error.h"
#include "store/share_retry.h"
#include "text/descriptor_writer.h"

using huereg::failWith;
using huereg::keepingLastError;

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
HANDLE takeUpdateLock(const char *path) {
    HANDLE lock = INVALID_HANDLE_VALUE;
    const bool taken = huereg::retryWhile(kLockAttempts, huereg::isSharingRefusal, [&] {
        lock = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        return lock != INVALID_HANDLE_VALUE;
    });
    if (!taken && huereg::isSharingRefusal(GetLastError())) SetLastError(ERROR_LOCK_VIOLATION);
    return taken ? lock : INVALID_HANDLE_VALUE;
}

// Removes what a failed update left under the temporary name; the next update would
// replace it anyway, but nobody should find a half-written descriptor lying about.
// DeleteFileA takes a path of any length (OpenFile's record holds 128 characters).
void removeTemporaryFile(const StorePaths *paths) {
    keepingLastError([&] { DeleteFileA(paths->temporary); });
}

// The store file in the order it is written: the three header lines, then the body.
struct StoreFilePieces {
    const char *texts[10];
};

StoreFilePieces storeFilePieces(const char *creator, const char *description, const char *body) {
    return {{kStoreSignature, kStoreVersion, "\n", kCreatorTag, creator, "\n", kDescriptionTag, description,
             "\n", body}};
}

// The pieces one after another in one write: a file written piece by piece would cost a
// system call a piece.
int32_t writeStoreFile(HFILE file, const StoreFilePieces &pieces, size_t bytes) {
    HGLOBAL block;
    auto *text = static_cast<char *>(huereg::allocateLocked(bytes + 1, &block));
    if (text == nullptr) return failWith(CSD_ERR_IO, ERROR_NOT_ENOUGH_MEMORY);
    char *at = text;
    for (const char *piece : pieces.texts) {
        const size_t length = std::strlen(piece);
        std::memcpy(at, piece, length);
        at += length;
    }
    *at = '\0';
    const int32_t result = writeText(file, text) == 0 ? CSD_OK : CSD_ERR_IO;
    keepingLastError([&] {
        GlobalUnlock(block);
        GlobalFree(block);
    });
    return result;
}

size_t storeFileBytes(const StoreFilePieces &pieces) {
    size_t bytes = 0;
    for (const char *piece : pieces.texts) bytes += std::strlen(piece);
    return bytes;
}

// Stores the rendered body: refused when the file would be too large for readers.
int32_t storeBody(const char *creator, const char *description, const char *body) {
    if (storeFileBytes(storeFilePieces(creator, description, body)) >= static_cast<size_t>(kStoreFileLimit))
        return failWith(CSD_ERR_FAIL, ERROR_FILE_TOO_LARGE);
    StorePaths paths;
    if (buildStorePaths(&paths) != CSD_OK) return CSD_ERR_FAIL;
    return writeStoreFiles(&paths, creator, description, body);
}

}  // namespace

extern "C" {

int32_t createTempFile(const StorePaths *paths, HFILE *file) {
    const HFILE created = _lcreat(paths->temporary, 0);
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

int32_t replaceCurrentFile(const StorePaths *paths) {
    const bool moved = huereg::retryWhile(kReplaceAttempts, huereg::isMomentaryRefusal, [&] {
        return MoveFileExA(paths->temporary, paths->current,
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
    return moved ? 0 : CSD_ERR_FAIL;
}

int32_t commitTempFile(const StorePaths *paths, HFILE file) {
    const bool flushed = FlushFileBuffers(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
    bool closed = false;
    if (flushed) {
        closed = _lclose(file) >= 0;
    } else {
        keepingLastError([&] { _lclose(file); });
    }
    if (!flushed || !closed) {
        removeTemporaryFile(paths);
        return CSD_ERR_IO;
    }
    const int32_t replaced = replaceCurrentFile(paths);
    if (replaced != 0) {
        removeTemporaryFile(paths);
        return replaced;
    }
    const uint32_t message = heldChangeMessage();
    if (message != 0) PostMessageA(HWND_BROADCAST, message, 0, 0);
    return CSD_OK;
}

int32_t writeStoreFiles(const StorePaths *paths, const char *creator, const char *description,
                        const char *body) {
    const HANDLE lock = takeUpdateLock(paths->lock);
    if (lock == INVALID_HANDLE_VALUE) return CSD_ERR_FAIL;
    HFILE file = HFILE_ERROR;
    int32_t result = createTempFile(paths, &file);
    if (result == CSD_OK) {
        const StoreFilePieces pieces = storeFilePieces(creator, description, body);
        result = writeStoreFile(file, pieces, storeFileBytes(pieces));
        if (result == CSD_OK) {
            result = commitTempFile(paths, file);
        } else {
            keepingLastError([&] { _lclose(file); });
            removeTemporaryFile(paths);
        }
    }
    keepingLastError([&] { CloseHandle(lock); });
    return result;
}

int32_t WINAPI CCSDUpdate(HGLOBAL record, const char *creator, const char *description) {
    if (record == nullptr || GlobalLock(record) == nullptr) return failWith(CSD_ERR_HANDLE, ERROR_INVALID_HANDLE);
    GlobalUnlock(record);
    if (!isStorableHeaderText(creator) || !isStorableHeaderText(description))
        return failWith(CSD_ERR_FAIL, ERROR_INVALID_PARAMETER);

    // The body is rendered first, so that a record that cannot be stored, or whose file no
    // reader would take, is refused before any file is touched.
    HGLOBAL bodyBlock = renderStoreBody(record);
    if (bodyBlock == nullptr) return failWith(CSD_ERR_FAIL, ERROR_BAD_FORMAT);
    const char *body = static_cast<const char *>(GlobalLock(bodyBlock));
    const int32_t result = body != nullptr ? storeBody(creator, description, body)
                                           : failWith(CSD_ERR_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    keepingLastError([&] {
        if (body != nullptr) GlobalUnlock(bodyBlock);
        GlobalFree(bodyBlock);
    });
    return result;
}

}  // extern "C"
