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

// Runs after the run-time's own start-up: on every notification it runs the attach step
// (registerChangeMessage). A process detach without an attach before it gives 0 and does
// nothing; everything else gives 1. It leaves the thread's floating-point control (the x87
// control word and MXCSR) as the loading program set it. The library's arithmetic is SSE2
// double, which the x87 precision does not reach; only the run-time's pow in the gamma fit
// runs on the x87 unit, and the fit compares its result against a band far wider than the
// last bits that the precision changes.
BOOL libraryEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);

}  // extern "C"
