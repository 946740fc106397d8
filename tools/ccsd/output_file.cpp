/*
 * Writes bytes through C stdio and reports failures as text; a failed write to standard output
 * shows only at the flush, through the stream's error flag.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shown_names.h"

namespace ccsd {

namespace {

std::string writeFailure(const std::string &path, int error) {
    // An errno left at 0 is told as EIO, so no message names success as its reason.
    return "cannot write " + shownOutput(path) + ": " + std::strerror(error != 0 ? error : EIO);
}

}  // namespace

void writeStandardOutput(const std::string &bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool flushStandardOutput(std::string *error) {
    errno = 0;
    // An earlier failed write may leave only the error flag, even when this flush succeeds.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    *error = writeFailure("-", errno);
    return false;
}

bool writeOutputFile(const std::string &path, const std::string &bytes, std::string *error) {
    if (isStandardStream(path)) {
        writeStandardOutput(bytes);
        return flushStandardOutput(error);
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = writeFailure(path, errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which can overwrite errno.
    const int writeError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    *error = writeFailure(path, written ? errno : writeError);
    return false;
}

}  // namespace ccsd
