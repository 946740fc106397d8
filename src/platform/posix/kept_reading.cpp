// Readings of one file again and again through a descriptor that each thread keeps. A
// reading of the store's current file would otherwise be an open, a read and a close; the
// open and the close both take the lock of the process's descriptor table, which all its
// threads share, so that sixteen reading threads got four times what one thread got where
// sixteen processes got eleven times.
//
// Before a kept descriptor serves a reading, the name is looked up without following a link
// and the descriptor is asked what it holds: both must be the regular file the descriptor was
// opened on. A file moved over the name, a link or any other object put there, or a
// descriptor that someone closed is never read: the file is opened anew. A descriptor that no
// longer holds its file is forgotten, not closed, since its number may be someone else's now.
// A reading then costs the two lookups and a read, none of which takes that lock; the file
// held open keeps its own bytes, and only a reading that finds it still named reads them.
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fault_injection_internal.h"
#include "host_path.h"
#include "safe_open.h"
#include "win32_posix.h"

namespace {

struct KeptFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // the host path it was opened at

    bool holds(const struct stat &info) const {
        return info.st_dev == device && info.st_ino == inode;
    }
    bool stillHoldsItsFile() const {
        struct stat held;
        return fd >= 0 && fstat(fd, &held) == 0 && holds(held);
    }
    // Closes the descriptor when it still holds the file it was opened on, and forgets it.
    void letGo() {
        if (stillHoldsItsFile()) close(fd);
        fd = -1;
    }
    ~KeptFile() { letGo(); }
};

thread_local KeptFile kept;

// True when the kept descriptor may serve a reading of `path`.
bool keptServes(const char *path) {
    if (kept.fd < 0 || kept.path != path) return false;
    struct stat named;
    return lstat(path, &named) == 0 && S_ISREG(named.st_mode) && kept.holds(named) &&
           kept.stillHoldsItsFile();
}

// Opens the regular file at `path` as the kept descriptor; false with the last error set.
bool keepAnew(const char *path) {
    kept.letGo();
    const int fd = hostOpenForReading(path);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        hostSetErrorFromErrno(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {  // opened without waiting, and never read
        close(fd);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    kept.fd = fd;
    kept.device = info.st_dev;
    kept.inode = info.st_ino;
    kept.path = path;
    return true;
}

constexpr UINT kReadFailed = static_cast<UINT>(HFILE_ERROR);

}  // namespace

extern "C" UINT hostReadKeptFile(LPCSTR path, UINT offset, LPVOID buffer, UINT count) {
    if (offset == 0) {
        if (hostFileCallFails(HOST_CALL_CREATE_FILE)) return kReadFailed;
        char converted[PATH_MAX];
        if (path == nullptr || !hostPathInto(path, converted, sizeof converted)) {
            SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILENAME_EXCED_RANGE);
            return kReadFailed;
        }
        if (!keptServes(converted) && !keepAnew(converted)) return kReadFailed;
    } else if (kept.fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kReadFailed;
    }
    if (hostFileCallFails(HOST_CALL_LREAD)) return kReadFailed;
    // A regular file gives what is asked up to its end, in one read at these sizes.
    ssize_t got;
    do {
        got = pread(kept.fd, buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        hostSetErrorFromErrno(errno);
        return kReadFailed;
    }
    return static_cast<UINT>(got);
}
