// The host layer: the Win32 functions that the library uses, implemented over POSIX.
//
// Global memory: movable blocks behind handles that are not addresses, with lock counts.
// Files: the 16-bit-era handle calls (_lcreat, _lread, ...) and CreateFileA over file
// descriptors; a backslash in a path is a separator. The Windows directory is
// HUEREG_STORE_DIR, else WINDIR (unless in Windows form), else a per-user default. Every
// file call opens regular files only, never through a symbolic link and never waiting; a
// call that creates or replaces a file does so only in a folder whose whole path no other
// user can change (else ERROR_UNTRUSTED_MOUNT_POINT), and never empties a file in place nor
// changes the mode of a file it did not make.
// Messages: registered message numbers that every process works out alike from the name,
// and a broadcast that reaches nobody, since the host has no windows.
//
// Every function is safe to call from several threads at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "huereg_host.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Base types ---------------------------------------------------------------------
// The library's own, not the installed header's: programs that use the library may define
// names such as BOOL themselves.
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
typedef HANDLE HINSTANCE;
typedef HANDLE HWND;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef int HFILE;
typedef size_t SIZE_T;
typedef const char *LPCCH;
typedef DWORD *LPDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- Errors -------------------------------------------------------------------------
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_BAD_FORMAT 11u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_NOT_LOCKED 158u
#define ERROR_BAD_PATHNAME 161u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_BAD_FILE_TYPE 222u
#define ERROR_FILE_TOO_LARGE 223u
#define ERROR_UNTRUSTED_MOUNT_POINT 448u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_NOT_ENOUGH_QUOTA 1816u

DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
void WINAPI Sleep(DWORD milliseconds);

// ---- Global memory ------------------------------------------------------------------
// GMEM_MOVEABLE, GMEM_ZEROINIT and GlobalAlloc ... GlobalSize come with huereg_host.h, since
// programs that use the library need them too.
#define GMEM_FIXED 0x0000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u

UINT WINAPI GlobalFlags(HGLOBAL block);

// Host only, for the library's own blocks. A host block never moves, so its address holds
// from allocation to free; these two give it without counting a lock.
// - hostGlobalAllocForFilling: GlobalAlloc, and the new block's address in *address, for a
//   maker that fills the block before anyone else has its handle.
// - hostGlobalView: the address and size in *bytes of a block read within one call, as
//   GlobalLock, GlobalSize and GlobalUnlock around the read would give them; null, with
//   ERROR_INVALID_HANDLE, for a handle that is not a live block's.
HGLOBAL hostGlobalAllocForFilling(UINT flags, SIZE_T bytes, void **address);
void *hostGlobalView(HGLOBAL block, SIZE_T *bytes);
// Host only, for debug builds (block_access.h): a lock counted and given back as GlobalLock
// and GlobalUnlock count them, leaving the last error as it is, so that a filling or a view
// left unended shows in the lock counts as it does on Windows.
void hostGlobalCountLock(HGLOBAL block);
void hostGlobalCountUnlock(HGLOBAL block);

// Host only: the first component of `directory` (a Win32 path) that keeps updates out of it
// (another user's, or a folder others may write; see ERROR_UNTRUSTED_MOUNT_POINT), copied
// into `buffer` as GetWindowsDirectoryA copies; 0 when none does.
UINT hostUntrustedComponent(LPCSTR directory, LPSTR buffer, UINT size);

// Host only: the setting that GetWindowsDirectoryA takes the Windows directory from, or
// refuses ("HUEREG_STORE_DIR=/srv/store", "WINDIR=relative/store", "HOME=home"), as
// NAME=VALUE copied into `buffer` as GetWindowsDirectoryA copies; 0 when none of them is set.
UINT hostWindowsDirectorySetting(LPSTR buffer, UINT size);

// Host only, for leak and lock checks in tests: blocks now allocated, and blocks now locked.
SIZE_T hostGlobalBlockCount(void);
SIZE_T hostGlobalLockedBlockCount(void);

// ---- Files --------------------------------------------------------------------------
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_READWRITE 0x0002u
#define OF_SHARE_COMPAT 0x0000u
#define OF_SHARE_EXCLUSIVE 0x0010u
#define OF_SHARE_DENY_WRITE 0x0020u
#define OF_SHARE_DENY_READ 0x0030u
#define OF_SHARE_DENY_NONE 0x0040u
#define OF_DELETE 0x0200u
#define OF_CREATE 0x1000u
#define OF_EXIST 0x4000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
#define OFS_MAXPATHNAME 128

typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size);
HFILE WINAPI _lcreat(LPCSTR path, int attributes);
HFILE WINAPI _lopen(LPCSTR path, int mode);
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count);
UINT WINAPI _lwrite(HFILE file, LPCCH buffer, UINT count);
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
HFILE WINAPI _lclose(HFILE file);
HFILE WINAPI OpenFile(LPCSTR path, LPOFSTRUCT info, UINT style);
// Removes the name (a symbolic link itself, never what it points to).
BOOL WINAPI DeleteFileA(LPCSTR path);
BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to);
BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// Takes the handle of an open file; an HFILE converts to it as on Windows.
BOOL WINAPI FlushFileBuffers(HANDLE file);

// CreateFileA and CloseHandle for files. The handle of a file is its descriptor,
// (HANDLE)(intptr_t)fd, as FlushFileBuffers takes it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// Taken for the signature; a host handle is never inherited by a program run later.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Regular files only, never through a symbolic link, never waiting. Share mode 0 opens the
// file exclusively: until the handle is closed (or the process ends) every other exclusive
// opener gets ERROR_SHARING_VIOLATION, and a file it makes is its owner's alone (0600). A
// child forked meanwhile has no share of another thread's exclusive handle.
// CREATE_ALWAYS replaces an existing file with a new one rather than emptying it.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templ);
BOOL WINAPI CloseHandle(HANDLE object);

// ---- Window messages ----------------------------------------------------------------
#define HWND_BROADCAST ((HWND)(uintptr_t)0xFFFF)

// The same number from 0xC000 to 0xFFFF for the same name in every process, names compared
// without regard to the case of ASCII letters; 0 for an empty name or one longer than 255
// characters. The number comes from the name alone, so different names may share one.
UINT WINAPI RegisterWindowMessageA(LPCSTR name);
// HWND_BROADCAST succeeds and reaches nobody: there are no top-level windows on the host.
// Any other window is refused (ERROR_INVALID_WINDOW_HANDLE).
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Formatting ---------------------------------------------------------------------
// Knows %s, %i, %d, %u, %c and %%; at most 1024 characters are written, as on Windows.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);

#ifdef __cplusplus
}
#endif
