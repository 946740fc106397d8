// The Windows directory, and the walk that finds a folder files may be made in.
#include "folders.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fault_injection_internal.h"
#include "host_path.h"

namespace {

// As many links as the system follows in one lookup.
constexpr int kMostLinks = 40;

bool isAbsolute(const char *path) {
    return path[0] == '/' || path[0] == '\\';
}

constexpr char kStoreSetting[] = "HUEREG_STORE_DIR";
constexpr char kWindirSetting[] = "WINDIR";
constexpr char kHomeSetting[] = "HOME";

bool isSet(const char *value) {
    return value != nullptr && *value != '\0';
}

// "C:\windows": Wine gives this form of WINDIR to every program it starts, native ones too.
// It names a folder of the Windows side, not one of the host.
bool isWindowsForm(const char *path) {
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && path[2] == '\\';
}

// A setting of the environment: its name, and its value (null when it is not set).
struct Setting {
    const char *name;
    const char *value;
};

Setting settingOf(const char *name) {
    return {name, getenv(name)};
}

// What sets the default Windows directory: XDG_DATA_HOME when it is an absolute path, else
// HOME.
Setting defaultFolderSetting() {
    const Setting data = settingOf("XDG_DATA_HOME");
    return data.value != nullptr && *data.value == '/' ? data : settingOf(kHomeSetting);
}

// What sets the Windows directory, in order: HUEREG_STORE_DIR; WINDIR, unless it is in
// Windows form; then the default folder's setting. The one statement of the order, for the
// directory and for naming its setting.
Setting directorySetting() {
    if (const Setting store = settingOf(kStoreSetting); isSet(store.value)) return store;
    if (const Setting windir = settingOf(kWindirSetting);
        isSet(windir.value) && !isWindowsForm(windir.value))
        return windir;
    return defaultFolderSetting();
}

// Whether the setting names the directory itself rather than the folder it is made in.
bool namesTheDirectory(const Setting &setting) {
    return setting.name == kStoreSetting || setting.name == kWindirSetting;
}

bool usesDefaultFolder() {
    return !namesTheDirectory(directorySetting());
}

// Who may have made a component: root, or the user the call runs as.
bool trustedOwner(uid_t owner, uid_t user) {
    return owner == 0 || owner == user;
}

// A folder on the way: nobody else may rename or replace what it holds.
bool trustedOnTheWay(const struct stat &info, uid_t user) {
    if (!trustedOwner(info.st_uid, user)) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0;
}

// The folder files are made in: others could otherwise make or hold its names first.
bool trustedToWriteIn(const struct stat &info, uid_t user) {
    return trustedOwner(info.st_uid, user) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The components of `path` onto `pending`, the first one last (the walk takes from the back).
void pushComponents(const std::string &path, std::vector<std::string> &pending) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.find_last_of('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) pending.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

std::string joined(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string &folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// One walk from "/" down to a folder: the descriptor reached so far and its path as walked.
class TrustedWalk {
  public:
    TrustedWalk() : user_(geteuid()) {}
    ~TrustedWalk() {
        if (fd_ >= 0) close(fd_);
    }
    TrustedWalk(const TrustedWalk &) = delete;
    TrustedWalk &operator=(const TrustedWalk &) = delete;

    // Walks to `directory` (a host path), making missing folders (the user's alone) when
    // `makeMissing` is set. True with the folder reached; otherwise the last error is set, and
    // for a component that fails the rules untrusted() names it.
    bool walk(const std::string &directory, bool makeMissing) {
        if (directory.empty() || directory[0] != '/') return fail(ERROR_BAD_PATHNAME);
        std::vector<std::string> pending;
        pushComponents(directory, pending);
        if (!enterRoot()) return false;
        int links = 0;
        while (!pending.empty()) {
            const std::string name = std::move(pending.back());
            pending.pop_back();
            if (name == ".") continue;
            int next = openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            // Made, or made by another process in between: either way it is checked as found.
            if (next < 0 && errno == ENOENT && makeMissing &&
                (mkdirat(fd_, name.c_str(), 0700) == 0 || errno == EEXIST))
                next = openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) return failWithErrno(errno);
            struct stat info;
            if (fstat(next, &info) != 0) {
                const int error = errno;
                close(next);
                return failWithErrno(error);
            }
            const std::string here = name == ".." ? parentOf(shown_) : joined(shown_, name);
            if (S_ISLNK(info.st_mode)) {
                const bool followed = follow(next, info, here, ++links, pending);
                close(next);
                if (!followed) return false;
                continue;
            }
            if (!S_ISDIR(info.st_mode)) {
                close(next);
                return fail(ERROR_PATH_NOT_FOUND);
            }
            if (!trustedOnTheWay(info, user_)) {
                close(next);
                return untrustedAt(here);
            }
            close(fd_);
            fd_ = next;
            shown_ = here;
            reached_ = info;
        }
        if (!trustedToWriteIn(reached_, user_)) return untrustedAt(shown_);
        return true;
    }

    // The folder reached, opened for reading where it may be read: a rename in it can then be
    // made durable. The walk no longer holds it.
    int takeFolder() {
        int folder = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            folder = fd_;
        } else {
            close(fd_);
        }
        fd_ = -1;
        return folder;
    }

    const std::string &untrusted() const { return untrusted_; }

  private:
    bool enterRoot() {
        if (fd_ >= 0) close(fd_);
        fd_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        shown_.assign(1, '/');  // not = "/", which g++ 12 takes for an overlapping copy at -O3
        if (fd_ < 0) return failWithErrno(errno);
        if (fstat(fd_, &reached_) != 0) return failWithErrno(errno);
        return trustedOnTheWay(reached_, user_) || untrustedAt("/");
    }

    // A link on the way counts only when root or the user made it: its target's components
    // are walked in its place, from "/" when the target is absolute.
    bool follow(int link, const struct stat &info, const std::string &here, int links,
                std::vector<std::string> &pending) {
        if (!trustedOwner(info.st_uid, user_)) return untrustedAt(here);
        if (links > kMostLinks) return fail(ERROR_PATH_NOT_FOUND);
        char target[PATH_MAX];
        const ssize_t length = readlinkat(link, "", target, sizeof target);
        if (length < 0) return failWithErrno(errno);
        if (static_cast<size_t>(length) >= sizeof target) return fail(ERROR_FILENAME_EXCED_RANGE);
        const std::string to(target, static_cast<size_t>(length));
        pushComponents(to, pending);
        return to[0] != '/' || enterRoot();
    }

    bool untrustedAt(const std::string &component) {
        untrusted_ = component;
        return fail(ERROR_UNTRUSTED_MOUNT_POINT);
    }
    static bool fail(DWORD error) {
        SetLastError(error);
        return false;
    }
    static bool failWithErrno(int error) {
        // A component that is missing, no folder, or a link that leads round in circles.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            return fail(ERROR_PATH_NOT_FOUND);
        hostSetErrorFromErrno(error);
        return false;
    }

    const uid_t user_;
    int fd_ = -1;
    struct stat reached_ {};  // what fd_ is
    std::string shown_;
    std::string untrusted_;
};

// Copies the directory, or gives the room it needs (its zero included) when `buffer` is null
// or too small.
UINT copyDirectory(const char *dir, size_t length, LPSTR buffer, UINT size) {
    if (length >= UINT_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (buffer == nullptr || size <= length) return static_cast<UINT>(length) + 1;
    memcpy(buffer, dir, length + 1);
    return static_cast<UINT>(length);
}

// The folder that holds the file at `path` (a host path) and the file's name.
bool splitFolder(const std::string &path, std::string &dir, std::string &name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return !name.empty();
}

bool isDefaultFolder(const std::string &folder) {
    std::string dir;
    return usesDefaultFolder() && hostDefaultWindowsDirectory(dir) == ERROR_SUCCESS &&
           dir == folder;
}

}  // namespace

HostFolder::~HostFolder() {
    if (fd >= 0) close(fd);
}

DWORD hostDefaultWindowsDirectory(std::string &dir) {
    const Setting setting = defaultFolderSetting();
    if (!isSet(setting.value)) return ERROR_PATH_NOT_FOUND;
    if (!isAbsolute(setting.value)) return ERROR_BAD_PATHNAME;
    dir = std::string(setting.value) +
          (setting.name == kHomeSetting ? "/.local/share/huereg" : "/huereg");
    return ERROR_SUCCESS;
}

extern "C" UINT hostWindowsDirectorySetting(LPSTR buffer, UINT size) {
    const Setting setting = directorySetting();
    if (!isSet(setting.value)) return 0;
    const std::string named = std::string(setting.name) + "=" + setting.value;
    return copyDirectory(named.c_str(), named.size(), buffer, size);
}

bool hostMakeDefaultFolder(const std::string &folder) {
    if (!isDefaultFolder(folder)) return false;
    TrustedWalk walk;
    walk.walk(folder, true);
    return true;
}

int hostOpenTrustedDirectory(const std::string &directory) {
    TrustedWalk walk;
    if (!walk.walk(directory, isDefaultFolder(directory))) return -1;
    return walk.takeFolder();
}

bool hostOpenTrustedFolder(LPCSTR path, HostFolder &folder) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string whole = hostPath(path);
    if (whole[0] != '/') {  // relative to the working folder, which is walked like the rest
        char working[PATH_MAX];
        if (getcwd(working, sizeof working) == nullptr) {
            hostSetErrorFromErrno(errno);
            return false;
        }
        whole = joined(working, whole);
    }
    std::string dir;
    if (!splitFolder(whole, dir, folder.name)) {  // the path names a folder
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    folder.fd = hostOpenTrustedDirectory(dir);
    return folder.fd >= 0;
}

extern "C" UINT hostUntrustedComponent(LPCSTR directory, LPSTR buffer, UINT size) {
    if (directory == nullptr) return 0;
    TrustedWalk walk;
    const DWORD error = GetLastError();
    const bool walked = walk.walk(hostPath(directory), false);
    SetLastError(error);
    if (walked || walk.untrusted().empty()) return 0;
    return copyDirectory(walk.untrusted().c_str(), walk.untrusted().size(), buffer, size);
}

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    if (hostFileCallFails(HOST_CALL_GET_WINDOWS_DIRECTORY)) return 0;
    // A setting that names the directory is copied as it is: every reading asks for it.
    if (const Setting setting = directorySetting(); namesTheDirectory(setting)) {
        if (!isAbsolute(setting.value)) {
            SetLastError(ERROR_BAD_PATHNAME);
            return 0;
        }
        return copyDirectory(setting.value, strlen(setting.value), buffer, size);
    }
    std::string dir;
    if (const DWORD error = hostDefaultWindowsDirectory(dir); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return copyDirectory(dir.c_str(), dir.size(), buffer, size);
}
