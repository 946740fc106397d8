#include "store/store_update.h"

#include <cstring>

#include "huereg.h"
#include "store/change_message.h"
#include "store/share_retry.h"
#include "store/store_paths.h"
#include "text/descriptor_writer.h"

namespace {

// A reader on Windows that holds the current file open makes the replace fail for a
// moment; it is retried for up to 20 pauses of huereg::kRetryPauseMs.
constexpr int kReplaceAttempts = 20;

// An update of another process holds the lock for milliseconds; waiting longer than this
// (2 s) means it is stuck, and the update gives up.
constexpr int kLockAttempts = 400;

// The path buffers and the delete record of one update: updates are serialized.
char temporaryPath[kStorePathBufferSize];
char currentPath[kStorePathBufferSize];
char replaceTemporaryPath[kStorePathBufferSize];
OFSTRUCT deleteRecord;
OFSTRUCT lockRecord;

// Opens the update lock exclusively, waiting while another process holds it. The handle, or
// HFILE_ERROR when the lock cannot be had.
HFILE takeUpdateLock() {
    char path[kStorePathBufferSize];
    if (buildStorePath(path, kUpdateLockName) != CSD_OK) return HFILE_ERROR;
    HFILE lock = HFILE_ERROR;
    huereg::retryWhileRefused(kLockAttempts, [&] {
        lock = OpenFile(path, &lockRecord, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
        return lock != HFILE_ERROR;
    });
    return lock;
}

// Removes what a failed update left under the temporary name; the next update would
// truncate it anyway, but nobody should find a half-written descriptor lying about.
void removeTemporaryFile() {
    char path[kStorePathBufferSize];
    if (buildStorePath(path, kTemporaryStoreName) == CSD_OK) OpenFile(path, &deleteRecord, OF_DELETE);
}

int32_t writeStoreFile(HFILE file, const char *creator, const char *description, const char *body) {
    const char *const pieces[] = {kStoreSignature, kStoreVersion,   "\n",        kCreatorTag, creator,
                                  "\n",            kDescriptionTag, description, "\n",        body};
    for (const char *piece : pieces) {
        if (writeText(file, piece) != 0) return CSD_ERR_IO;
    }
    return CSD_OK;
}

}  // namespace

extern "C" {

int32_t createTempFile(HFILE *file) {
    if (buildStorePath(temporaryPath, kTemporaryStoreName) != CSD_OK) return CSD_ERR_FAIL;
    const HFILE created = _lcreat(temporaryPath, 0);
    if (created == HFILE_ERROR || created < 0) return CSD_ERR_FAIL;
    *file = created;
    return CSD_OK;
}

int32_t writeText(HFILE file, const char *text) {
    const size_t length = std::strlen(text);
    if (length == 0) return 0;
    const UINT written = _lwrite(file, text, static_cast<UINT>(length));
    return written == static_cast<UINT>(length) ? 0 : -1;
}

int32_t replaceCurrentFile(void) {
    if (buildStorePath(currentPath, kCurrentStoreName) != CSD_OK) return CSD_ERR_FAIL;
    if (buildStorePath(replaceTemporaryPath, kTemporaryStoreName) != CSD_OK) return CSD_ERR_FAIL;
    const bool moved = huereg::retryWhileRefused(kReplaceAttempts, [] {
        return MoveFileExA(replaceTemporaryPath, currentPath,
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
    return moved ? 0 : CSD_ERR_FAIL;
}

int32_t commitTempFile(HFILE file) {
    const bool flushed = FlushFileBuffers(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
    const bool closed = _lclose(file) >= 0;
    if (!flushed || !closed) {
        removeTemporaryFile();
        return CSD_ERR_IO;
    }
    const int32_t replaced = replaceCurrentFile();
    if (replaced != 0) {
        removeTemporaryFile();
        return replaced;
    }
    if (changeMessageNumber != 0) PostMessageA(HWND_BROADCAST, changeMessageNumber, 0, 0);
    return CSD_OK;
}

int32_t WINAPI CCSDUpdate(HGLOBAL record, const char *creator, const char *description) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    if (GlobalLock(record) == nullptr) return CSD_ERR_HANDLE;
    GlobalUnlock(record);
    if (!isStorableHeaderText(creator) || !isStorableHeaderText(description)) return CSD_ERR_FAIL;

    // The body is rendered first, so that a record that cannot be stored, or whose file no
    // reader would take, is refused before any file is touched.
    HGLOBAL bodyBlock = renderStoreBody(record);
    if (bodyBlock == nullptr) return CSD_ERR_FAIL;
    const char *body = static_cast<const char *>(GlobalLock(bodyBlock));
    int32_t result = CSD_ERR_FAIL;
    HFILE file = HFILE_ERROR;
    if (body != nullptr) {
        const size_t fileBytes = std::strlen(kStoreSignature) + std::strlen(kStoreVersion) + 1 +
                                 std::strlen(kCreatorTag) + std::strlen(creator) + 1 +
                                 std::strlen(kDescriptionTag) + std::strlen(description) + 1 +
                                 std::strlen(body);
        const HFILE lock = fileBytes < static_cast<size_t>(kStoreFileLimit) ? takeUpdateLock() : HFILE_ERROR;
        if (lock != HFILE_ERROR && createTempFile(&file) == CSD_OK) {
            result = writeStoreFile(file, creator, description, body);
            if (result == CSD_OK) {
                result = commitTempFile(file);
            } else {
                _lclose(file);
                removeTemporaryFile();
            }
        }
        if (lock != HFILE_ERROR) _lclose(lock);
        GlobalUnlock(bodyBlock);
    }
    GlobalFree(bodyBlock);
    return result;
}

}  // extern "C"
