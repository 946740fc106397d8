// Inside the host layer: Windows-style paths and errors on POSIX.
#pragma once

#include <string>

#include "win32_posix.h"

// The path with every backslash turned into a slash.
std::string hostPath(LPCSTR path);

// The same into `buffer` of `size` bytes, without allocating; false when it does not fit.
bool hostPathInto(LPCSTR path, char *buffer, size_t size);

// The Win32 error code for a POSIX errno value; also sets it as the last error.
DWORD hostSetErrorFromErrno(int error);
