// On Windows the update's steps take the store's paths as they are.
#include "platform/update_folder.h"

UpdateFolder::~UpdateFolder() = default;

bool openUpdateFolder(const char *, UpdateFolder *) {
    return true;
}

HANDLE openUpdateLock(const UpdateFolder &, const char *path) {
    // The lock file is there after the first update: opening it as it is spares the check
    // of a folder to create in.
    HANDLE lock = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
        lock = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return lock;
}

HFILE createUpdateFile(const UpdateFolder &, const char *path) {
    return _lcreat(path, 0);
}

BOOL moveUpdateFile(const UpdateFolder &, const char *from, const char *to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

BOOL deleteUpdateFile(const UpdateFolder &, const char *path) {
    return DeleteFileA(path);
}
