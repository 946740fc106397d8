// On the host every step of an update works through the folder's one descriptor, by the
// file's name in it.
#include "platform/update_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include "fault_injection_internal.h"
#include "folder_files.h"
#include "folders.h"
#include "host_path.h"
#include "safe_open.h"

namespace {

// The last component of a store path: the file's name in the folder.
const char *nameIn(const char *path) {
    const char *name = path;
    for (const char *at = path; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;
    return name;
}

}  // namespace

UpdateFolder::~UpdateFolder() {
    if (fd >= 0) close(fd);
}

bool openUpdateFolder(const char *directory, UpdateFolder *folder) {
    folder->fd = hostOpenTrustedDirectory(hostPath(directory));
    return folder->fd >= 0;
}

HANDLE openUpdateLock(const UpdateFolder &folder, const char *path) {
    if (hostFileCallFails(HOST_CALL_CREATE_FILE)) return INVALID_HANDLE_VALUE;
    // Only those who may update can open the lock: a reader of the folder could otherwise hold
    // a shared lock on it and make every update wait and fail. A lock file that others could
    // open is replaced by a new one of the user's alone.
    const HostOpen how{O_RDWR, OPEN_ALWAYS, S_IRUSR | S_IWUSR, true, true};
    const int fd = hostOpenFile(folder.fd, nameIn(path), how, nullptr);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

HFILE createUpdateFile(const UpdateFolder &folder, const char *path) {
    return hostCreateIn(folder.fd, nameIn(path), 0);
}

BOOL moveUpdateFile(const UpdateFolder &folder, const char *from, const char *to) {
    return hostMoveFileIn(folder.fd, nameIn(from), nameIn(to),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

BOOL deleteUpdateFile(const UpdateFolder &folder, const char *path) {
    return hostDeleteFileIn(folder.fd, nameIn(path));
}
