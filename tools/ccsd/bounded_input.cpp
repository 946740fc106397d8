#include "bounded_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shown_names.h"

namespace ccsd {

namespace {

// Pipes and devices are read in pieces of this size, so that memory follows what arrives.
constexpr size_t kPiece = 64 * 1024;

bool isFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string openFailure(const std::string &path, int error) {
    const std::string quoted = shownInput(path);
    // Windows opens no folder as a file: it says only that access is denied.
    if (isFolder(path)) return quoted + " is a directory";
    if (error == ENOENT || error == ENOTDIR) return quoted + " does not exist";
    if (error == EACCES || error == EPERM) return "no permission to read " + quoted;
    return quoted + " cannot be opened: " + std::strerror(error);
}

std::string sizeText(size_t bytes) {
    constexpr size_t kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                             : std::to_string(bytes) + " bytes";
}

// Reads until the end of the input or until `refusedFrom` bytes are in, whichever is first.
// 0, or the error of a failed read.
int readUpTo(std::FILE *file, size_t refusedFrom, std::string *bytes) {
    while (bytes->size() < refusedFrom) {
        const size_t had = bytes->size();
        const size_t room = std::min(kPiece, refusedFrom - had);
        bytes->resize(had + room);
        const size_t got = std::fread(bytes->data() + had, 1, room, file);
        const int error = errno;
        bytes->resize(had + got);
        if (got < room) return std::ferror(file) != 0 ? (error != 0 ? error : EIO) : 0;
    }
    return 0;
}

// The bytes left in a regular file from its position on; the whole size when the position
// cannot be had.
unsigned long long bytesLeft(std::FILE *file, const struct stat &info) {
    const long position = std::ftell(file);
    const auto size = static_cast<unsigned long long>(info.st_size);
    return position > 0 && static_cast<unsigned long long>(position) <= size
               ? size - static_cast<unsigned long long>(position)
               : size;
}

}  // namespace

std::optional<std::string> readBoundedInput(const std::string &path, size_t refusedFrom,
                                            const char *kind, std::string *error) {
    const bool standardInput = isStandardStream(path);
    std::FILE *file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = openFailure(path, errno);
        return std::nullopt;
    }
    const std::string quoted = shownInput(path);
    const std::string tooLarge =
        quoted + " is too large for " + kind + " (" + sizeText(refusedFrom) + " or more)";
    std::string bytes, failure;
    struct stat info;
    const bool known = fstat(fileno(file), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
        failure = quoted + " is a directory";
    } else if (known && S_ISREG(info.st_mode) && bytesLeft(file, info) >= refusedFrom) {
        failure = tooLarge;  // refused unread
    } else {
        if (known && S_ISREG(info.st_mode))
            bytes.reserve(static_cast<size_t>(bytesLeft(file, info)) + 1);
        errno = 0;
        if (const int readError = readUpTo(file, refusedFrom, &bytes); readError != 0)
            failure = quoted + " cannot be read: " + std::strerror(readError);
        else if (bytes.size() >= refusedFrom)
            failure = tooLarge;
    }
    if (!standardInput) std::fclose(file);
    if (!failure.empty()) {
        *error = failure;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace ccsd
