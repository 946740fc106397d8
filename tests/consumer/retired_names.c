/* A program as a link against libhuereg.so made it before the global memory calls had names of
 * the library's own: its references are to GlobalAlloc@HUEREG_0 and the others, the versioned
 * names that link recorded. It goes on running: it builds a record, reads it through a lock,
 * frees it and a block of its own, and prints "retired names: ok".
 *
 * Compiled with HUEREG_NEW_LINK, the references are plain, as a link today makes them: that
 * link must fail, for no new link binds to those names. */
#define HUEREG_NO_WIN32_NAMES
#include <huereg.h>
#include <stddef.h>
#include <stdio.h>

HGLOBAL GlobalAlloc(unsigned int flags, size_t bytes);
void *GlobalLock(HGLOBAL block);
int GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
#ifndef HUEREG_NEW_LINK
__asm__(".symver GlobalAlloc, GlobalAlloc@HUEREG_0");
__asm__(".symver GlobalLock, GlobalLock@HUEREG_0");
__asm__(".symver GlobalUnlock, GlobalUnlock@HUEREG_0");
__asm__(".symver GlobalFree, GlobalFree@HUEREG_0");
__asm__(".symver GlobalSize, GlobalSize@HUEREG_0");
#endif

static int fail(const char *what) {
    fprintf(stderr, "retired names: %s\n", what);
    return 1;
}

int main(void) {
    static const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    HGLOBAL record = mkCSDUsingChromsExps(&srgb, 0, NULL);
    if (record == NULL) return fail("mkCSDUsingChromsExps gave no record");
    const CSDRecord *fields = GlobalLock(record);
    const size_t bytes = GlobalSize(record);
    const int kind = fields != NULL ? (int)fields->kind : -1;
    const int stillLocked = fields != NULL ? GlobalUnlock(record) : 1;
    if (kind != CSD_KIND_CRYPTIC || bytes < offsetof(CSDRecord, tableSamples) || stillLocked)
        return fail("the record did not read through GlobalLock and GlobalSize");
    if (GlobalFree(record) != NULL) return fail("GlobalFree did not free the record");

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    const unsigned char *zeroed = block != NULL ? GlobalLock(block) : NULL;
    if (zeroed == NULL || zeroed[7] != 0 || GlobalUnlock(block) || GlobalFree(block) != NULL)
        return fail("a block of the program's own did not come, lock and go");
    puts("retired names: ok");
    return 0;
}
