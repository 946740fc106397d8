// Inside the host layer: descriptors that hold an exclusive lock, known by the thread that
// took them.
//
// A lock of flock belongs to the open file, which a forked child shares: a child forked while
// another thread held the update lock would hold it too, for as long as it lives, since no
// thread of its own ever closes that copy, and every update (its own included) would wait for
// it and fail. The child lets go of the copies that other threads hold; the forking thread's
// own stay shared, as a fork shares every descriptor.
#pragma once

#include <sys/stat.h>

// Opening and recording an exclusive descriptor is one step that no fork comes between: while
// a value lives, no fork starts and no held descriptor closes.
class ExclusiveOpening {
  public:
    ExclusiveOpening();
    ~ExclusiveOpening();
    ExclusiveOpening(const ExclusiveOpening &) = delete;
    ExclusiveOpening &operator=(const ExclusiveOpening &) = delete;

    // Records `fd`, open on the file that `info` describes, as held by the calling thread.
    void hold(int fd, const struct stat &info);
};

// Closes a descriptor of the host layer's files and forgets it when it was held exclusively:
// close's result, with errno as close left it.
int hostCloseFile(int fd);
