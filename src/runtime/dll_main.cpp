// The DLL's entry point. The run-time's start-up code (the toolchain's DllMainCRTStartup)
// has already run at process attach when the loader's notification arrives here.
#include "runtime/library_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return libraryEntry(instance, reason, reserved);
}
