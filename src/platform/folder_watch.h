// Hearing a folder's changes on a host without windows: an inotify descriptor on the folder,
// pollable, non-blocking and closed on exec. Host only.
//
// - hostOpenFolderWatch: a watch of `directory` (a Win32 path), made when it is the default
//   Windows directory and missing; -1 with errno and the last error set (ENOENT before the
//   folder exists and ENOTDIR for anything else at its place, both ERROR_PATH_NOT_FOUND; at
//   the user's limit on inotify instances EMFILE, and on watches ENOSPC, with
//   ERROR_NOT_ENOUGH_QUOTA, the first told from running out of descriptors).
// - hostReadFolderWatch: never blocks; the files moved in under the name `file` since the last
//   call (an overflowed queue counts as one), 0 if none; -1 with ENOENT once the folder is
//   gone (ERROR_PATH_NOT_FOUND), EBADF for a closed descriptor (ERROR_INVALID_HANDLE) and
//   EINVAL for one that is no watch (ERROR_INVALID_PARAMETER; nothing of it is read).
// - hostCloseFolderWatch: closes it, leaving errno as it was.
#pragma once

int hostOpenFolderWatch(const char *directory);
int hostReadFolderWatch(int watch, const char *file);
void hostCloseFolderWatch(int watch);
