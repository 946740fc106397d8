// Windows-style paths and errors on POSIX.
#include "host_path.h"

#include <errno.h>

// The size counts the terminating zero: with 4, a\b fits as a/b, but a path of four characters is
// refused. On false the buffer holds an unterminated beginning of the path and must not be used;
// the last error is not touched.
bool hostPathInto(LPCSTR path, char *buffer, size_t size) {
    size_t i = 0;
    for (; path[i] != '\0'; ++i) {
        if (i + 1 >= size) return false;
        buffer[i] = path[i] == '\\' ? '/' : path[i];
    }
    buffer[i] = '\0';
    return true;
}

// The same conversion with no length limit, at the price of a string that may allocate. The path
// must not be null.
std::string hostPath(LPCSTR path) {
    std::string converted(path);
    for (char &c : converted)
        if (c == '\\') c = '/';
    return converted;
}

// Takes the error as an argument, so a caller can save errno before cleaning up. The code is both
// set as the last error and returned.
DWORD hostSetErrorFromErrno(int error) {
    DWORD code;
    switch (error) {
        case ENOENT:
            code = ERROR_FILE_NOT_FOUND;
            break;
        case ENOTDIR:
            code = ERROR_PATH_NOT_FOUND;
            break;
        case EACCES:
        case EPERM:
            code = ERROR_ACCESS_DENIED;
            break;
        case EROFS:
            code = ERROR_WRITE_PROTECT;
            break;
        // A symbolic link met with O_NOFOLLOW, a directory, a FIFO with no reader, a socket
        // or a device: not a file.
        case ELOOP:
        case EISDIR:
        case ENXIO:
        case ENODEV:
            code = ERROR_BAD_FILE_TYPE;
            break;
        case EBADF:
            code = ERROR_INVALID_HANDLE;
            break;
        case ENOMEM:
            code = ERROR_NOT_ENOUGH_MEMORY;
            break;
        case EMFILE:
        case ENFILE:
            code = ERROR_TOO_MANY_OPEN_FILES;
            break;
        case EEXIST:
            code = ERROR_ALREADY_EXISTS;
            break;
        case EINVAL:
            code = ERROR_INVALID_PARAMETER;
            break;
        case ENOSPC:
        case EDQUOT:
            code = ERROR_DISK_FULL;
            break;
        case EFBIG:
            code = ERROR_FILE_TOO_LARGE;
            break;
        case EIO:
            code = ERROR_WRITE_FAULT;
            break;
        case ENAMETOOLONG:
            code = ERROR_FILENAME_EXCED_RANGE;
            break;
        default:
            // Errors not listed still count as failures. Zero lands here too, so call this only
            // after a call has failed.
            code = ERROR_ACCESS_DENIED;
            break;
    }
    SetLastError(code);
    return code;
}
