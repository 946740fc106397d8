#include "status.h"

#include <cstdio>
#include <cstdlib>

#include "huereg.h"
#include "shown_names.h"
#include "store/store_paths.h"

namespace ccsd {

namespace {

// The host layer's separator too: paths are shown as the system writes them.
std::string shownPath(std::string path) {
#ifndef _WIN32
    for (char &c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

// The store folder as the library finds it; empty when it cannot be had.
std::string storeFolder() {
    std::string folder(kStorePathBufferSize, '\0');
    UINT length = GetWindowsDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {  // the room it needs, longer than any store path takes
        folder.assign(length, '\0');
        length = GetWindowsDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    }
    if (length == 0 || length >= folder.size()) return "";
    folder.resize(length);
    return folder;
}

// The path of a store file as the library builds it; empty when it cannot be built.
std::string storeFile(const char *name) {
    char path[kStorePathBufferSize];
    return buildStorePath(path, name) == CSD_OK ? shownPath(path) : "";
}

// What sets the store folder where none can be had: on the host, the first environment
// variable the host layer takes it from.
std::string folderSetting() {
#ifndef _WIN32
    for (const char *name : {"WINDIR", "XDG_DATA_HOME", "HOME"}) {
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        if (std::string(name) == "XDG_DATA_HOME" && *value != '/') continue;  // not taken
        return std::string(name) + "=" + value;
    }
#endif
    return "";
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

#ifndef _WIN32
// The component of the store folder's path that keeps updates out; empty when none does.
std::string untrustedComponent(const std::string &folder) {
    const UINT room = hostUntrustedComponent(folder.c_str(), nullptr, 0);
    if (room == 0) return "";
    std::string component(room, '\0');
    const UINT length = hostUntrustedComponent(folder.c_str(), component.data(), room);
    component.resize(length < room ? length : 0);
    return component;
}
#endif

int callFailure(LibraryCall call, int32_t code, DWORD lastError, const std::string &file, FormatFault fault) {
    CallPlaces places;
    const std::string folder = storeFolder();
    places.storeFolder = shownPath(folder);
#ifndef _WIN32  // only the host walks the path
    if (call == LibraryCall::Update && lastError == ERROR_UNTRUSTED_MOUNT_POINT) {
        places.untrusted = untrustedComponent(folder);
        // The folder itself is named as the folder.
        if (places.untrusted == places.storeFolder) places.untrusted.clear();
    }
#endif
    places.file = call == LibraryCall::ReadFile ? file : storeFile(kCurrentStoreName);
    places.lock = storeFile(kUpdateLockName);
    if (places.storeFolder.empty()) places.setting = folderSetting();
    if (call == LibraryCall::Update) places.source = file;
    return libraryFailure(failureCause(call, code, lastError, places, fault), code);
}

std::string descriptorSource(const char *file) {
    if (file != nullptr) return "the descriptor of " + shownInput(file);
    const std::string current = storeFile(kCurrentStoreName);
    return current.empty() ? "the current descriptor" : "the descriptor of the store file " + current;
}

int usageError(const std::string &message, const char *command) {
    std::fprintf(stderr, "ccsd: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'ccsd %s%s--help'.\n", command != nullptr ? command : "",
                 command != nullptr ? " " : "");
    return kExitUsage;
}

std::optional<int> refuseRepeats(const ParsedOptions &options, const char *command) {
    if (const char *name = firstRepeatedOption(options))
        return usageError(std::string("--") + name + " is given twice", command);
    return std::nullopt;
}

int iccUnsupported() {
    std::fputs("ccsd: ICC profiles are not supported in this build\n", stderr);
    return kExitUsage;
}

}  // namespace ccsd
