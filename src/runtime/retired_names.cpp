// The global memory calls under the Win32 names that libhuereg.so exported them by before
// they had names of the library's own, kept for the programs linked against it then: their
// references are to GlobalAlloc@HUEREG_0 and the others. Each is a versioned name only
// (NAME@HUEREG_0, not the default NAME@@HUEREG_0), so a new link cannot bind to it and meets
// no other Win32 layer's GlobalAlloc; a new program calls hueregGlobalAlloc and the others
// (huereg_host.h). libhuereg.so alone has them, the static libraries not.
#include "platform/win32api.h"

// Gives the function `retired` the versioned name name@HUEREG_0 (the exported name is the
// version script's doing: the table lists the retired names under HUEREG_0). g++'s attribute
// tells link-time optimisation about the name, which would otherwise drop the function as
// called by nothing (the version script makes `retired` itself local); clang keeps what an
// assembler directive names.
#if defined(__has_attribute)
#if __has_attribute(symver)
#define HUEREG_RETIRED_BY_ATTRIBUTE 1
#endif
#endif
#ifdef HUEREG_RETIRED_BY_ATTRIBUTE
#define HUEREG_RETIRED(name) __attribute__((symver(#name "@HUEREG_0")))
#else
#define HUEREG_RETIRED_NAME(name, retired) __asm__(".symver " #retired ", " #name "@HUEREG_0")
#define HUEREG_RETIRED(name)
#endif

extern "C" {

HUEREG_API HUEREG_RETIRED(GlobalAlloc) HGLOBAL retiredGlobalAlloc(UINT flags, SIZE_T bytes) {
    return hueregGlobalAlloc(flags, bytes);
}
HUEREG_API HUEREG_RETIRED(GlobalLock) LPVOID retiredGlobalLock(HGLOBAL block) {
    return hueregGlobalLock(block);
}
HUEREG_API HUEREG_RETIRED(GlobalUnlock) BOOL retiredGlobalUnlock(HGLOBAL block) {
    return hueregGlobalUnlock(block);
}
HUEREG_API HUEREG_RETIRED(GlobalFree) HGLOBAL retiredGlobalFree(HGLOBAL block) {
    return hueregGlobalFree(block);
}
HUEREG_API HUEREG_RETIRED(GlobalSize) SIZE_T retiredGlobalSize(HGLOBAL block) {
    return hueregGlobalSize(block);
}

}  // extern "C"

#ifndef HUEREG_RETIRED_BY_ATTRIBUTE
HUEREG_RETIRED_NAME(GlobalAlloc, retiredGlobalAlloc);
HUEREG_RETIRED_NAME(GlobalLock, retiredGlobalLock);
HUEREG_RETIRED_NAME(GlobalUnlock, retiredGlobalUnlock);
HUEREG_RETIRED_NAME(GlobalFree, retiredGlobalFree);
HUEREG_RETIRED_NAME(GlobalSize, retiredGlobalSize);
#endif
