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

/* Causes. After a failure the result code says what failed and CCSDLastError says why, as
 * GetLastError does on Windows: every cause the library leaves is named here, with the value
 * of the Win32 error code of the same name (a program built for Windows uses ERROR_... of
 * <windows.h> for the same values). The library leaves no other value after a failure. The
 * four exports of huereg.h leave the last error as they found it when they succeed; another
 * call that succeeds may leave the cause of an earlier failure in place. */
#define HUEREG_ERROR_SUCCESS 0u
#define HUEREG_ERROR_FILE_NOT_FOUND 2u        /* no current descriptor (no store file) */
#define HUEREG_ERROR_PATH_NOT_FOUND 3u        /* no store folder, or none can be had */
#define HUEREG_ERROR_TOO_MANY_OPEN_FILES 4u   /* the process has no file descriptor left */
#define HUEREG_ERROR_ACCESS_DENIED 5u         /* no permission in the store folder */
#define HUEREG_ERROR_INVALID_HANDLE 6u        /* a handle that is no block, or no watch */
#define HUEREG_ERROR_NOT_ENOUGH_MEMORY 8u     /* an allocation failed */
#define HUEREG_ERROR_BAD_FORMAT 11u           /* no descriptor file, or a record refused */
#define HUEREG_ERROR_WRITE_PROTECT 19u        /* a read-only file system */
#define HUEREG_ERROR_WRITE_FAULT 29u          /* an input/output error while writing */
#define HUEREG_ERROR_READ_FAULT 30u           /* an input/output error while reading */
#define HUEREG_ERROR_SHARING_VIOLATION 32u    /* a store file held open by another program */
#define HUEREG_ERROR_LOCK_VIOLATION 33u       /* another update held the lock too long */
#define HUEREG_ERROR_INVALID_PARAMETER 87u    /* an argument that cannot be used */
#define HUEREG_ERROR_DISK_FULL 112u           /* no space left for the store file */
#define HUEREG_ERROR_NOT_LOCKED 158u          /* GlobalUnlock of a block that is not locked */
#define HUEREG_ERROR_BAD_PATHNAME 161u        /* a store folder setting that is not absolute */
#define HUEREG_ERROR_FILENAME_EXCED_RANGE 206u /* store paths that would be too long */
#define HUEREG_ERROR_BAD_FILE_TYPE 222u       /* no regular file at a store name */
#define HUEREG_ERROR_FILE_TOO_LARGE 223u      /* a store file of 65536 bytes or more */
#define HUEREG_ERROR_UNTRUSTED_MOUNT_POINT 448u /* a store folder others can change */
#define HUEREG_ERROR_NOT_ENOUGH_QUOTA 1816u   /* the user's limit on inotify instances */

/* The cause of the calling thread's last failure, one of the HUEREG_ERROR_... values. Safe
 * from any thread: each thread has its own. */
HUEREG_API uint32_t CCSDLastError(void);

/* The cause in English words, for messages: a static text, never null and never to be freed,
 * that names the place without its path ("the store folder"). A value that is no cause of
 * the library's gives a text that says so. Safe from any thread. */
HUEREG_API const char *CCSDErrorText(uint32_t cause);

#ifdef __cplusplus
}
#endif

#endif /* HUEREG_HOST_H */
