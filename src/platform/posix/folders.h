// Inside the host layer: the Windows directory and the rules for folders that files are made
// in.
//
// A file is created, replaced or moved only in a folder whose whole path is trusted: walked
// from "/" one component at a time, every folder on the way belongs to root or to this user
// and no one else may write it (but a sticky folder of root's, such as /tmp, where nobody may
// rename or remove what others own), a symbolic link on the way counts only when root or this
// user owns it, and the folder itself may be written by its owner alone. The walk hands out
// the folder's descriptor, and the caller works through it alone: no path is looked up again,
// so no rename along the path can slip another folder in afterwards.
#pragma once

#include <string>

#include "win32_posix.h"

// A folder opened to work in, and a file's name there. Closes the folder when it goes.
struct HostFolder {
    int fd = -1;
    std::string name;

    HostFolder() = default;
    HostFolder(const HostFolder &) = delete;
    HostFolder &operator=(const HostFolder &) = delete;
    ~HostFolder();
};

// Opens the folder `directory` (an absolute host path) by the walk above and gives its
// descriptor (read access where the folder may be read, so that a rename in it can be made
// durable), or -1 with the last error set: ERROR_PATH_NOT_FOUND for a missing folder or
// component, ERROR_UNTRUSTED_MOUNT_POINT for a component or folder that fails the rules,
// ERROR_ACCESS_DENIED for one that may not be searched. The default Windows directory is made
// (private to the user) when it is missing.
int hostOpenTrustedDirectory(const std::string &directory);

// Opens the folder that holds `path` (a Win32 path) by the same walk, and names the file in
// it. False with the last error set, as hostOpenTrustedDirectory.
bool hostOpenTrustedFolder(LPCSTR path, HostFolder &folder);

// Makes the default Windows directory (the one used when neither HUEREG_STORE_DIR nor a
// host-form WINDIR is set), private to the user, when `folder` is that directory; false when
// it is not.
bool hostMakeDefaultFolder(const std::string &folder);

// The default Windows directory, in `dir`: $XDG_DATA_HOME/huereg, else
// ~/.local/share/huereg. The last error it gives, ERROR_SUCCESS when `dir` is set.
DWORD hostDefaultWindowsDirectory(std::string &dir);
