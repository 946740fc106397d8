#include "store/store_watch.h"

#include <errno.h>

#include "platform/folder_watch.h"
#include "platform/win32api.h"
#include "store/store_paths.h"

namespace {

// The current store file's name, without the separator that joins it to the folder: every
// update renames its finished temporary file over it, so each new descriptor arrives as one
// file moved in under that name.
constexpr const char *kCurrentName = kCurrentStoreName + 1;

// The errno that matches the Win32 cause the store paths left.
int errnoOfCause(DWORD cause) {
    switch (cause) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_BAD_PATHNAME:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ENOMEM;
        default:
            return EACCES;
    }
}

}  // namespace

extern "C" {

int CCSDWatchOpen(void) {
    StorePaths paths;
    if (buildStorePaths(&paths) != CSD_OK) {
        errno = errnoOfCause(GetLastError());
        return -1;
    }
    return hostOpenFolderWatch(paths.directory);
}

int CCSDWatchRead(int watch) {
    return hostReadFolderWatch(watch, kCurrentName);
}

void CCSDWatchClose(int watch) {
    hostCloseFolderWatch(watch);
}

}  // extern "C"
