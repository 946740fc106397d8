#include "safe_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exclusive_holds.h"
#include "host_path.h"

namespace {

// Never through a symbolic link at the name, never waiting for a FIFO's other end, never
// taking a terminal as the controlling one, never handed to a program run later.
constexpr int kSafeOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Another process may make or take the name between two steps; after this many tries the
// open gives up.
constexpr int kOpenAttempts = 8;

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while the name still leads to the open file, whose identity is `open`.
bool nameIsFile(int dir, const char *name, const struct stat &open) {
    struct stat atName;
    return fstatat(dir, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(atName, open);
}

// The existing regular file at the name, or -1 with the last error set; *info gets what the
// descriptor is.
int openRegular(int dir, const char *name, int access, struct stat *info) {
    const int fd = openat(dir, name, access | kSafeOpenFlags);
    if (fd < 0) {
        hostSetErrorFromErrno(errno);
        return -1;
    }
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        close(fd);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return -1;
    }
    return fd;
}

bool lockExclusive(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK)
        SetLastError(ERROR_SHARING_VIOLATION);
    else
        hostSetErrorFromErrno(errno);
    return false;
}

// A file that someone other than its owner may open, under this name or another.
bool othersMayOpen(const struct stat &info) {
    return info.st_nlink != 1 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

enum class Step { Done, Failed, Again };

// Locks a file just opened at the name (`info` is what fstat said of it). Again when the
// name was given to another file before the lock was ours: the lock then guards nothing,
// and the open starts over.
Step lockAsNamed(int dir, const char *name, int fd, const struct stat &info, const HostOpen &how) {
    if (!how.exclusive) return Step::Done;
    if (!lockExclusive(fd)) return Step::Failed;
    return nameIsFile(dir, name, info) ? Step::Done : Step::Again;
}

// Takes the name away from a stale file of this user so that a new one can be made. An
// exclusive opener first takes the old file's lock: while another opener holds it, the name
// stays, and the old file is kept locked (in *held) until the new one is.
Step removeStale(int dir, const char *name, bool exclusive, int *held) {
    struct stat info;
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Step::Again;
        hostSetErrorFromErrno(errno);
        return Step::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return Step::Failed;
    }
    if (info.st_uid != geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return Step::Failed;
    }
    if (exclusive) {
        struct stat oldInfo;
        const int old = openRegular(dir, name, O_RDONLY, &oldInfo);
        if (old < 0) return GetLastError() == ERROR_FILE_NOT_FOUND ? Step::Again : Step::Failed;
        if (!sameFile(oldInfo, info)) {
            close(old);
            return Step::Again;
        }
        if (!lockExclusive(old)) {
            close(old);
            return Step::Failed;
        }
        if (!nameIsFile(dir, name, oldInfo)) {
            close(old);
            return Step::Again;
        }
        if (*held >= 0) close(*held);
        *held = old;
    }
    if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) {
        hostSetErrorFromErrno(errno);
        return Step::Failed;
    }
    return Step::Again;
}

// A descriptor other than 0, which as a HANDLE would read as a failure (the standard input
// was closed): the same file under another number. -1 stays -1.
int awayFromZero(int fd) {
    if (fd != 0) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    if (moved < 0) hostSetErrorFromErrno(errno);
    close(fd);
    return moved;
}

// hostOpenFile's work; *info gets what an exclusive descriptor holds.
int openFile(int dir, const char *name, const HostOpen &how, bool *existed, struct stat *info) {
    int held = -1;          // the locked old file while an exclusive opener replaces it
    bool replaced = false;  // a stale file lost its name to the new one
    auto finish = [&](int fd, bool found) {
        if (held >= 0) close(held);
        if (existed != nullptr) *existed = found;
        return fd;
    };
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // A file that may be there is opened first: the usual case costs one open.
        if (how.disposition == OPEN_EXISTING || how.disposition == OPEN_ALWAYS) {
            const int fd = openRegular(dir, name, how.access, info);
            if (fd >= 0 && how.exclusive && how.replaceShared && othersMayOpen(*info)) {
                close(fd);
                if (removeStale(dir, name, true, &held) == Step::Failed) return finish(-1, true);
                replaced = true;
                continue;
            }
            if (fd >= 0) {
                const Step step = lockAsNamed(dir, name, fd, *info, how);
                if (step == Step::Done) return finish(fd, true);
                close(fd);
                if (step == Step::Failed) return finish(-1, true);
                continue;
            }
            if (how.disposition == OPEN_EXISTING || GetLastError() != ERROR_FILE_NOT_FOUND)
                return finish(-1, replaced);
        }
        const int fd =
            openat(dir, name, how.access | O_CREAT | O_EXCL | kSafeOpenFlags, how.permissions);
        if (fd >= 0) {
            if (how.exclusive && fstat(fd, info) != 0) {
                hostSetErrorFromErrno(errno);
                close(fd);
                return finish(-1, replaced);
            }
            const Step step = lockAsNamed(dir, name, fd, *info, how);
            if (step == Step::Done) return finish(fd, replaced);
            close(fd);
            if (step == Step::Failed) return finish(-1, replaced);
            continue;
        }
        if (errno != EEXIST) {
            hostSetErrorFromErrno(errno);
            return finish(-1, replaced);
        }
        if (how.disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return finish(-1, true);
        }
        if (how.disposition == CREATE_ALWAYS) {
            if (removeStale(dir, name, how.exclusive, &held) == Step::Failed)
                return finish(-1, true);
            replaced = true;
        }
        // OPEN_ALWAYS: another opener made the file in between; it is opened next time round.
    }
    // Others kept making and taking the name: for exclusive openers, each of them held it.
    SetLastError(how.exclusive ? ERROR_SHARING_VIOLATION : ERROR_FILE_EXISTS);
    return finish(-1, true);
}

}  // namespace

int hostOpenFile(int dir, const char *name, const HostOpen &how, bool *existed) {
    struct stat info {};
    if (!how.exclusive) return awayFromZero(openFile(dir, name, how, existed, &info));
    // No fork comes between the lock and its record.
    ExclusiveOpening opening;
    const int fd = awayFromZero(openFile(dir, name, how, existed, &info));
    if (fd >= 0) opening.hold(fd, info);
    return fd;
}

int hostOpenForReading(const char *path) {
    const int fd = open(path, O_RDONLY | kSafeOpenFlags);
    if (fd < 0) hostSetErrorFromErrno(errno);
    return awayFromZero(fd);
}

bool hostIsRegularFile(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}
