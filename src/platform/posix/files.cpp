// The file calls of the Win32 subset over file descriptors. An HFILE is the descriptor.
// Opening and creating go through safe_open: regular files only, and new files only in
// folders that no other user can write.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "exclusive_holds.h"
#include "fault_injection_internal.h"
#include "folder_files.h"
#include "host_path.h"
#include "safe_open.h"
#include "win32_posix.h"

namespace {

// What _lread and _lwrite give when they fail: HFILE_ERROR as a byte count.
constexpr UINT kTransferFailed = static_cast<UINT>(HFILE_ERROR);
// The most that Linux reads or writes in one call (2 GiB less a page).
constexpr size_t kLargestSingleRead = 0x7ffff000;

int openFlags(int mode) {
    switch (mode & 0x3) {
        case OF_WRITE:
            return O_WRONLY;
        case OF_READWRITE:
            return O_RDWR;
        default:
            return O_RDONLY;
    }
}

// An existing regular file, opened with the given access.
HFILE openExisting(LPCSTR path, int access, bool exclusive) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    const HostOpen how{access, OPEN_EXISTING, 0, exclusive, false};
    return hostOpenFile(AT_FDCWD, hostPath(path).c_str(), how, nullptr);
}

// A new empty file in place of whatever regular file of this user had the name.
HFILE createReplacing(int dir, const char *name, int access, mode_t permissions, bool exclusive) {
    const HostOpen how{access, CREATE_ALWAYS, permissions, exclusive, false};
    return hostOpenFile(dir, name, how, nullptr);
}

HFILE createReplacing(LPCSTR path, int access, mode_t permissions, bool exclusive) {
    HostFolder folder;
    if (!hostOpenTrustedFolder(path, folder)) return HFILE_ERROR;
    return createReplacing(folder.fd, folder.name.c_str(), access, permissions, exclusive);
}

// Moves without ever replacing: a hard link fails when the target exists.
BOOL moveNoReplace(int fromDir, const char *from, int toDir, const char *to) {
    if (linkat(fromDir, from, toDir, to, 0) == 0) {
        unlinkat(fromDir, from, 0);
        return TRUE;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV) {
        hostSetErrorFromErrno(linkError);
        return FALSE;
    }
    // A file system without hard links: refuse an existing target, then rename.
    struct stat info;
    if (fstatat(toDir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (renameat(fromDir, from, toDir, to) != 0) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// 1: read-only.
mode_t creationMode(int attributes) {
    return (attributes & 1) ? 0444 : 0666;
}

HFILE hostCreateIn(int dir, const char *name, int attributes) {
    if (hostFileCallFails(HOST_CALL_LCREAT)) return HFILE_ERROR;
    return createReplacing(dir, name, O_RDWR, creationMode(attributes), false);
}

extern "C" HFILE WINAPI _lcreat(LPCSTR path, int attributes) {
    if (hostFileCallFails(HOST_CALL_LCREAT)) return HFILE_ERROR;
    return createReplacing(path, O_RDWR, creationMode(attributes), false);
}

extern "C" HFILE WINAPI _lopen(LPCSTR path, int mode) {
    if (hostFileCallFails(HOST_CALL_LOPEN)) return HFILE_ERROR;
    return openExisting(path, openFlags(mode), false);
}

// A regular file gives what is asked up to its end, so a read that gives less has met the
// end; another follows only the largest read the system makes in one call. Whatever is not
// a regular file and gives nothing (a FIFO, a directory: see hostOpenForReading) fails with
// ERROR_BAD_FILE_TYPE.
extern "C" UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count) {
    if (hostFileCallFails(HOST_CALL_LREAD)) return kTransferFailed;
    auto *bytes = static_cast<char *>(buffer);
    UINT done = 0;
    while (done < count) {
        const size_t chunk = count - done;  // a UINT always fits one read or write
        const ssize_t got = read(file, bytes + done, chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (done == 0 && !hostIsRegularFile(file))
                SetLastError(ERROR_BAD_FILE_TYPE);
            else if (error == EIO)
                SetLastError(ERROR_READ_FAULT);
            else
                hostSetErrorFromErrno(error);
            return kTransferFailed;
        }
        if (got == 0) break;  // end of file
        done += static_cast<UINT>(got);
        if (static_cast<size_t>(got) < chunk && static_cast<size_t>(got) < kLargestSingleRead)
            break;
    }
    if (done == 0 && count > 0 && !hostIsRegularFile(file)) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return kTransferFailed;
    }
    return done;
}

// Like Windows, a write of no bytes cuts the file at the current position.
extern "C" UINT WINAPI _lwrite(HFILE file, LPCCH buffer, UINT count) {
    if (hostFileCallFails(HOST_CALL_LWRITE)) return kTransferFailed;
    if (count == 0) {
        const off_t here = lseek(file, 0, SEEK_CUR);
        if (here < 0 || ftruncate(file, here) != 0) {
            hostSetErrorFromErrno(errno);
            return kTransferFailed;
        }
        return 0;
    }
    UINT done = 0;
    while (done < count) {
        const size_t chunk = count - done;  // a UINT always fits one read or write
        const ssize_t put = write(file, buffer + done, chunk);
        if (put < 0) {
            if (errno == EINTR) continue;
            hostSetErrorFromErrno(errno);
            return kTransferFailed;
        }
        done += static_cast<UINT>(put);
    }
    return done;
}

extern "C" LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
    if (hostFileCallFails(HOST_CALL_LLSEEK)) return HFILE_ERROR;
    int whence;
    switch (origin) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return HFILE_ERROR;
    }
    const off_t position = lseek(file, offset, whence);
    if (position < 0 || position > INT32_MAX) {
        if (position < 0)
            hostSetErrorFromErrno(errno);
        else
            SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(position);
}

