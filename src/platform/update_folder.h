// The folder an update works in, and the update's file steps there.
//
// On Windows an update works with the store's paths as they are. On the host the folder is
// opened once, after its whole path has been checked (every component root's or the user's,
// and written by no one else), and every step works through that one descriptor: no path is
// looked up again, so nobody who can rename a component of the path can slip another folder
// in between two steps.
#pragma once

#include "platform/win32api.h"

struct UpdateFolder {
#ifndef _WIN32
    int fd = -1;
#endif
    UpdateFolder() = default;
    UpdateFolder(const UpdateFolder &) = delete;
    UpdateFolder &operator=(const UpdateFolder &) = delete;
    ~UpdateFolder();
};

// Opens the folder `directory` for an update. False with the last error set; on the host
// ERROR_UNTRUSTED_MOUNT_POINT for a path that someone else could change.
bool openUpdateFolder(const char *directory, UpdateFolder *folder);

// Each step names its file by the store's path, which lies in the folder.
// - openUpdateLock: the update lock, opened (made when missing) with no sharing:
//   INVALID_HANDLE_VALUE with ERROR_SHARING_VIOLATION while another update holds it. Closed
//   with CloseHandle.
// - createUpdateFile: the temporary file, made anew (as _lcreat).
// - moveUpdateFile: moves `from` over `to` in one step and makes the move durable.
// - deleteUpdateFile: removes the name.
HANDLE openUpdateLock(const UpdateFolder &folder, const char *path);
HFILE createUpdateFile(const UpdateFolder &folder, const char *path);
BOOL moveUpdateFile(const UpdateFolder &folder, const char *from, const char *to);
BOOL deleteUpdateFile(const UpdateFolder &folder, const char *path);
