// The file calls of the Win32 subset over file descriptors. An HFILE is the descriptor.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fault_injection_internal.h"
#include "host_path.h"
#include "win32_posix.h"

namespace {

constexpr UINT kReadFailed = static_cast<UINT>(HFILE_ERROR);

bool failInjected(HostCall call) {
    if (!hostCallFails(call)) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// Makes the folder and every missing folder above it, private to the user. Once the folder
// exists this costs one call.
void makeFolders(const std::string &path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno != ENOENT) return;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

// The Windows directory: WINDIR, else $XDG_DATA_HOME/huereg, else ~/.local/share/huereg.
// The default is made when it is missing, so that a store can be written there.
std::string windowsDirectory() {
    if (const char *windir = getenv("WINDIR"); windir != nullptr && *windir != '\0')
        return windir;
    std::string base;
    if (const char *data = getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        base = data;
    } else {
        const char *home = getenv("HOME");
        if (home == nullptr || *home == '\0') return {};
        base = std::string(home) + "/.local/share";
    }
    std::string dir = base + "/huereg";
    makeFolders(dir);
    return dir;
}

int openFlags(int mode) {
    switch (mode & 0x3) {
        case OF_WRITE: return O_WRONLY;
        case OF_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

HFILE openPath(LPCSTR path, int flags, mode_t permissions) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    const int fd = open(hostPath(path).c_str(), flags | O_CLOEXEC, permissions);
    if (fd < 0) {
        hostSetErrorFromErrno(errno);
        return HFILE_ERROR;
    }
    return fd;
}

// Makes a completed rename durable: the directory entry is on disk when this returns.
void syncParentDirectory(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Moves without ever replacing: a hard link fails when the target exists.
BOOL moveNoReplace(const std::string &from, const std::string &to) {
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return TRUE;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EXDEV) {
        hostSetErrorFromErrno(linkError);
        return FALSE;
    }
    // A file system without hard links: refuse an existing target, then rename.
    struct stat info;
    if (lstat(to.c_str(), &info) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::string hostPath(LPCSTR path) {
    std::string converted(path);
    for (char &c : converted)
        if (c == '\\') c = '/';
    return converted;
}

DWORD hostSetErrorFromErrno(int error) {
    DWORD code;
    switch (error) {
        case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
        case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: code = ERROR_ACCESS_DENIED; break;
        case EBADF: code = ERROR_INVALID_HANDLE; break;
        case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
        case EEXIST: code = ERROR_ALREADY_EXISTS; break;
        case EINVAL: code = ERROR_INVALID_PARAMETER; break;
        case ENOSPC:
        case EIO: code = ERROR_WRITE_FAULT; break;
        default: code = ERROR_ACCESS_DENIED; break;
    }
    SetLastError(code);
    return code;
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    if (failInjected(HOST_CALL_GET_WINDOWS_DIRECTORY)) return 0;
    const std::string dir = windowsDirectory();
    if (dir.empty() || dir.size() >= UINT_MAX) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const UINT length = static_cast<UINT>(dir.size());
    if (buffer == nullptr || size <= length) return length + 1;  // room needed, zero included
    memcpy(buffer, dir.c_str(), length + 1);
    return length;
}

extern "C" HFILE WINAPI _lcreat(LPCSTR path, int attributes) {
    if (failInjected(HOST_CALL_LCREAT)) return HFILE_ERROR;
    const mode_t permissions = (attributes & 1) ? 0444 : 0666;  // 1: read-only
    return openPath(path, O_RDWR | O_CREAT | O_TRUNC, permissions);
}

extern "C" HFILE WINAPI _lopen(LPCSTR path, int mode) {
    if (failInjected(HOST_CALL_LOPEN)) return HFILE_ERROR;
    return openPath(path, openFlags(mode), 0);
}

extern "C" UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count) {
    if (failInjected(HOST_CALL_LREAD)) return kReadFailed;
    auto *bytes = static_cast<char *>(buffer);
    UINT done = 0;
    while (done < count) {
        const size_t chunk = count - done;  // a UINT always fits one read or write
        const ssize_t got = read(file, bytes + done, chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            hostSetErrorFromErrno(errno);
            return kReadFailed;
        }
        if (got == 0) break;  // end of file
        done += static_cast<UINT>(got);
    }
    return done;
}

// Like Windows, a write of no bytes cuts the file at the current position.
extern "C" UINT WINAPI _lwrite(HFILE file, LPCCH buffer, UINT count) {
    if (failInjected(HOST_CALL_LWRITE)) return kReadFailed;
    if (count == 0) {
        const off_t here = lseek(file, 0, SEEK_CUR);
        if (here < 0 || ftruncate(file, here) != 0) {
            hostSetErrorFromErrno(errno);
            return kReadFailed;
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
            return kReadFailed;
        }
        done += static_cast<UINT>(put);
    }
    return done;
}

extern "C" LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
    if (failInjected(HOST_CALL_LLSEEK)) return HFILE_ERROR;
    int whence;
    switch (origin) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return HFILE_ERROR;
    }
    const off_t position = lseek(file, offset, whence);
    if (position < 0 || position > INT32_MAX) {
        if (position < 0) hostSetErrorFromErrno(errno);
        else SetLastError(ERROR_INVALID_PARAMETER);
        return HFILE_ERROR;
    }
    return static_cast<LONG>(position);
}

// A failing close (real or injected) still releases the descriptor.
extern "C" HFILE WINAPI _lclose(HFILE file) {
    const bool injected = hostCallFails(HOST_CALL_LCLOSE);
    if (close(file) != 0) {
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
    const std::string converted = hostPath(path);
    if (style & OF_DELETE) {
        if (unlink(converted.c_str()) != 0) return fail(hostSetErrorFromErrno(errno));
        return TRUE;
    }
    const int create = (style & OF_CREATE) ? O_CREAT | O_TRUNC : 0;
    const int fd = open(converted.c_str(), openFlags(static_cast<int>(style)) | create | O_CLOEXEC, 0666);
    if (fd < 0) return fail(hostSetErrorFromErrno(errno));
    // Exclusive sharing: while the file is open here, no other exclusive opener gets it (an
    // advisory lock, released by the close or by the end of the process).
    if ((style & 0x70u) == OF_SHARE_EXCLUSIVE && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return fail(ERROR_SHARING_VIOLATION);
    }
    if (style & OF_EXIST) {
        close(fd);
        return TRUE;
    }
    return fd;
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

extern "C" BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (failInjected(HOST_CALL_MOVE_FILE)) return FALSE;
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string source = hostPath(from);
    const std::string target = hostPath(to);
    if (flags & MOVEFILE_REPLACE_EXISTING) {
        if (rename(source.c_str(), target.c_str()) != 0) {
            hostSetErrorFromErrno(errno);
            return FALSE;
        }
    } else if (!moveNoReplace(source, target)) {
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) syncParentDirectory(target);
    return TRUE;
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE file) {
    if (failInjected(HOST_CALL_FLUSH_FILE_BUFFERS)) return FALSE;
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(file));
    if (fsync(fd) != 0 && errno != EINVAL) {
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}
