/* What the public interface needs on hosts other than Windows.
 *
 * On Windows records cross the interface in global memory blocks of the system's; elsewhere
 * the library brings those calls itself, and this header declares them with plain C types.
 * It defines nothing else (no BOOL, DWORD, TRUE ...), so that it sits beside any other
 * library's headers, X11's among them. It is included by huereg.h when _WIN32 is not
 * defined and must never be used together with <windows.h>. */
#ifndef HUEREG_HOST_H
#define HUEREG_HOST_H

#ifdef _WIN32
#error "huereg_host.h is for the host build; Windows builds use <windows.h>"
#endif

#include <stddef.h>
#include <stdint.h>

/* Marks what the shared library exports; everything else in it is hidden. */
#if defined(__GNUC__)
#define HUEREG_API __attribute__((visibility("default")))
#else
#define HUEREG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of a movable global memory block: a caller builds a record to store in a block
 * of its own and frees the blocks the library hands out. */
typedef void *HGLOBAL;

#ifndef GMEM_MOVEABLE
#define GMEM_MOVEABLE 0x0002u
#endif
#ifndef GMEM_ZEROINIT
#define GMEM_ZEROINIT 0x0040u
#endif

/* The global memory calls, under link names of the library's own, so that they meet no
 * other Win32 layer's. Unless the program defines HUEREG_NO_WIN32_NAMES, their Win32 names
 * stand for them, as a program written for Windows calls them. */
HUEREG_API HGLOBAL hueregGlobalAlloc(unsigned int flags, size_t bytes);
HUEREG_API void *hueregGlobalLock(HGLOBAL block);
HUEREG_API int hueregGlobalUnlock(HGLOBAL block); /* nonzero while the block stays locked */
HUEREG_API HGLOBAL hueregGlobalFree(HGLOBAL block); /* null when freed */
HUEREG_API size_t hueregGlobalSize(HGLOBAL block);

#ifndef HUEREG_NO_WIN32_NAMES
#define GlobalAlloc hueregGlobalAlloc
#define GlobalLock hueregGlobalLock
#define GlobalUnlock hueregGlobalUnlock
#define GlobalFree hueregGlobalFree
#define GlobalSize hueregGlobalSize
#endif

/* The cause of the calling thread's last failure, as a Win32 error code (what GetLastError
 * gives on Windows): 2 no current descriptor, 5 access denied, 11 not a descriptor or a
 * record that cannot be written, 222 not a regular file, 223 too large, 448 a store folder
 * that other users can write, 1816 a watch refused at the user's limit on inotify
 * instances ... */
HUEREG_API uint32_t CCSDLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* HUEREG_HOST_H */
