#include "store/store_paths.h"

#include <cstring>

#include "huereg.h"
#include "platform/win32api.h"
#include "store/last_error.h"

namespace {

constexpr UINT kDirectoryBufferSize = static_cast<UINT>(kStoreDirectoryBufferSize);
constexpr int32_t kLastPathPosition = kStorePathBufferSize - 2;  // 254

// The directory asked for in `buffer`: its length, or 0 when it cannot be had.
UINT windowsDirectory(char *buffer) {
    const UINT length = GetWindowsDirectoryA(buffer, kDirectoryBufferSize);
    // A directory that does not fit gives the room it needs and fills nothing.
    if (length >= kDirectoryBufferSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    return length;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Appends `fileName` to the directory of `length` characters that starts `buffer`. A
// directory that already ends in a separator (a root such as C:\ or /) keeps its own: the
// name's one is dropped. Only then: a short folder such as /ab is a folder like any other.
int32_t appendStoreName(char *buffer, UINT length, const char *fileName) {
    int32_t i = static_cast<int32_t>(length);
    const bool endsInSeparator = length > 0 && isSeparator(buffer[length - 1]);
    const char *next = endsInSeparator && isSeparator(*fileName) ? fileName + 1 : fileName;
    for (; *next != '\0'; ++next) {
        buffer[i++] = *next;
        if (i > kLastPathPosition)
            return huereg::failWith(CSD_ERR_FAIL, ERROR_FILENAME_EXCED_RANGE);
    }
    buffer[i] = '\0';
    return CSD_OK;
}

int32_t joinStorePaths(const char *directory, UINT length, StorePaths *paths) {
    std::memcpy(paths->directory, directory, length);
    paths->directory[length] = '\0';
    char *const targets[] = {paths->current, paths->temporary, paths->lock};
    const char *const names[] = {kCurrentStoreName, kTemporaryStoreName, kUpdateLockName};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(targets[i], directory, length);
        if (appendStoreName(targets[i], length, names[i]) != CSD_OK) return CSD_ERR_FAIL;
    }
    return CSD_OK;
}

}  // namespace

extern "C" {

int32_t buildStorePath(char *buffer, const char *fileName) {
    const UINT length = windowsDirectory(buffer);
    if (length == 0) return CSD_ERR_FAIL;
    return appendStoreName(buffer, length, fileName);
}

int32_t buildStorePaths(StorePaths *paths) {
    char directory[kDirectoryBufferSize];
    const UINT length = windowsDirectory(directory);
    if (length == 0) return CSD_ERR_FAIL;
    return joinStorePaths(directory, length, paths);
}

int32_t buildStorePathsIn(const char *directory, StorePaths *paths) {
    const size_t length = std::strlen(directory);
    if (length == 0) return huereg::failWith(CSD_ERR_FAIL, ERROR_PATH_NOT_FOUND);
    if (length >= kDirectoryBufferSize)
        return huereg::failWith(CSD_ERR_FAIL, ERROR_FILENAME_EXCED_RANGE);
    return joinStorePaths(directory, static_cast<UINT>(length), paths);
}

}  // extern "C"
