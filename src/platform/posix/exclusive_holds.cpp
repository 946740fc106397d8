#include "exclusive_holds.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held {
    int fd;
    pthread_t owner;
    dev_t device;  // the file it holds: a number closed behind the layer's back is not
    ino_t inode;   // taken for it
};

// A process holds few exclusive files at once (an update holds one); beyond this many, a
// descriptor is held without being recorded, and a child forked meanwhile shares it.
constexpr int kMostHeld = 256;

// Plain data with constant initialisation: nothing here is ever destroyed, so exit handlers
// and the destructors of other threads' objects may still open and close.
pthread_mutex_t heldMutex = PTHREAD_MUTEX_INITIALIZER;
Held held[kMostHeld];
int heldCount = 0;
pthread_once_t forkHandlersOnce = PTHREAD_ONCE_INIT;

void beforeFork() {
    pthread_mutex_lock(&heldMutex);
}

void inParentAfterFork() {
    pthread_mutex_unlock(&heldMutex);
}

// The child's one thread is the one that forked: every other holder is gone with its thread.
void inChildAfterFork() {
    const pthread_t self = pthread_self();
    int kept = 0;
    for (int i = 0; i < heldCount; ++i) {
        struct stat info;
        if (pthread_equal(held[i].owner, self)) {
            held[kept++] = held[i];
        } else if (fstat(held[i].fd, &info) == 0 && info.st_dev == held[i].device &&
                   info.st_ino == held[i].inode) {
            close(held[i].fd);
        }
    }
    heldCount = kept;
    pthread_mutex_unlock(&heldMutex);
}

void installForkHandlers() {
    pthread_atfork(beforeFork, inParentAfterFork, inChildAfterFork);
}

}  // namespace

ExclusiveOpening::ExclusiveOpening() {
    pthread_once(&forkHandlersOnce, installForkHandlers);
    pthread_mutex_lock(&heldMutex);
}

ExclusiveOpening::~ExclusiveOpening() {
    pthread_mutex_unlock(&heldMutex);
}

void ExclusiveOpening::hold(int fd, const struct stat &info) {
    if (heldCount < kMostHeld)
        held[heldCount++] = Held{fd, pthread_self(), info.st_dev, info.st_ino};
}

int hostCloseFile(int fd) {
    pthread_mutex_lock(&heldMutex);
    for (int i = 0; i < heldCount; ++i) {
        if (held[i].fd == fd) {
            held[i] = held[--heldCount];
            break;
        }
    }
    // Forgotten and closed in one step: a child forked in between would keep a copy that
    // nothing records.
    const int result = close(fd);
    const int error = errno;
    pthread_mutex_unlock(&heldMutex);
    errno = error;
    return result;
}
