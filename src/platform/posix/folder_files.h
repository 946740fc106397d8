// Inside the host layer: file calls relative to a folder that hostOpenTrustedDirectory opened,
// for callers that work through one folder descriptor and look no path up twice. Each counts
// and fails as the Win32 call it stands for.
#pragma once

#include "win32_posix.h"

// _lcreat of `name` in the folder.
HFILE hostCreateIn(int dir, const char *name, int attributes);

// MoveFileExA of `from` to `to`, both in the folder.
BOOL hostMoveFileIn(int dir, const char *from, const char *to, DWORD flags);

// DeleteFileA of `name` in the folder (a symbolic link itself, never what it points to).
BOOL hostDeleteFileIn(int dir, const char *name);
