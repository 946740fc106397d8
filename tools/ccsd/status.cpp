/*
 * Turns failures into one-line messages on standard error and into exit statuses, so that a
 * command can report and return in one statement. Failing library calls go through callFailure,
 * which gathers the paths and settings the message may need, lets failureCause word it and prints
 * through libraryFailure. Other helpers only compose text or answer for bad usage and unsupported
 * builds.
 */
#include "status.h"

#include <cstdio>

#include "huereg.h"
#include "shown_names.h"
#include "store/store_paths.h"
#include "store_places.h"

namespace ccsd {

const char *resultName(int32_t code) {
    switch (code) {
        case CSD_OK:
            return "CSD_OK";
        case CSD_EXPONENTS:
            return "CSD_EXPONENTS";
        case CSD_DEFAULTED:
            return "CSD_DEFAULTED";
        case CSD_ERR_FAIL:
            return "CSD_ERR_FAIL";
        case CSD_ERR_NOMEM:
            return "CSD_ERR_NOMEM";
        case CSD_ERR_KIND:
            return "CSD_ERR_KIND";
        case CSD_ERR_IO:
            return "CSD_ERR_IO";
        case CSD_ERR_HANDLE:
            return "CSD_ERR_HANDLE";
        case CSD_ERR_NOTRGB:
            return "CSD_ERR_NOTRGB";
        case CSD_ERR_ALLOC:
            return "CSD_ERR_ALLOC";
        case CSD_ERR_VALUE:
            return "CSD_ERR_VALUE";
        default:
            return "unknown result";
    }
}

int libraryFailure(const std::string &cause, int32_t code) {
    std::fprintf(stderr, "ccsd: %s (%s, %d)\n", cause.c_str(), resultName(code),
                 static_cast<int>(code));
    return kExitLibraryFailure;
}

// `lastError` is a parameter because the lookups below make system calls of their own, which can
// overwrite the thread's last error before it is used.
int callFailure(LibraryCall call, int32_t code, DWORD lastError, const std::string &file,
                FormatFault fault) {
    CallPlaces places;
    const std::string folder = storeFolder();
    places.storeFolder = shownPath(folder);
#ifndef _WIN32  // only the host walks the path
    // The path is walked only for an update that failed with this very error; otherwise
    // `untrusted` stays empty.
    if (call == LibraryCall::Update && lastError == ERROR_UNTRUSTED_MOUNT_POINT) {
        places.untrusted = untrustedComponent(folder);
        // The folder itself is named as the folder.
        if (places.untrusted == places.storeFolder) places.untrusted.clear();
    }
#endif
    // `file` has two roles: for ReadFile it is the file that failed, while for Update it is where
    // the descriptor came from, and the failing place is the store file.
    places.file = call == LibraryCall::ReadFile ? file : storeFile(kCurrentStoreName);
    places.lock = storeFile(kUpdateLockName);
    // An empty folder means none could be had, so the setting that should name one is looked up
    // for the message.
    if (places.storeFolder.empty()) places.setting = storeFolderSetting();
    if (call == LibraryCall::Update) places.source = file;
    return libraryFailure(failureCause(call, code, lastError, places, fault), code);
}

std::string storeFolderCause(DWORD lastError) {
    CallPlaces places;
    places.setting = storeFolderSetting();
    // The code and the call only select the wording; nothing is printed, and the caller gets the
    // text.
    return failureCause(LibraryCall::ReadCurrent, CSD_ERR_FAIL, lastError, places);
}

std::string descriptorSource(const char *file) {
    if (file != nullptr) return "the descriptor of " + shownInput(file);
    const std::string current = storeFile(kCurrentStoreName);
    return current.empty() ? "the current descriptor"
                           : "the descriptor of the store file " + current;
}

int usageError(const std::string &message, const char *command) {
    std::fprintf(stderr, "ccsd: %s\n", message.c_str());
    // The command brings its own space: "set" gives "Try 'ccsd set --help'.", and null gives "Try
    // 'ccsd --help'."
    std::fprintf(stderr, "Try 'ccsd %s%s--help'.\n", command != nullptr ? command : "",
                 command != nullptr ? " " : "");
    return kExitUsage;
}

int iccUnsupported() {
    std::fputs("ccsd: ICC profiles are not supported in this build\n", stderr);
    return kExitUsage;
}

int x11Unsupported() {
    std::fputs("ccsd: X11 display profiles are not supported in this build\n", stderr);
    return kExitUsage;
}

int x11Failure(const std::string &cause) {
    std::fprintf(stderr, "ccsd: %s\n", cause.c_str());
    return kExitLibraryFailure;
}

}  // namespace ccsd
