// Registered window messages and broadcast between processes of one user.
//
// The names live in a file of the session directory, one per line; a name's number is
// 0xC000 plus its line index, so every process of the user agrees. The file is locked
// while it is read and extended. A broadcast is one datagram to every listener socket of
// the session directory, sent without waiting: a full or dead listener does not hold up
// the sender.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "fault_injection_internal.h"
#include "host_path.h"
#include "session_dir.h"
#include "win32_posix.h"

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;
constexpr size_t kMaxNameLength = 255;
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr uint32_t kDatagramMagic = 0x48524D31;  // "HRM1"

struct Datagram {
    uint32_t magic;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

bool validName(LPCSTR name) {
    if (name == nullptr || *name == '\0') return false;
    size_t length = 0;
    for (const char *c = name; *c != '\0'; ++c, ++length)
        if (*c == '\n' || *c == '\r' || length >= kMaxNameLength) return false;
    return true;
}

// The number of `name` in the registry file at `path`, adding the name when it is new.
UINT registerName(const std::string &path, LPCSTR name) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        hostSetErrorFromErrno(errno);
        return 0;
    }
    UINT number = 0;
    if (flock(fd, LOCK_EX) == 0) {
        std::string contents;
        char chunk[4096];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0) contents.append(chunk, got);
        UINT index = 0;
        size_t start = 0;
        while (start < contents.size()) {
            size_t end = contents.find('\n', start);
            if (end == std::string::npos) break;  // a torn last line is not a name
            const std::string line = contents.substr(start, end - start);
            if (strcasecmp(line.c_str(), name) == 0) {
                number = kFirstRegistered + index;
                break;
            }
            ++index;
            start = end + 1;
        }
        if (number == 0 && kFirstRegistered + index <= kLastRegistered) {
            std::string line = std::string(name) + "\n";
            // A torn line from a crashed writer is cut off before the new name goes in.
            if (ftruncate(fd, static_cast<off_t>(start)) == 0 &&
                pwrite(fd, line.data(), line.size(), static_cast<off_t>(start)) ==
                    static_cast<ssize_t>(line.size())) {
                number = kFirstRegistered + index;
            } else {
                hostSetErrorFromErrno(errno);
            }
        } else if (number == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        flock(fd, LOCK_UN);
    } else {
        hostSetErrorFromErrno(errno);
    }
    close(fd);
    return number;
}

std::string listenerDirectory() {
    const std::string session = hostSessionDirectory();
    if (session.empty()) return {};
    std::string dir = session + "/listeners";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return dir;
}

bool fillAddress(const std::string &path, sockaddr_un &address) {
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

struct HostListener {
    int fd;
    std::string path;
};

std::string hostSessionDirectory() {
    std::string dir;
    if (const char *chosen = getenv("HUEREG_SESSION_DIR"); chosen != nullptr && *chosen != '\0') {
        dir = chosen;
    } else if (const char *runtime = getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        dir = std::string(runtime) + "/huereg";
    } else {
        dir = "/tmp/huereg-" + std::to_string(getuid());
    }
    mkdir(dir.c_str(), 0700);
    // Anyone who could write here could inject messages or numbers: accept only a private
    // directory that this user owns.
    struct stat info;
    if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return {};
    }
    return dir;
}

extern "C" UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    if (hostCallFails(HOST_CALL_REGISTER_WINDOW_MESSAGE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!validName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string session = hostSessionDirectory();
    if (session.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return registerName(session + "/messages", name);
}

extern "C" BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hostCallFails(HOST_CALL_POST_MESSAGE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window != HWND_BROADCAST) {  // the host has no windows of its own
        SetLastError(kErrorInvalidWindowHandle);
        return FALSE;
    }
    const std::string dir = listenerDirectory();
    if (dir.empty()) return TRUE;  // nobody can be listening
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr) return TRUE;
    const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) {
        closedir(listing);
        hostSetErrorFromErrno(errno);
        return FALSE;
    }
    const Datagram datagram{kDatagramMagic, message, static_cast<uint64_t>(wParam),
                            static_cast<int64_t>(lParam)};
    while (const dirent *entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = dir + "/" + entry->d_name;
        sockaddr_un address;
        if (!fillAddress(path, address)) continue;
        const ssize_t sent = sendto(sender, &datagram, sizeof datagram, MSG_DONTWAIT,
                                    reinterpret_cast<const sockaddr *>(&address), sizeof address);
        // Nobody bound there any more: the listener's process ended without closing it.
        if (sent < 0 && errno == ECONNREFUSED) unlink(path.c_str());
    }
    close(sender);
    closedir(listing);
    return TRUE;
}

extern "C" HostListener *hostListenerOpen(void) {
    static std::atomic<unsigned> serial{0};
    const std::string dir = listenerDirectory();
    if (dir.empty()) return nullptr;
    const std::string path =
        dir + "/" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
    sockaddr_un address;
    if (!fillAddress(path, address)) return nullptr;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    unlink(path.c_str());  // a socket left by an ended process of the same number
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    return new HostListener{fd, path};
}

extern "C" int hostListenerReceive(HostListener *listener, int timeoutMs, HostMessage *out) {
    if (listener == nullptr || out == nullptr) return -1;
    for (;;) {
        pollfd waiting{listener->fd, POLLIN, 0};
        const int ready = poll(&waiting, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready;
        Datagram datagram;
        const ssize_t got = recv(listener->fd, &datagram, sizeof datagram, 0);
        if (got < 0) return errno == EINTR ? 0 : -1;
        if (got != sizeof datagram || datagram.magic != kDatagramMagic) continue;  // not ours
        out->message = datagram.message;
        out->wParam = static_cast<WPARAM>(datagram.wParam);
        out->lParam = static_cast<LPARAM>(datagram.lParam);
        return 1;
    }
}

extern "C" void hostListenerClose(HostListener *listener) {
    if (listener == nullptr) return;
    close(listener->fd);
    unlink(listener->path.c_str());
    delete listener;
}
