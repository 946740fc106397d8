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
//
// A descriptor serves only the effective user that opened it: after a change of user (a
// privilege drop), the file is opened anew, and refused as an open would refuse it.
//
// The kept file is let go when its thread ends (thread_end.h). A reading after that, from a
// destructor that runs later in the thread's end, keeps nothing: it opens the file, reads it
// and closes it again.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_injection_internal.h"
#include "host_path.h"
#include "platform/current_file.h"
#include "safe_open.h"
#include "thread_end.h"
#include "win32_posix.h"

namespace {

// Room for the path of the kept file: the store's paths are shorter.
constexpr size_t kPathRoom = 256;

// Trivially destructible and constant-initialised, so that a reading at any moment of the
// thread's life finds it (thread_end.h).
struct KeptFile {
    int fd = -1;
    ThreadCache cache = ThreadCache::kUnused;
    dev_t device = 0;  // the file that fd was opened on
    ino_t inode = 0;
    uid_t user = 0;             // the effective user that opened fd
    char path[kPathRoom] = {};  // the host path it was opened at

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
};

constinit thread_local KeptFile kept;

constinit ThreadEndKey keptFileEnd;

void letGoAtThreadEnd(void *) {
    kept.letGo();
    kept.cache = ThreadCache::kEnded;
}

void makeKeptFileEnd() {
    hostMakeThreadEndKey(keptFileEnd, letGoAtThreadEnd);
}

// True when the kept descriptor may serve a reading of `path`.
bool keptServes(const char *path) {
    if (kept.fd < 0 || kept.user != geteuid() || strcmp(kept.path, path) != 0) return false;
    struct stat named;
    return lstat(path, &named) == 0 && S_ISREG(named.st_mode) && kept.holds(named) &&
           kept.stillHoldsItsFile();
}

// Opens the regular file at `path`: its descriptor, with its device and inode in *info, or -1
// with the last error set.
int openRegularFile(const char *path, struct stat *info) {
    const int fd = hostOpenForReading(path);
    if (fd < 0) return -1;
    if (fstat(fd, info) != 0) {
        hostSetErrorFromErrno(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {  // opened without waiting, and never read
        close(fd);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return -1;
    }
    return fd;
}

// Opens the regular file at `path` as the kept descriptor; false with the last error set.
bool keepAnew(const char *path) {
    kept.letGo();
    // Asked before the open: a change of user between the two then only costs an open.
    const uid_t user = geteuid();
    struct stat info;
    const int fd = openRegularFile(path, &info);
    if (fd < 0) return false;
    kept.fd = fd;
    kept.user = user;
    kept.device = info.st_dev;
    kept.inode = info.st_ino;
    memcpy(kept.path, path, strlen(path) + 1);
    return true;
}

constexpr UINT kReadFailed = static_cast<UINT>(HFILE_ERROR);

UINT readFromStart(int fd, LPVOID buffer, UINT room) {
    if (hostFileCallFails(HOST_CALL_LREAD)) return kReadFailed;
    // A regular file gives what is asked up to its end, in one read at these sizes.
    ssize_t got;
    do {
        got = pread(fd, buffer, room, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        hostSetErrorFromErrno(errno);
        return kReadFailed;
    }
    return static_cast<UINT>(got);
}

// A reading of a thread that keeps nothing: the file is opened for it and closed after it.
UINT readWithoutKeeping(const char *path, LPVOID buffer, UINT room) {
    struct stat info;
    const int fd = openRegularFile(path, &info);
    if (fd < 0) return kReadFailed;
    const UINT got = readFromStart(fd, buffer, room);
    const DWORD cause = GetLastError();
    close(fd);
    SetLastError(cause);
    return got;
}

}  // namespace

UINT loadCurrentFile(const char *path, const char *, void *buffer, UINT room) {
    if (hostFileCallFails(HOST_CALL_CREATE_FILE)) return kReadFailed;
    char converted[kPathRoom];
    if (path == nullptr || !hostPathInto(path, converted, sizeof converted)) {
        SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILENAME_EXCED_RANGE);
        return kReadFailed;
    }
    if (kept.cache == ThreadCache::kUnused)
        kept.cache = hostEnrolForThreadEnd(keptFileEnd, makeKeptFileEnd, &kept);
    if (kept.cache == ThreadCache::kEnded) return readWithoutKeeping(converted, buffer, room);
    if (!keptServes(converted) && !keepAnew(converted)) return kReadFailed;
    return readFromStart(kept.fd, buffer, room);
}
