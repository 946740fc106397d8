/* A program that loads libhuereg.so before another Win32 layer (other_win32_layer.c). */
#include <stdio.h>

#include "huereg.h"

void *otherLayerAlloc(void);

int main(void) {
    /* A call of the library's, so that it is loaded first whatever the linker's defaults. */
    (void)CCSDLastError();
    if (otherLayerAlloc() != (void *)0x5eed) {
        puts("the other layer's GlobalAlloc reached libhuereg.so");
        return 1;
    }
    puts("layer after huereg: ok");
    return 0;
}
