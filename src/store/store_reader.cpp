#include "store/store_reader.h"

#include "huereg.h"
#include "model/global_block.h"
#include "store/share_retry.h"
#include "store/store_paths.h"
#include "store/store_text.h"
#include "text/descriptor_reader.h"

namespace {

// One read of a 16-bit count loads the file: longer files are refused.
constexpr LONG kLargestStoreFile = 65535;

// On Windows an update that is moving its new file into place holds the current file for a
// moment, and an open then fails with a sharing violation: it is retried for a while.
constexpr int kOpenAttempts = 20;

HFILE openCurrentFile(const char *path) {
    HFILE file = HFILE_ERROR;
    huereg::retryWhileRefused(kOpenAttempts, [&] {
        file = _lopen(path, OF_READ);
        return file != HFILE_ERROR && file >= 0;
    });
    return file >= 0 ? file : HFILE_ERROR;
}

// The working state of one reading.
char readPath[kStorePathBufferSize];
HGLOBAL loadedText = nullptr;

int32_t readFile(HFILE file, HGLOBAL *text) {
    const LONG size = _llseek(file, 0, FILE_END);
    if (size <= 0 || size > kLargestStoreFile || _llseek(file, 0, FILE_BEGIN) != 0) return CSD_ERR_IO;
    HGLOBAL block;
    auto *bytes = static_cast<char *>(huereg::allocateLocked(static_cast<uint64_t>(size), &block));
    if (bytes == nullptr) return CSD_ERR_NOMEM;
    const UINT got = _lread(file, bytes, static_cast<UINT>(size));
    if (got == static_cast<UINT>(HFILE_ERROR) || got != static_cast<UINT>(size)) {
        GlobalUnlock(block);
        GlobalFree(block);
        return CSD_ERR_IO;
    }
    bytes[size - 1] = '\0';
    GlobalUnlock(block);
    *text = block;
    return CSD_OK;
}

}  // namespace

extern "C" {

int32_t loadStoreText(HGLOBAL *text) {
    if (buildStorePath(readPath, kCurrentStoreName) != CSD_OK) return CSD_ERR_FAIL;
    const HFILE file = openCurrentFile(readPath);
    if (file == HFILE_ERROR) return CSD_ERR_IO;
    const int32_t result = readFile(file, text);
    _lclose(file);
    return result;
}

int32_t WINAPI CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                           int32_t *kind, int32_t *space) {
    const int32_t loaded = loadStoreText(&loadedText);
    if (loaded != CSD_OK) return loaded;
    const int32_t result = readStoreText(loadedText, record, version, creator, description, kind, space);
    freeStoreText(loadedText);
    loadedText = nullptr;
    return result;
}

}  // extern "C"
