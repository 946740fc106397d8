#include "store/store_reader.h"

#include <cstring>

#include "huereg.h"
#include "model/global_block.h"
#include "platform/current_file.h"
#include "platform/share_retry.h"
#include "store/last_error.h"
#include "store/store_paths.h"
#include "text/descriptor_reader.h"
#include "text/store_format.h"

using huereg::failWith;
using huereg::kStoreFileLimit;

namespace {

// What the first read asks for, on the stack: a store of exponents or short tables is whole
// after it, and is read where it lies. A read that gives less than it asked for leaves room
// for the zero that ends the text.
constexpr UINT kFirstRead = 4096;

// A larger file is read again, whole, into a block of the smallest size a store file may not
// have: a read that fills it finds a file too large, and any other leaves room for the zero.
// No size is taken first, so a reading costs an open, a read (two for a large file) and a
// close, or on the host a check of the file it keeps open and a read. Every byte of the file
// is read; the text ends at the zero after them, and the reader never looks past it.
constexpr UINT kLargeFileRoom = static_cast<UINT>(kStoreFileLimit);

// The current file's bytes and a zero after them, on the stack when the first read took them
// whole, else in a block of this reading's own.
struct FileBytes {
    char first[kFirstRead];
    HGLOBAL block = nullptr;
    char *text = nullptr;  // `first` or the block's bytes, ended by a zero
    UINT size = 0;         // the file's bytes and the zero

    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes() {
        if (block == nullptr) return;
        huereg::keepingLastError([&] {
            huereg::finishFilling(block);
            GlobalFree(block);
        });
    }
};

// Loads a file into `bytes` through loadWhole(buffer, room), which reads the file from its
// start, up to `room` bytes. A file that fills the first read is read again into a block; the
// second read sees the file as it is then, whole, whatever happened to it in between.
template <typename ReadWhole>
int32_t loadFileBytesWith(ReadWhole loadWhole, FileBytes &bytes) {
    UINT length = loadWhole(bytes.first, kFirstRead);
    if (length == static_cast<UINT>(HFILE_ERROR)) return CSD_ERR_IO;
    bytes.text = bytes.first;
    // A read of a file that gives less than it asked for has met the file's end.
    if (length == kFirstRead) {
        auto *large = static_cast<char *>(huereg::allocateForFilling(kLargeFileRoom, &bytes.block));
        if (large == nullptr) return failWith(CSD_ERR_NOMEM, ERROR_NOT_ENOUGH_MEMORY);
        length = loadWhole(large, kLargeFileRoom);
        if (length == static_cast<UINT>(HFILE_ERROR)) return CSD_ERR_IO;
        bytes.text = large;
        if (length == kLargeFileRoom) return failWith(CSD_ERR_IO, ERROR_FILE_TOO_LARGE);
    }
    if (length == 0) return failWith(CSD_ERR_IO, ERROR_BAD_FORMAT);  // an empty file
    bytes.text[length] = '\0';
    bytes.size = length + 1;
    return CSD_OK;
}

// Opens the file at `path`, loads it into `bytes` and closes it.
int32_t loadStoreFileBytes(const char *path, FileBytes &bytes) {
    const HFILE file = huereg::openSharedForReading(path);
    if (file == HFILE_ERROR) return CSD_ERR_IO;
    // A second read of the open file starts again from its beginning.
    bool first = true;
    const auto loadWhole = [file, &first](void *buffer, UINT room) {
        if (!first && _llseek(file, 0, FILE_BEGIN) != 0) return static_cast<UINT>(HFILE_ERROR);
        first = false;
        return _lread(file, buffer, room);
    };
    const int32_t result = loadFileBytesWith(loadWhole, bytes);
    huereg::keepingLastError([&] { _lclose(file); });
    return result;
}

// The same for the current store file.
int32_t loadCurrentFileBytes(FileBytes &bytes) {
    StorePaths paths;
    if (buildStorePaths(&paths) != CSD_OK) return CSD_ERR_FAIL;
    const auto loadWhole = [&paths](void *buffer, UINT room) {
        return loadCurrentFile(paths.current, paths.lock, buffer, room);
    };
    return loadFileBytesWith(loadWhole, bytes);
}

// The bytes loaded as a loaded text: a new movable block of exactly their size, one byte more
// than the file's.
int32_t toLoadedText(int32_t loaded, const FileBytes &bytes, HGLOBAL *text) {
    if (loaded != CSD_OK) return loaded;
    HGLOBAL block;
    auto *copy = static_cast<char *>(huereg::allocateForFilling(bytes.size, &block));
    if (copy == nullptr) return failWith(CSD_ERR_NOMEM, ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(copy, bytes.text, bytes.size);
    huereg::finishFilling(block);
    *text = block;
    return CSD_OK;
}

// The cause of a reading that failed on a loaded text.
DWORD readingCause(int32_t result) {
    return result == CSD_ERR_NOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_BAD_FORMAT;
}

}  // namespace

extern "C" {

int32_t loadStoreFile(const char *path, HGLOBAL *text) {
    FileBytes bytes;
    return toLoadedText(loadStoreFileBytes(path, bytes), bytes, text);
}

int32_t loadStoreText(HGLOBAL *text) {
    FileBytes bytes;
    return toLoadedText(loadCurrentFileBytes(bytes), bytes, text);
}

// The file is read where it lies (on the stack unless it is large), without a loaded text's
// block of its own.
int32_t getCurrentCSDInfo(HGLOBAL *record, char *version, char *creator, char *description,
                          int32_t *kind, int32_t *space) {
    FileBytes bytes;
    const int32_t loaded = loadCurrentFileBytes(bytes);
    if (loaded != CSD_OK) return loaded;
    const int32_t result = readStoreBytes(bytes.text, static_cast<int32_t>(bytes.size), record,
                                          version, creator, description, kind, space);
    if (result != CSD_OK) SetLastError(readingCause(result));
    return result;
}

}  // extern "C"
