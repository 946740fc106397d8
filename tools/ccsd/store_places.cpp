#include "store_places.h"

#include "huereg.h"
#include "store/store_paths.h"

namespace ccsd {

namespace {

// A text that a call copies as GetWindowsDirectoryA copies: into a buffer of `room`, giving
// its length, or the room it needs (its zero included) when the buffer is too small; empty
// when the call gives 0.
template <typename Copy>
std::string copiedText(Copy copy, UINT room) {
    std::string text(room, '\0');
    UINT length = copy(text.data(), static_cast<UINT>(text.size()));
    if (length >= text.size()) {
        text.assign(length, '\0');
        length = copy(text.data(), static_cast<UINT>(text.size()));
    }
    if (length == 0 || length >= text.size()) return "";
    text.resize(length);
    return text;
}

}  // namespace

std::string storeFolder(DWORD *lastError) {
    // The room of any store path: a longer folder is had all the same, for messages.
    const std::string folder = copiedText(GetWindowsDirectoryA, kStorePathBufferSize);
    if (folder.empty() && lastError != nullptr) *lastError = GetLastError();
    return folder;
}

std::string shownPath(std::string path) {
#ifndef _WIN32
    for (char &c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

std::string storeFile(const char *name) {
    char path[kStorePathBufferSize];
    return buildStorePath(path, name) == CSD_OK ? shownPath(path) : "";
}

#ifndef _WIN32
std::string untrustedComponent(const std::string &folder) {
    const auto copy = [&folder](LPSTR buffer, UINT size) {
        return hostUntrustedComponent(folder.c_str(), buffer, size);
    };
    return copiedText(copy, kStorePathBufferSize);
}
#endif

std::string storeFolderSetting() {
#ifdef _WIN32
    return "";
#else
    return copiedText(hostWindowsDirectorySetting, 64);
#endif
}

}  // namespace ccsd
