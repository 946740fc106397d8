#include "platform/folder_watch.h"

#include <errno.h>
#include <limits.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "folders.h"
#include "host_path.h"

namespace {

// Every update renames its finished temporary file over the current one, so each new
// descriptor arrives as one IN_MOVED_TO of the current name. The folder's own end is asked
// for too: after it the descriptor hears nothing more, and its reader must be told.
constexpr uint32_t kWatchedEvents = IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// -1 with errno set to `error` and the last error to its Win32 cause. A watch looks up the
// folder alone, so ENOENT says that the folder is missing or gone, and ENOSPC is inotify's
// answer at the user's limit on watches (fs.inotify.max_user_watches), not a full disk.
int failWithErrno(int error) {
    if (error == ENOENT) {
        SetLastError(ERROR_PATH_NOT_FOUND);
    } else if (error == ENOSPC) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    } else {
        hostSetErrorFromErrno(error);
    }
    errno = error;
    return -1;
}

// inotify_init1 fails with EMFILE both when this user holds every inotify instance that
// fs.inotify.max_user_instances allows and when the process has no descriptor left. A
// descriptor that can still be had tells the first (ERROR_NOT_ENOUGH_QUOTA) from the second
// (ERROR_TOO_MANY_OPEN_FILES); errno stays EMFILE, as the system gave it.
int failToMakeInstance(int error) {
    if (error == EMFILE) {
        const int spare = eventfd(0, EFD_CLOEXEC);
        if (spare >= 0) {
            close(spare);
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            errno = EMFILE;
            return -1;
        }
    }
    return failWithErrno(error);
}

// 0 when `watch` is an inotify instance, else the errno of a reading refused: EBADF for a
// closed descriptor, EINVAL for one of another kind. Adding a watch of the empty path looks
// at the descriptor's type before it looks the path up, and for an instance fails on the
// path (ENOENT) with nothing added or changed; no byte of the descriptor is read.
int checkIsWatch(int watch) {
    if (inotify_add_watch(watch, "", IN_MOVED_TO) >= 0 || errno == ENOENT) return 0;
    return errno == EBADF ? EBADF : EINVAL;
}

// True when the event is a file moved in under `file`; `name` is the event's name field.
bool namesFile(const inotify_event &event, const char *name, const char *file) {
    const size_t length = std::strlen(file);
    return (event.mask & IN_MOVED_TO) != 0 && strnlen(name, event.len) == length &&
           std::memcmp(name, file, length) == 0;
}

}  // namespace

int hostOpenFolderWatch(const char *directory) {
    const std::string folder = hostPath(directory);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return failToMakeInstance(errno);
    // inotify only looks the folder up: nothing in it is opened, so nothing there can make
    // this wait, and IN_ONLYDIR refuses whatever at the folder's place is not one.
    // The default store folder is made on first use: a watch may come before any update.
    bool watched = inotify_add_watch(watch, folder.c_str(), kWatchedEvents) >= 0;
    if (!watched && errno == ENOENT && hostMakeDefaultFolder(folder))
        watched = inotify_add_watch(watch, folder.c_str(), kWatchedEvents) >= 0;
    if (!watched) {
        const int error = errno;
        close(watch);
        return failWithErrno(error);
    }
    return watch;
}

int hostReadFolderWatch(int watch, const char *file) {
    if (const int refused = checkIsWatch(watch)) return failWithErrno(refused);
    // Only what is queued now is read, so the reading never waits, also on a watch whose
    // O_NONBLOCK someone cleared; what comes later keeps the watch readable.
    int queued = 0;
    if (ioctl(watch, FIONREAD, &queued) != 0) return failWithErrno(errno);
    alignas(inotify_event) char events[4096];  // holds one event of the longest name
    long changes = 0;
    bool folderGone = false;
    bool stoppedHearing = false;
    while (queued > 0) {
        const ssize_t got = read(watch, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got < 0) return failWithErrno(errno);
        if (got == 0) break;
        queued -= static_cast<int>(got);
        for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            const size_t next = at + sizeof event + event.len;
            if (next > static_cast<size_t>(got)) break;
            // An overflowed queue dropped events, perhaps a change: it counts as one.
            if ((event.mask & IN_Q_OVERFLOW) != 0 ||
                namesFile(event, events + at + sizeof event, file))
                ++changes;
            if ((event.mask & kFolderGone) != 0) {
                folderGone = true;
                // A folder moved away is no longer the store folder: stop hearing it.
                if ((event.mask & IN_MOVE_SELF) != 0 && inotify_rm_watch(watch, event.wd) == 0)
                    stoppedHearing = true;
            }
            at = next;
        }
        // Removing the watch queued its IN_IGNORED: it is this reading's, not the next one's.
        if (stoppedHearing) {
            stoppedHearing = false;
            if (ioctl(watch, FIONREAD, &queued) != 0) return failWithErrno(errno);
        }
    }
    if (folderGone) return failWithErrno(ENOENT);
    return changes > INT_MAX ? INT_MAX : static_cast<int>(changes);
}

void hostCloseFolderWatch(int watch) {
    if (watch < 0) return;
    const int error = errno;
    close(watch);
    errno = error;
}
