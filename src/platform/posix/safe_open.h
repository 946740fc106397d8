// Inside the host layer: opening and creating files in folders that others may reach.
//
// A name in the store folder may be a symbolic link, a FIFO, a socket, a device, a directory
// or another user's file. These helpers open regular files only, never through a symbolic
// link and never waiting; they create or replace a file only in a folder that no other user
// can write (folders.h), and they never empty a file in place nor change the mode of a file
// they did not make: a file to be replaced loses its name and a new one is made, so a link to
// any other file never lets them damage that file.
#pragma once

#include <sys/types.h>

#include "folders.h"
#include "win32_posix.h"

// How hostOpenFile opens a file.
struct HostOpen {
    int access;          // O_RDONLY, O_WRONLY or O_RDWR
    DWORD disposition;   // CREATE_NEW, CREATE_ALWAYS (replaces), OPEN_EXISTING, OPEN_ALWAYS
    mode_t permissions;  // of a new file, less the umask
    // Holds an advisory exclusive lock for as long as the descriptor is open; another
    // exclusive opener of the same file gets ERROR_SHARING_VIOLATION.
    bool exclusive;
    // An existing file that others may open (group or other bits, or a second name) is
    // replaced by a new one, its lock taken first: whoever could open it could hold a lock on
    // it too. Its own mode is never changed: it may be another file by then.
    bool replaceShared;
};

// Opens `name` relative to the folder descriptor `dir` (AT_FDCWD: `name` is a whole path).
// Creating dispositions belong only in a folder that hostOpenTrustedDirectory gave. An
// exclusive descriptor is recorded as the calling thread's (exclusive_holds.h) and is closed
// with hostCloseFile. The
// descriptor of a regular file, or -1 with the last error set: ERROR_BAD_FILE_TYPE for
// anything else at the name, ERROR_ACCESS_DENIED for another user's file to be replaced,
// ERROR_FILE_EXISTS for CREATE_NEW on an existing name. `existed` (may be null) tells
// whether a file was there before.
int hostOpenFile(int dir, const char *name, const HostOpen &how, bool *existed);

// Opens what is at `path` (a host path) for reading only, without following a symbolic link
// and without waiting, and without a look at its type: the descriptor, or -1 with the last
// error set. For readers that learn the type from their first read: a FIFO, a socket or a
// directory gives no bytes at once, and _lread then says ERROR_BAD_FILE_TYPE. It spares the
// reading of a small file one system call in four.
int hostOpenForReading(const char *path);

// True when the descriptor is a regular file.
bool hostIsRegularFile(int fd);
