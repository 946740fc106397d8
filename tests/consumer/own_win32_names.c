/* A program with a Win32 layer of its own, as programs ported from Windows have: it defines
 * the Win32 names that the library's host layer uses inside (Sleep, CreateFileA, GetLastError,
 * SetLastError, _lopen), a name of the library's internals (emitInteger) and the global memory
 * calls' Win32 names, each doing what this program wants. Linked statically, the library's
 * own are local to it, so the link meets no second definition; linked either way, neither
 * side's calls reach the other's. The library's global memory calls are then named as the
 * library names them: this file is compiled with HUEREG_NO_WIN32_NAMES, the rest of the
 * program without. */
#define HUEREG_NO_WIN32_NAMES
#include <huereg.h>
#include <stdlib.h>

#include "consumer_descriptor.h"

#define OWN_HANDLE ((void *)0x5150)
#define OWN_ERROR 0xC0FFEEu

static unsigned ownLastError;
static unsigned ownSleeps;

/* The program's own block calls see its own handle only: another came from the library, which
 * gave its block to the program instead of freeing it. */
static void *ownHandleOnly(void *block) {
    if (block != OWN_HANDLE) exit(consumerFail("the library called the program's own global memory calls"));
    return block;
}

void Sleep(unsigned milliseconds) {
    ownSleeps += milliseconds + 1;
}
unsigned GetLastError(void) {
    return ownLastError;
}
void SetLastError(unsigned error) {
    ownLastError = error;
}
void *CreateFileA(const char *name, unsigned access, unsigned share, void *security, unsigned how,
                  unsigned attributes, void *model) {
    (void)name, (void)access, (void)share, (void)security, (void)how, (void)attributes, (void)model;
    return OWN_HANDLE;
}
int _lopen(const char *path, int mode) {
    (void)path, (void)mode;
    return 77;
}
int emitInteger(int value) {
    return -value;
}
void *GlobalAlloc(unsigned flags, size_t bytes) {
    (void)flags, (void)bytes;
    return OWN_HANDLE;
}
void *GlobalLock(void *block) {
    return ownHandleOnly(block);
}
int GlobalUnlock(void *block) {
    return ownHandleOnly(block) != NULL;
}
void *GlobalFree(void *block) {
    ownHandleOnly(block);
    return NULL;
}
size_t GlobalSize(void *block) {
    ownHandleOnly(block);
    return 1;
}

int checkOwnWin32Names(void) {
    SetLastError(OWN_ERROR);
    Sleep(1);
    if (GetLastError() != OWN_ERROR || ownSleeps != 2 || CreateFileA("x", 0, 0, NULL, 0, 0, NULL) != OWN_HANDLE ||
        _lopen("x", 0) != 77 || emitInteger(5) != -5)
        return consumerFail("the program's own Win32 calls are not its own");
    void *own = GlobalAlloc(0, 16);
    if (own != OWN_HANDLE || GlobalLock(own) != OWN_HANDLE || !GlobalUnlock(own) || GlobalSize(own) != 1 ||
        GlobalFree(own) != NULL)
        return consumerFail("the program's own global memory calls are not its own");

    /* The library's blocks, by its own names; its causes stay its own. */
    HGLOBAL block = hueregGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 24);
    const unsigned char *bytes = block != NULL ? hueregGlobalLock(block) : NULL;
    const int filled = bytes != NULL && bytes[23] == 0 && hueregGlobalSize(block) == 24;
    if (bytes != NULL) hueregGlobalUnlock(block);
    if (!filled || hueregGlobalFree(block) != NULL)
        return consumerFail("the library's global memory calls failed beside the program's own");
    if (hueregGlobalLock(block) != NULL || CCSDLastError() != 6 /* ERROR_INVALID_HANDLE */)
        return consumerFail("a freed block was locked, or left no cause of the library's");
    if (GetLastError() != OWN_ERROR || ownSleeps != 2)
        return consumerFail("the library called the program's own Win32 calls");
    return 0;
}
