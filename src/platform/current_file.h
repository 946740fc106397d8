// Loading the store's current file, whole, in one call.
//
// On Windows the file is opened, read and closed; a reading first lets an update that holds
// the update lock finish (Windows refuses to move a file over one that is open, so readers
// that keep opening it could hold updates off for good). On the host each thread keeps the
// file open between its readings, for as long as the name still leads to it: opening and
// closing take a lock that all threads of a process share.
#pragma once

#include "platform/win32api.h"

// Loads the regular file at `path` (the current store file; `lockPath` is the update lock
// beside it) from its start into `buffer`, up to `room` bytes or the file's end: the bytes
// read, or (UINT)HFILE_ERROR with the last error set as CreateFileA or _lread would set it
// (ERROR_BAD_FILE_TYPE for anything but a regular file). Each call reads the file as it is
// then: nothing carries over from one call to the next.
UINT loadCurrentFile(const char *path, const char *lockPath, void *buffer, UINT room);
