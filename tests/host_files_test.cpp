// The host file calls against what another user can leave in a folder: symbolic links,
// FIFOs, sockets, directories, files of others, and folders that others can write. Every
// call that could block runs in a child process that an alarm ends, so a hang fails the
// test instead of stopping the suite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/fault_injection.h"
#include "platform/win32api.h"
#include "support/test_support.h"

namespace {

using huereg_test::fileContents;
using huereg_test::ScratchDir;
using huereg_test::writeFile;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr unsigned kGuardSeconds = 5;

bool runningAsRoot() {
    return geteuid() == 0;
}

// What a file call gave: whether it opened something (closed again at once), and the last
// error after it.
struct Outcome {
    bool opened;
    DWORD error;
};

// Outcomes that no call gives.
constexpr DWORD kChildSetupFailed = 0xFFFFFFFF;  // the child could not become the user
constexpr DWORD kChildSkipped = 0xFFFFFFFE;      // the child could not set up what it needs
constexpr DWORD kRecordDisagrees = 0xFFFFFFFD;   // OpenFile's record holds another error

Outcome fromHfile(HFILE file) {
    const Outcome outcome{file != HFILE_ERROR, GetLastError()};
    if (outcome.opened) _lclose(file);
    return outcome;
}

Outcome fromHandle(HANDLE handle) {
    const Outcome outcome{handle != INVALID_HANDLE_VALUE, GetLastError()};
    if (outcome.opened) CloseHandle(handle);
    return outcome;
}

// Runs `call` in a child process, as `user` when one is given (the test then runs as root),
// and ends it after kGuardSeconds. The call's outcome, or nothing when it did not finish.
std::optional<Outcome> runGuarded(const std::function<Outcome()> &call,
                                  std::optional<uid_t> user = std::nullopt) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        alarm(kGuardSeconds);
        Outcome outcome{false, kChildSetupFailed};
        if (!user || (setgroups(0, nullptr) == 0 && setgid(*user) == 0 && setuid(*user) == 0))
            outcome = call();
        const ssize_t written = write(out[1], &outcome, sizeof outcome);
        _exit(written == sizeof outcome ? 0 : 1);
    }
    close(out[1]);
    Outcome outcome{};
    const ssize_t got = child > 0 ? read(out[0], &outcome, sizeof outcome) : -1;
    close(out[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (got != sizeof outcome) return std::nullopt;
    return outcome;
}

struct Opener {
    const char *what;
    std::function<Outcome(const std::string &path)> open;
};

HANDLE createFile(const std::string &path, DWORD disposition, DWORD share = 0) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

Outcome openFileWith(const std::string &path, UINT style) {
    OFSTRUCT info;
    const HFILE file = OpenFile(path.c_str(), &info, style);
    const Outcome outcome{file != HFILE_ERROR, GetLastError()};
    if (outcome.opened && !(style & OF_EXIST)) _lclose(file);
    if (!outcome.opened && info.nErrCode != outcome.error) return {false, kRecordDisagrees};
    return outcome;
}

// Every call that opens or makes a file at a name.
const std::vector<Opener> &openers() {
    static const std::vector<Opener> all = {
        {"_lcreat", [](const std::string &p) { return fromHfile(_lcreat(p.c_str(), 0)); }},
        {"_lopen to read",
         [](const std::string &p) { return fromHfile(_lopen(p.c_str(), OF_READ)); }},
        {"_lopen to write",
         [](const std::string &p) { return fromHfile(_lopen(p.c_str(), OF_WRITE)); }},
        {"OpenFile to read", [](const std::string &p) { return openFileWith(p, OF_READ); }},
        {"OpenFile OF_CREATE",
         [](const std::string &p) { return openFileWith(p, OF_CREATE | OF_READWRITE); }},
        {"OpenFile OF_CREATE exclusive",
         [](const std::string &p) {
             return openFileWith(p, OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
         }},
        {"CreateFileA OPEN_EXISTING",
         [](const std::string &p) { return fromHandle(createFile(p, OPEN_EXISTING)); }},
        {"CreateFileA OPEN_ALWAYS",
         [](const std::string &p) { return fromHandle(createFile(p, OPEN_ALWAYS)); }},
        {"CreateFileA CREATE_ALWAYS",
         [](const std::string &p) {
             return fromHandle(createFile(p, CREATE_ALWAYS, FILE_SHARE_READ));
         }},
    };
    return all;
}

// The openers that make a new file in place of an existing one.
bool replaces(const Opener &opener) {
    const std::string what = opener.what;
    return what == "_lcreat" || what.starts_with("OpenFile OF_CREATE") ||
           what == "CreateFileA CREATE_ALWAYS";
}

struct stat statOf(const std::string &path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

bool exists(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A folder for the hostile object and another one, elsewhere, for the file it points at.
class HostileName : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(victim(), "precious");
        chmod(victim().c_str(), 0640);
    }
    std::string target() const { return folder.path() + "/CCSDlock"; }
    std::string victim() const { return elsewhere.path() + "/victim"; }
    std::string absent() const { return elsewhere.path() + "/absent"; }

    ScratchDir folder;
    ScratchDir elsewhere;
};

struct Hostile {
    const char *what;
    std::function<bool()> make;
};

bool makeSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

TEST_F(HostileName, EveryOpenerRefusesWhatIsNotARegularFileAtOnceAndTouchesNothing) {
    const Hostile objects[] = {
        {"a symbolic link to another file",
         [this] { return symlink(victim().c_str(), target().c_str()) == 0; }},
        {"a symbolic link to a missing file",
         [this] { return symlink(absent().c_str(), target().c_str()) == 0; }},
        {"a FIFO", [this] { return mkfifo(target().c_str(), 0666) == 0; }},
        {"a directory", [this] { return mkdir(target().c_str(), 0700) == 0; }},
        {"a UNIX socket", [this] { return makeSocket(target()); }},
    };
    const struct stat victimBefore = statOf(victim());
    for (const Hostile &object : objects) {
        for (const Opener &opener : openers()) {
            SCOPED_TRACE(std::string(opener.what) + " on " + object.what);
            ASSERT_TRUE(object.make());
            const struct stat before = statOf(target());
            const auto outcome = runGuarded([&] { return opener.open(target()); });
            ASSERT_TRUE(outcome.has_value()) << "the call did not return";
            EXPECT_FALSE(outcome->opened);
            EXPECT_EQ(outcome->error, ERROR_BAD_FILE_TYPE);
            const struct stat after = statOf(target());
            EXPECT_EQ(after.st_ino, before.st_ino) << "the object is left where it was";
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(fileContents(victim()), "precious");
            EXPECT_EQ(statOf(victim()).st_mode, victimBefore.st_mode);
            EXPECT_FALSE(exists(absent())) << "nothing was made through the link";
            std::filesystem::remove_all(target());
        }
    }
}

// A reading shared with everyone opens what is at the name without a look at its type, and
// learns it from its first read: nothing that is not a regular file gives bytes or makes it
// wait, and a link is not followed.
TEST_F(HostileName, ASharedReadingTakesNothingButARegularFileAndNeverWaits) {
    const Hostile objects[] = {
        {"a symbolic link to another file",
         [this] { return symlink(victim().c_str(), target().c_str()) == 0; }},
        {"a FIFO", [this] { return mkfifo(target().c_str(), 0666) == 0; }},
        {"a directory", [this] { return mkdir(target().c_str(), 0700) == 0; }},
        {"a UNIX socket", [this] { return makeSocket(target()); }},
    };
    for (const Hostile &object : objects) {
        SCOPED_TRACE(object.what);
        ASSERT_TRUE(object.make());
        const auto outcome = runGuarded([&] {
            const HANDLE file = CreateFileA(target().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return Outcome{false, GetLastError()};
            char bytes[16];
            const HFILE read = static_cast<HFILE>(reinterpret_cast<intptr_t>(file));
            const UINT got = _lread(read, bytes, sizeof bytes);
            const Outcome outcome{got != static_cast<UINT>(HFILE_ERROR), GetLastError()};
            CloseHandle(file);
            return outcome;
        });
        ASSERT_TRUE(outcome.has_value()) << "the call did not return";
        EXPECT_FALSE(outcome->opened) << "nothing was read";
        EXPECT_NE(outcome->error, static_cast<DWORD>(ERROR_SUCCESS));
        if (std::string(object.what) != "a symbolic link to another file") {
            EXPECT_EQ(outcome->error, static_cast<DWORD>(ERROR_BAD_FILE_TYPE));
        }
        EXPECT_EQ(fileContents(victim()), "precious");
        std::filesystem::remove_all(target());
    }
    // A regular file reads whole in one call, and an empty one as nothing, without failing.
    writeFile(target(), "");
    const HANDLE empty = CreateFileA(target().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    char bytes[16];
    EXPECT_EQ(_lread(static_cast<HFILE>(reinterpret_cast<intptr_t>(empty)), bytes, sizeof bytes), 0u);
    CloseHandle(empty);
}

// A file that has the name already, and another name for that file: the replacing calls
// give a new empty file and leave the old one, and so every file it is linked to, whole.
TEST_F(HostileName, ReplacingCallsMakeANewFileAndLeaveTheOldOneWhole) {
    for (const Opener &opener : openers()) {
        if (!replaces(opener)) continue;
        SCOPED_TRACE(opener.what);
        ASSERT_EQ(link(victim().c_str(), target().c_str()), 0);
        const auto outcome = runGuarded([&] { return opener.open(target()); });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->opened);
        EXPECT_EQ(fileContents(target()), "");
        EXPECT_NE(statOf(target()).st_ino, statOf(victim()).st_ino);
        EXPECT_EQ(fileContents(victim()), "precious");
        EXPECT_EQ(statOf(victim()).st_mode & 07777, 0640u);
        unlink(target().c_str());
    }
}

TEST_F(HostileName, ReplacingCallsLeaveAnotherUsersFileAlone) {
    if (!runningAsRoot()) GTEST_SKIP() << "a file of another user can only be made as root";
    for (const Opener &opener : openers()) {
        if (!replaces(opener)) continue;
        SCOPED_TRACE(opener.what);
        writeFile(target(), "theirs");
        ASSERT_EQ(chown(target().c_str(), kOtherUser, kOtherUser), 0);
        const auto outcome = runGuarded([&] { return opener.open(target()); });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->opened);
        EXPECT_EQ(outcome->error, ERROR_ACCESS_DENIED);
        EXPECT_EQ(fileContents(target()), "theirs");
        EXPECT_EQ(statOf(target()).st_uid, kOtherUser);
        unlink(target().c_str());
    }
}

// The folders that creating calls refuse: others may write them, or another user owns them.
class UntrustedFolder : public ::testing::Test {
  protected:
    std::string file(const char *name) const { return folder.path() + "/" + name; }
    ScratchDir folder;
    ScratchDir trusted;
};

TEST_F(UntrustedFolder, RefusesEveryCreatingCallButLetsRegularFilesBeRead) {
    struct Setting {
        const char *what;
        mode_t mode;
        bool otherOwner;
    };
    const Setting settings[] = {
        {"writable by all", 0777, false},
        {"writable by all, sticky", 01777, false},
        {"writable by the group", 0770, false},
        {"owned by another user", 0755, true},
    };
    const std::vector<Opener> movers = {
        {"MoveFileA",
         [this](const std::string &p) {
             writeFile(trusted.path() + "/new", "new");
             return Outcome{MoveFileA((trusted.path() + "/new").c_str(), p.c_str()) != FALSE,
                            GetLastError()};
         }},
        {"MoveFileExA replacing",
         [this](const std::string &p) {
             writeFile(trusted.path() + "/new", "new");
             return Outcome{
                 MoveFileExA((trusted.path() + "/new").c_str(), p.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE,
                 GetLastError()};
         }},
        {"CreateFileA CREATE_NEW",
         [](const std::string &p) { return fromHandle(createFile(p, CREATE_NEW)); }},
        // Out of it: whoever may change the folder could put their file in the place of the
        // one to move.
        {"MoveFileExA out of it",
         [this](const std::string &p) {
             return Outcome{MoveFileExA(p.c_str(), (trusted.path() + "/moved").c_str(),
                                        MOVEFILE_REPLACE_EXISTING) != FALSE,
                            GetLastError()};
         }},
    };
    for (const Setting &setting : settings) {
        if (setting.otherOwner && !runningAsRoot()) continue;  // needs chown
        writeFile(file("CColorSD"), "current");
        ASSERT_EQ(chmod(folder.path().c_str(), setting.mode), 0);
        if (setting.otherOwner) {
            ASSERT_EQ(chown(folder.path().c_str(), kOtherUser, kOtherUser), 0);
        }
        std::vector<Opener> creating = movers;
        for (const Opener &opener : openers())
            if (replaces(opener) || std::string(opener.what) == "CreateFileA OPEN_ALWAYS")
                creating.push_back(opener);
        for (const Opener &opener : creating) {
            for (const char *name : {"CColorSD", "tempCCSD"}) {
                SCOPED_TRACE(std::string(opener.what) + " to " + name + " in a folder " +
                             setting.what);
                const Outcome outcome = opener.open(file(name));
                EXPECT_FALSE(outcome.opened);
                EXPECT_EQ(outcome.error, ERROR_UNTRUSTED_MOUNT_POINT);
                EXPECT_EQ(fileContents(file("CColorSD")), "current");
                EXPECT_FALSE(exists(file("tempCCSD")));
            }
        }
        SCOPED_TRACE(std::string("reading from a folder ") + setting.what);
        HFILE read = _lopen(file("CColorSD").c_str(), OF_READ);
        ASSERT_NE(read, HFILE_ERROR);
        char text[16] = {};
        EXPECT_EQ(_lread(read, text, sizeof text), 7u);
        EXPECT_STREQ(text, "current");
        _lclose(read);
        EXPECT_TRUE(fromHandle(CreateFileA(file("CColorSD").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
                        .opened);
        ASSERT_EQ(chown(folder.path().c_str(), geteuid(), getegid()), 0);
    }
}

TEST(ReadOnlyFolder, RefusesCreationAtOnceAndNotAsASharingViolation) {
    ScratchDir scratch;
    const std::string folder = scratch.path() + "/store";
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    std::optional<uid_t> user;
    if (runningAsRoot()) {  // permission bits do not stop root: a plain user tries instead
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        user = kOtherUser;
    }
    for (const Opener &opener : openers()) {
        if (!replaces(opener) && std::string(opener.what) != "CreateFileA OPEN_ALWAYS") continue;
        SCOPED_TRACE(opener.what);
        const auto outcome = runGuarded([&] { return opener.open(folder + "/tempCCSD"); }, user);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->opened);
        EXPECT_EQ(outcome->error, ERROR_ACCESS_DENIED);
    }
}

// A file system mounted read-only, in a mount namespace of a child of its own.
TEST(ReadOnlyFolder, OnAReadOnlyFileSystemTellsSo) {
    ScratchDir scratch;
    const std::string mountPoint = scratch.path() + "/mounted";
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
    const auto outcome = runGuarded([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("huereg-test", mountPoint.c_str(), "tmpfs", MS_RDONLY, "mode=0700") != 0)
            return Outcome{false, kChildSkipped};
        return fromHfile(_lcreat((mountPoint + "/tempCCSD").c_str(), 0));
    });
    ASSERT_TRUE(outcome.has_value());
    if (outcome->error == kChildSkipped) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_FALSE(outcome->opened);
    EXPECT_EQ(outcome->error, ERROR_WRITE_PROTECT);
}

class ExclusiveFile : public ::testing::Test {
  protected:
    std::string lock() const { return dir.path() + "/CCSDlock"; }
    mode_t modeOf(const std::string &path) const { return statOf(path).st_mode & 07777; }
    ScratchDir dir;
};

// A file it makes is its owner's alone; one it finds keeps its mode, since by the time of a
// change it may be another file of the user's under that name.
TEST_F(ExclusiveFile, MakesFilesTheOwnersAloneAndChangesNoOtherFile) {
    const mode_t mask = umask(022);
    HANDLE fresh = createFile(lock(), OPEN_ALWAYS);
    ASSERT_NE(fresh, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "made, not found";
    EXPECT_EQ(modeOf(lock()), 0600u);
    EXPECT_TRUE(CloseHandle(fresh));

    const std::string older = dir.path() + "/older";
    writeFile(older, "kept");
    chmod(older.c_str(), 0644);
    HANDLE found = createFile(older, OPEN_ALWAYS);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(modeOf(older), 0644u) << "the mode of a file this call did not make";
    EXPECT_TRUE(CloseHandle(found));
    EXPECT_EQ(fileContents(older), "kept") << "OPEN_ALWAYS never empties a file";

    const std::string shared = dir.path() + "/shared";
    writeFile(shared, "");
    chmod(shared.c_str(), 0644);
    EXPECT_TRUE(fromHandle(createFile(shared, OPEN_EXISTING, FILE_SHARE_READ)).opened);
    EXPECT_EQ(modeOf(shared), 0644u) << "a shared open changes nothing";
    umask(mask);
}

// Processes that take the lock over and over, each in its own way: while one holds it,
// none of the others does, however the name is made and replaced in between.
TEST_F(ExclusiveFile, OneHolderAtATimeAcrossProcesses) {
    constexpr int kProcesses = 4;
    constexpr int kTurns = 50;  // that each process takes
    const std::string inside = dir.path() + "/inside";
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            alarm(20);
            for (int turns = 0; turns < kTurns;) {
                HANDLE handle = INVALID_HANDLE_VALUE;
                HFILE file = HFILE_ERROR;
                OFSTRUCT info;
                if (p % 2 == 0)
                    handle = createFile(lock(), OPEN_ALWAYS);
                else
                    file = OpenFile(lock().c_str(), &info,
                                    OF_CREATE | OF_READWRITE | OF_SHARE_EXCLUSIVE);
                if (handle == INVALID_HANDLE_VALUE && file == HFILE_ERROR) {
                    if (GetLastError() != ERROR_SHARING_VIOLATION) _exit(3);
                    usleep(50);
                    continue;
                }
                // Only the holder may be inside: a second one finds the marker there.
                const int marker = open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (marker < 0) _exit(2);
                close(marker);
                usleep(200);
                unlink(inside.c_str());
                ++turns;
                if (handle != INVALID_HANDLE_VALUE)
                    CloseHandle(handle);
                else
                    _lclose(file);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "2: two holders at once; 3: another error";
    }
}

// A child forked while another thread holds an exclusive file has no share of that hold: it
// waits for the parent's holder like anyone else, and takes the file once the holder lets go.
// A child that kept a copy would hold the file for as long as it lives.
TEST_F(ExclusiveFile, AForkedChildHasNoShareOfAnotherThreadsHold) {
    int held[2], released[2], tried[2], letGo[2];
    for (int *ends : {held, released, tried, letGo}) ASSERT_EQ(pipe(ends), 0);
    std::thread holder([&] {
        const HANDLE handle = createFile(lock(), OPEN_ALWAYS);
        char byte = handle != INVALID_HANDLE_VALUE ? 'h' : 'x';
        ASSERT_EQ(write(held[1], &byte, 1), 1);
        ASSERT_EQ(read(released[0], &byte, 1), 1);  // the parent's word to let go
        CloseHandle(handle);
    });
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'h');
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        HANDLE handle = createFile(lock(), OPEN_ALWAYS);
        // While the parent's thread holds the file, the child waits like anyone else.
        const char first = handle != INVALID_HANDLE_VALUE              ? 's'
                           : GetLastError() == ERROR_SHARING_VIOLATION ? 'w'
                                                                       : 'e';
        char word;
        if (write(tried[1], &first, 1) != 1 || read(letGo[0], &word, 1) != 1) _exit(4);
        handle = createFile(lock(), OPEN_ALWAYS);
        _exit(handle != INVALID_HANDLE_VALUE ? 0 : 1);
    }
    char first = 0;
    ASSERT_EQ(read(tried[0], &first, 1), 1);
    EXPECT_EQ(first, 'w') << "s: the child shared the holder's hold; e: another error";
    byte = 'r';
    ASSERT_EQ(write(released[1], &byte, 1), 1);
    holder.join();
    ASSERT_EQ(write(letGo[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child still held a copy of the holder's file";
    for (int *ends : {held, released, tried, letGo}) {
        close(ends[0]);
        close(ends[1]);
    }
}

TEST(HostFileHandles, RefusalsTellTheirCause) {
    ScratchDir dir;
    const std::string path = dir.path() + "/file";
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(intptr_t{1} << 40)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    hostResetFaults();
    hostFailCall(HOST_CALL_CREATE_FILE, 1, 0);
    EXPECT_EQ(createFile(path, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(hostCallCount(HOST_CALL_CREATE_FILE), 1);
    hostResetFaults();

    EXPECT_EQ(_lcreat((dir.path() + "/missing/file").c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(_lcreat((dir.path() + "/" + std::string(300, 'n')).c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(createFile(path, 5 /* TRUNCATE_EXISTING: not offered */), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
