/* Base Win32 types for the host (non-Windows) build of the library.
 *
 * The host build runs over a small Win32 layer of its own; this header gives the few
 * types and calling-convention macros that the public interface and that layer share.
 * It is included by huereg.h when _WIN32 is not defined and must never be used together
 * with <windows.h>. */
#ifndef HUEREG_HOST_H
#define HUEREG_HOST_H

#ifdef _WIN32
#error "huereg_host.h is for the host build; Windows builds use <windows.h>"
#endif

#include <stdint.h>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef int32_t INT;
typedef char CHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HINSTANCE;
typedef HANDLE HWND;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef int HFILE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef size_t SIZE_T;

/* The global memory blocks that records cross the interface in: a caller builds a record
 * to store in a block of its own and frees the blocks the library hands out. */
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL block);
BOOL WINAPI GlobalUnlock(HGLOBAL block);
HGLOBAL WINAPI GlobalFree(HGLOBAL block);
SIZE_T WINAPI GlobalSize(HGLOBAL block);

#ifdef __cplusplus
}
#endif

#endif /* HUEREG_HOST_H */
