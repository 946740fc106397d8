/* Another Win32 layer, as a program may load beside huereg: a shared library whose names are
 * not versioned, GlobalAlloc among them. Its own calls of GlobalAlloc must reach its own
 * GlobalAlloc, also when libhuereg.so comes first in the program's search order. */
#include <stddef.h>

#define OTHER_LAYER_HANDLE ((void *)0x5eed)

void *GlobalAlloc(unsigned int flags, size_t bytes) {
    (void)flags;
    (void)bytes;
    return OTHER_LAYER_HANDLE;
}

void *otherLayerAlloc(void) {
    return GlobalAlloc(0, 16);
}
