/* A stand-in HUEREG32.dll that only carries a version resource: the installer test plants it
 * in a system folder to see that a newer one stays and an older one is replaced. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
