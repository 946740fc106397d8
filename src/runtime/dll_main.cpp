// The DLL's entry point. The run-time's start-up code (the toolchain's DllMainCRTStartup)
// has already run at process attach when the loader's notification arrives here. Neither it
// nor the run-time's TLS callbacks change the thread's x87 control word or MXCSR (the fninit
// of the run-time's thread-attach step is not on their path), so nothing is saved around them.
#include "runtime/library_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return libraryEntry(instance, reason, reserved);
}
