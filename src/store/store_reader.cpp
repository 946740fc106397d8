#include "store/store_reader.h"

#include <cstring>

#include "huereg.h"
#include "model/global_block.h"
#include "store/last_error.h"
#include "store/share_retry.h"
#include "store/store_paths.h"
#include "text/descriptor_reader.h"

using huereg::failWith;

namespace {

// On Windows a file that is about to be replaced may refuse an open for a moment; it is
// retried for a while.
constexpr int kOpenAttempts = 20;

// Opens the current file for reading, sharing it with everything, deletion and renaming
// included: an update may move its new file over this one while it is being read, and the
// reading goes on with the old file whole. The handle of an open file is also its HFILE, as
// _lopen's are.
HFILE openCurrentFile(const char *path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    huereg::retryWhile(kOpenAttempts, huereg::isMomentaryRefusal, [&] {
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
    });
    return file == INVALID_HANDLE_VALUE ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<intptr_t>(file));
}

#ifdef _WIN32
// Windows refuses to move a file over one that is open, however it is shared, so readers
// that keep opening the current file could hold off an update for good. An update holds the
// update lock from before it writes until after it moves its file; a reader first waits
// while the lock is held (it opens and closes it at once, so it holds it for no longer than
// that), and then an update that holds the lock meets at most the readings already under
// way. A lock that stays held (a stuck update, or someone else holding the file) or cannot
// be opened holds a reading up for 100 ms at most: the current file is always whole, the
// gate only gives updates their turn.
constexpr int kGateAttempts = 20;

void letUpdatesPass(const char *lockPath) {
    huereg::retryWhile(kGateAttempts, huereg::isSharingRefusal, [&] {
        const HANDLE lock = CreateFileA(lockPath, GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock == INVALID_HANDLE_VALUE) return false;
        CloseHandle(lock);
        return true;
    });
}
#endif  // elsewhere a move replaces a file that readers have open, and they read the old one whole

// What the first read asks for, on the stack: a store of exponents or short tables is whole
// after it, and is read where it lies. A read that gives less than it asked for leaves room
// for the zero that ends the text.
constexpr UINT kFirstRead = 4096;

// A larger file is read on into a block of the smallest size a store file may not have: a
// read that fills it finds a file too large, and any other leaves room for the zero. No size
// is taken first, so a reading costs an open, a read (two for a large file) and a close, or
// on the host a check of the file it keeps open and a read. Every byte of the file is read;
// the text ends at the zero after them, and the reader never looks past it.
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

// Reads a file into `bytes` through readAt(offset, buffer, count), which reads from `offset`
// on, the first time from 0 and then from where the first read ended.
template <typename ReadAt>
int32_t readFileBytesWith(ReadAt readAt, FileBytes &bytes) {
    const UINT got = readAt(0, bytes.first, kFirstRead);
    if (got == static_cast<UINT>(HFILE_ERROR)) return CSD_ERR_IO;
    if (got == 0) return failWith(CSD_ERR_IO, ERROR_BAD_FORMAT);  // an empty file
    bytes.text = bytes.first;
    UINT length = got;
    // A read of a file that gives less than it asked for has met the file's end.
    if (got == kFirstRead) {
        auto *large = static_cast<char *>(huereg::allocateForFilling(kLargeFileRoom, &bytes.block));
        if (large == nullptr) return failWith(CSD_ERR_NOMEM, ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(large, bytes.first, got);
        const UINT rest = readAt(got, large + got, kLargeFileRoom - got);
        if (rest == static_cast<UINT>(HFILE_ERROR)) return CSD_ERR_IO;
        bytes.text = large;
        length += rest;
        if (length == kLargeFileRoom) return failWith(CSD_ERR_IO, ERROR_FILE_TOO_LARGE);
    }
    bytes.text[length] = '\0';
    bytes.size = length + 1;
    return CSD_OK;
}

// Opens the file at `path`, reads it into `bytes` and closes it.
int32_t readStoreFileBytes(const char *path, FileBytes &bytes) {
    const HFILE file = openCurrentFile(path);
    if (file == HFILE_ERROR) return CSD_ERR_IO;
    // One open file reads on from where it stands.
    const auto readAt = [file](UINT, void *buffer, UINT count) { return _lread(file, buffer, count); };
    const int32_t result = readFileBytesWith(readAt, bytes);
    huereg::keepingLastError([&] { _lclose(file); });
    return result;
}

// The same for the current store file. On the host each thread keeps the file open between
// its readings, for as long as the name still leads to it: opening and closing take a lock
// that all threads of a process share.
int32_t readCurrentFileBytes(FileBytes &bytes) {
#ifdef _WIN32
    StorePaths paths;
    if (buildStorePaths(&paths) != CSD_OK) return CSD_ERR_FAIL;
    letUpdatesPass(paths.lock);
    return readStoreFileBytes(paths.current, bytes);
#else
    char current[kStorePathBufferSize];
    if (buildStorePath(current, kCurrentStoreName) != CSD_OK) return CSD_ERR_FAIL;
    const auto readAt = [&current](UINT offset, void *buffer, UINT count) {
        return hostReadKeptFile(current, offset, buffer, count);
    };
    return readFileBytesWith(readAt, bytes);
#endif
}

// The bytes read as a loaded text: a new movable block of exactly their size, one byte more
// than the file's.
int32_t toLoadedText(int32_t read, const FileBytes &bytes, HGLOBAL *text) {
    if (read != CSD_OK) return read;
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
    return toLoadedText(readStoreFileBytes(path, bytes), bytes, text);
}

int32_t loadStoreText(HGLOBAL *text) {
    FileBytes bytes;
    return toLoadedText(readCurrentFileBytes(bytes), bytes, text);
}

// The file is read where it lies (on the stack unless it is large), without a loaded text's
// block of its own.
int32_t getCurrentCSDInfo(HGLOBAL *record, char *version, char *creator, char *description,
                          int32_t *kind, int32_t *space) {
    FileBytes bytes;
    const int32_t loaded = readCurrentFileBytes(bytes);
    if (loaded != CSD_OK) return loaded;
    const int32_t result = readStoreBytes(bytes.text, static_cast<int32_t>(bytes.size), record,
                                          version, creator, description, kind, space);
    if (result != CSD_OK) SetLastError(readingCause(result));
    return result;
}

}  // extern "C"
