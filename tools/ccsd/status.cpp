#include "status.h"

#include <cstdio>

#include "huereg.h"
#include "store/store_paths.h"

namespace ccsd {

namespace {

// The store folder as the library finds it; empty when it cannot be had.
std::string storeFolder() {
    char folder[kStorePathBufferSize];
    const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? folder : "";
}

// The current store file's path as the library builds it, with the system's separators.
std::string currentStoreFile() {
    char path[kStorePathBufferSize];
    if (buildStorePath(path, kCurrentStoreName) != CSD_OK) return "";
    std::string shown = path;
#ifndef _WIN32
    for (char &c : shown)
        if (c == '\\') c = '/';  // the host layer's separator too
#endif
    return shown;
}

}  // namespace

const char *resultName(int32_t code) {
    switch (code) {
        case CSD_OK: return "CSD_OK";
        case CSD_EXPONENTS: return "CSD_EXPONENTS";
        case CSD_DEFAULTED: return "CSD_DEFAULTED";
        case CSD_ERR_FAIL: return "CSD_ERR_FAIL";
        case CSD_ERR_NOMEM: return "CSD_ERR_NOMEM";
        case CSD_ERR_KIND: return "CSD_ERR_KIND";
        case CSD_ERR_IO: return "CSD_ERR_IO";
        case CSD_ERR_HANDLE: return "CSD_ERR_HANDLE";
        case CSD_ERR_NOTRGB: return "CSD_ERR_NOTRGB";
        case CSD_ERR_ALLOC: return "CSD_ERR_ALLOC";
        case CSD_ERR_VALUE: return "CSD_ERR_VALUE";
        default: return "unknown result";
    }
}

int libraryFailure(const std::string &cause, int32_t code) {
    std::fprintf(stderr, "ccsd: %s (%s, %d)\n", cause.c_str(), resultName(code), static_cast<int>(code));
    return kExitLibraryFailure;
}

int callFailure(LibraryCall call, int32_t code, DWORD lastError, const std::string &file) {
    CallPlaces places;
    places.storeFolder = storeFolder();
    places.file = call == LibraryCall::ReadCurrent ? currentStoreFile() : file;
    return libraryFailure(failureCause(call, code, lastError, places), code);
}

int usageError(const std::string &message, const char *command) {
    std::fprintf(stderr, "ccsd: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'ccsd %s%s--help'.\n", command != nullptr ? command : "",
                 command != nullptr ? " " : "");
    return kExitUsage;
}

}  // namespace ccsd
