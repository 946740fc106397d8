// The Win32 subset that the library and its tests call.
//
// On Windows this is the real API. Elsewhere it is our own layer in src/platform/posix/,
// which keeps every promise of these functions that the library relies on. What the library
// does differently on the two has its own header beside this one, in both forms.
#pragma once

#ifdef _WIN32
#include <windows.h>
// Left by the host layer only; named on both so that the causes' tables are one. Older
// mingw-w64 headers lack it.
#ifndef ERROR_UNTRUSTED_MOUNT_POINT
#define ERROR_UNTRUSTED_MOUNT_POINT 448L
#endif
#else
#include "posix/win32_posix.h"
#endif
