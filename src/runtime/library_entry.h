// The library's entry routine: what runs when a process or thread loads or leaves it.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// The loader's notification reasons.
inline constexpr DWORD kProcessDetach = 0;
inline constexpr DWORD kProcessAttach = 1;
inline constexpr DWORD kThreadAttach = 2;
inline constexpr DWORD kThreadDetach = 3;

// Runs after the run-time's own start-up: at process attach it sets the floating-point
// unit to double precision, then on every notification it runs the attach step
// (registerChangeMessage). A process detach without an attach before it gives 0 and does
// nothing; everything else gives 1.
BOOL libraryEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);

}  // extern "C"
