#include "store/store_paths.h"

#include "huereg.h"
#include "platform/win32api.h"

namespace {

// The room that GetWindowsDirectoryA is given, its zero included.
constexpr UINT kDirectoryBufferSize = 248;
constexpr int32_t kLastPathPosition = kStorePathBufferSize - 2;  // 254

}  // namespace

extern "C" int32_t buildStorePath(char *buffer, const char *fileName) {
    const UINT length = GetWindowsDirectoryA(buffer, kDirectoryBufferSize);
    // A directory that does not fit gives the room it needs and fills nothing.
    if (length == 0 || length >= kDirectoryBufferSize) return CSD_ERR_FAIL;

    int32_t i = static_cast<int32_t>(length);
    // A root directory (C:\) already ends in a backslash: the name's own one is dropped.
    const char *next = length <= 3 && *fileName != '\0' ? fileName + 1 : fileName;
    for (; *next != '\0'; ++next) {
        buffer[i++] = *next;
        if (i > kLastPathPosition) return CSD_ERR_FAIL;
    }
    buffer[i] = '\0';
    return CSD_OK;
}