// A failing close (real or injected) still releases the descriptor.
extern "C" HFILE WINAPI _lclose(HFILE file) {
    const bool injected = hostCallFails(HOST_CALL_LCLOSE);
    if (hostCloseFile(file) != 0) {
        hostSetErrorFromErrno(errno);
        return HFILE_ERROR;
    }
    if (injected) {
        SetLastError(ERROR_WRITE_FAULT);
        return HFILE_ERROR;
    }
    return 0;
}

extern "C" HFILE WINAPI OpenFile(LPCSTR path, LPOFSTRUCT info, UINT style) {
    if (info != nullptr) {
        memset(info, 0, sizeof *info);
        info->cBytes = sizeof *info;
        if (path != nullptr) {
            strncpy(info->szPathName, path, OFS_MAXPATHNAME - 1);
        }
    }
    auto fail = [info](DWORD error) {
        if (info != nullptr) info->nErrCode = static_cast<WORD>(error);
        SetLastError(error);
        return HFILE_ERROR;
    };
    if (hostCallFails(HOST_CALL_OPEN_FILE)) return fail(ERROR_ACCESS_DENIED);
    if (path == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (style & OF_DELETE) {
        if (unlink(hostPath(path).c_str()) != 0) return fail(hostSetErrorFromErrno(errno));
        return TRUE;
    }
    // Exclusive sharing: while the file is open here, no other exclusive opener gets it (an
    // advisory lock, released by the close or by the end of the process).
    const bool exclusive = (style & 0x70u) == OF_SHARE_EXCLUSIVE;
    const int access = openFlags(static_cast<int>(style));
    const mode_t permissions = exclusive ? 0600 : 0666;  // as CreateFileA makes exclusive files
    const HFILE fd = (style & OF_CREATE) ? createReplacing(path, access, permissions, exclusive)
                                         : openExisting(path, access, exclusive);
    if (fd == HFILE_ERROR) return fail(GetLastError());
    if (style & OF_EXIST) {
        close(fd);
        return TRUE;
    }
    return fd;
}

extern "C" HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                     DWORD disposition, DWORD flags, HANDLE) {
    if (hostFileCallFails(HOST_CALL_CREATE_FILE)) return INVALID_HANDLE_VALUE;
    if (path == nullptr || disposition < CREATE_NEW || disposition > OPEN_ALWAYS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool exclusive = share == 0;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    const int openAccess = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // An exclusive file is its owner's alone: whoever could open it could hold a shared lock
    // on it and keep every exclusive opener out.
    const mode_t permissions = exclusive ? 0600 : (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const HostOpen how{openAccess, disposition, permissions, exclusive, false};
    bool existed = false;
    int fd;
    if (disposition == OPEN_EXISTING && !writes && !exclusive) {
        // Shared reading: whatever is not a regular file gives nothing to read (see _lread).
        char converted[PATH_MAX];
        fd = hostPathInto(path, converted, sizeof converted)
                 ? hostOpenForReading(converted)
                 : hostOpenForReading(hostPath(path).c_str());
    } else if (disposition == OPEN_EXISTING) {
        fd = hostOpenFile(AT_FDCWD, hostPath(path).c_str(), how, &existed);
    } else {
        HostFolder folder;
        if (!hostOpenTrustedFolder(path, folder)) return INVALID_HANDLE_VALUE;
        fd = hostOpenFile(folder.fd, folder.name.c_str(), how, &existed);
    }
    if (fd < 0) return INVALID_HANDLE_VALUE;
    // As on Windows: whether an opener that may create found the file there already.
    const bool told = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    SetLastError(told && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
    const intptr_t fd = reinterpret_cast<intptr_t>(object);
    if (fd <= 0 || fd > INT_MAX) {  // null, INVALID_HANDLE_VALUE, or no descriptor
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (hostCloseFile(static_cast<int>(fd)) != 0) {  // the descriptor is released all the same
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(hostPath(path).c_str()) != 0) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) {
    return MoveFileExA(from, to, 0);
}

namespace {

// Moves `from` in the folder `fromDir` to `to` in the folder `toDir`, both trusted.
BOOL moveFile(int fromDir, const char *from, int toDir, const char *to, DWORD flags) {
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (renameat(fromDir, from, toDir, to) != 0) {
            hostSetErrorFromErrno(errno);
            return FALSE;
        }
    } else if (!moveNoReplace(fromDir, from, toDir, to)) {
        return FALSE;
    }
    // The new name is on disk when this returns (a folder that may not be read is not synced).
    if (flags & MOVEFILE_WRITE_THROUGH) fsync(toDir);
    return TRUE;
}

}  // namespace

BOOL hostMoveFileIn(int dir, const char *from, const char *to, DWORD flags) {
    if (hostFileCallFails(HOST_CALL_MOVE_FILE)) return FALSE;
    return moveFile(dir, from, dir, to, flags);
}

BOOL hostDeleteFileIn(int dir, const char *name) {
    if (unlinkat(dir, name, 0) != 0) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (hostFileCallFails(HOST_CALL_MOVE_FILE)) return FALSE;
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The source's folder is walked as the target's: a component someone else could rename
    // would let them put a file of theirs in the place of the one to move.
    HostFolder source, target;
    if (!hostOpenTrustedFolder(from, source) || !hostOpenTrustedFolder(to, target)) return FALSE;
    return moveFile(source.fd, source.name.c_str(), target.fd, target.name.c_str(), flags);
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE file) {
    if (hostFileCallFails(HOST_CALL_FLUSH_FILE_BUFFERS)) return FALSE;
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(file));
    if (fsync(fd) != 0 && errno != EINVAL) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
