// The host store folder's whole path as outside input: an update trusts a path only when
// nobody but root and the user can change any component of it, and then works through the
// folder it checked. Another user who may rename a component, or who owns a link on the way,
// gets nothing of theirs installed and nothing outside the store folder touched.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "huereg.h"
#include "store/store_paths.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::crypticXyzRecord;
using huereg_test::fileContents;
using huereg_test::kExampleFile;
using huereg_test::ScratchDir;
using huereg_test::storeRecord;
using huereg_test::StoreTest;
using huereg_test::writeFile;

constexpr uid_t kOtherUser = 65534;
constexpr char kTheirText[] = "the other user's file\n";

bool runningAsRoot() { return geteuid() == 0; }

struct stat statOf(const std::string &path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// The update of the example record with the store folder at `windir`, and the component
// that ccsd would name for a refusal.
struct Attempt {
    int32_t result;
    DWORD cause;
    std::string component;
};

Attempt updateIn(const std::string &windir) {
    setenv("WINDIR", windir.c_str(), 1);
    Attempt got{storeRecord(crypticXyzRecord()), GetLastError(), ""};
    char component[4096];
    if (hostUntrustedComponent(windir.c_str(), component, sizeof component) > 0) got.component = component;
    unsetenv("WINDIR");
    return got;
}

// Folders made under a scratch folder, each with its owner and mode.
class PathLayout {
public:
    PathLayout() { chmod(scratch.path().c_str(), 0755); }  // others may search it, as /srv
    std::string at(const std::string &relative) const { return scratch.path() + "/" + relative; }
    void folder(const std::string &relative, mode_t mode, uid_t owner = geteuid()) {
        const std::string path = at(relative);
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
    void link(const std::string &relative, const std::string &target, uid_t owner = geteuid()) {
        const std::string path = at(relative);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
        ASSERT_EQ(lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
    }

private:
    ScratchDir scratch;
};

// Each layout: the store folder's path, and either where the update lands or the component
// that keeps it out.
TEST(TrustedStorePath, EveryComponentMustBeRootsOrTheUsersAndWrittenByNoOneElse) {
    struct Case {
        const char *what;
        bool needsRoot;  // owners other than the user can be given only by root
        std::function<void(PathLayout &)> make;
        const char *windir;
        const char *landsIn;    // null: refused
        const char *component;  // for a refusal
    };
    const Case cases[] = {
        {"a folder on the way that others may write", false,
         [](PathLayout &p) { p.folder("open", 0777); p.folder("open/store", 0700); },
         "open/store", nullptr, "open"},
        {"a folder on the way that its group may write", false,
         [](PathLayout &p) { p.folder("group", 0770); p.folder("group/store", 0700); },
         "group/store", nullptr, "group"},
        {"a sticky folder on the way that is not root's", false,
         [](PathLayout &p) { p.folder("sticky", 01777, runningAsRoot() ? kOtherUser : geteuid());
                             p.folder("sticky/store", 0700); },
         "sticky/store", nullptr, "sticky"},
        {"a folder on the way of another user", true,
         [](PathLayout &p) { p.folder("theirs", 0755, kOtherUser); p.folder("theirs/store", 0700); },
         "theirs/store", nullptr, "theirs"},
        {"another user's link on the way", true,
         [](PathLayout &p) { p.folder("real", 0700); p.folder("real/store", 0700);
                             p.link("way", "real", kOtherUser); },
         "way/store", nullptr, "way"},
        {"another user's link as the store folder", true,
         [](PathLayout &p) { p.folder("real", 0700); p.link("colorstore", "real", kOtherUser); },
         "colorstore", nullptr, "colorstore"},
        {"the user's own links, relative and climbing back", false,
         [](PathLayout &p) { p.folder("a", 0700); p.folder("real", 0700); p.folder("real/store", 0700);
                             p.link("a/up", "../real"); p.link("way", "a/up"); },
         "way/store", "real/store", nullptr},
        {"root's sticky folder on the way, as /tmp", true,
         [](PathLayout &p) { p.folder("tmp", 01777); p.folder("tmp/store", 0700); },
         "tmp/store", "tmp/store", nullptr},
        {"a trailing separator", false,
         [](PathLayout &p) { p.folder("store", 0700); },
         "store/", "store", nullptr},
    };
    for (const Case &c : cases) {
        if (c.needsRoot && !runningAsRoot()) continue;
        PathLayout layout;
        c.make(layout);
        const Attempt got = updateIn(layout.at(c.windir));
        if (c.landsIn != nullptr) {
            EXPECT_EQ(got.result, CSD_OK) << c.what << ": cause " << got.cause;
            EXPECT_EQ(fileContents(layout.at(c.landsIn) + "/CColorSD"), kExampleFile) << c.what;
            EXPECT_EQ(got.component, "") << c.what;
        } else {
            EXPECT_EQ(got.result, CSD_ERR_FAIL) << c.what;
            EXPECT_EQ(got.cause, static_cast<DWORD>(ERROR_UNTRUSTED_MOUNT_POINT)) << c.what;
            EXPECT_EQ(got.component, layout.at(c.component)) << c.what;
        }
    }
}

// A process of another user that keeps changing its part of the path until the value goes
// (or the test program ends).
class OtherUser {
public:
    explicit OtherUser(const std::function<void()> &change) : pid_(fork()) {
        if (pid_ != 0) return;
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(5);
        // Set after the change of user, which clears it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() == 1) _exit(6);
        for (;;) change();
    }
    ~OtherUser() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

private:
    const pid_t pid_;
};

// The other user's decoy folder, with files of theirs under every store name.
void makeDecoy(PathLayout &layout) {
    layout.folder("decoy", 0755, kOtherUser);
    for (const char *name : {"CColorSD", "tempCCSD", "CCSDlock"}) {
        const std::string file = layout.at("decoy/") + name;
        writeFile(file, kTheirText);
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    }
}

void expectDecoyUntouched(PathLayout &layout, const char *what) {
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(layout.at("decoy"))) {
        ++entries;
        EXPECT_EQ(fileContents(entry.path().string()), kTheirText) << what << ": " << entry.path();
        EXPECT_EQ(statOf(entry.path().string()).st_uid, kOtherUser) << what << ": " << entry.path();
    }
    EXPECT_EQ(entries, 3u) << what << ": a file was made or taken in the decoy folder";
}

// Root updates while another user swaps links and folders in the path as fast as they can.
// Where they can change the path, every update is refused and nothing of theirs becomes the
// current descriptor; where they cannot (root's sticky folder), every update succeeds.
TEST(TrustedStorePath, AnotherUserSwappingThePathNeverGetsAFileInstalled) {
    if (!runningAsRoot()) GTEST_SKIP() << "another user can only be played by root";
    struct Case {
        const char *what;
        std::function<void(PathLayout &)> make;
        std::function<void(const PathLayout &)> change;  // run over and over as the other user
        const char *windir;
        const char *store;  // where root's own store folder is
        bool updates;
    };
    const Case cases[] = {
        {"a folder on the way that the other user owns",
         [](PathLayout &p) { p.folder("theirs", 0755, kOtherUser); p.folder("theirs/store", 0700, 0); },
         [](const PathLayout &p) {
             const std::string store = p.at("theirs/store"), aside = p.at("theirs/aside");
             rename(store.c_str(), aside.c_str());
             symlink(p.at("decoy").c_str(), store.c_str());
             unlink(store.c_str());
             rename(aside.c_str(), store.c_str());
         },
         "theirs/store", "theirs/store", false},
        {"the other user's link in a sticky folder, as /tmp/colorstore",
         [](PathLayout &p) { p.folder("tmp", 01777, 0); p.folder("rootstore", 0700, 0);
                             p.link("tmp/colorstore", p.at("rootstore"), kOtherUser); },
         [](const PathLayout &p) {
             const std::string link = p.at("tmp/colorstore"), next = p.at("tmp/next");
             symlink(p.at("decoy").c_str(), next.c_str());
             rename(next.c_str(), link.c_str());
             symlink(p.at("rootstore").c_str(), next.c_str());
             rename(next.c_str(), link.c_str());
         },
         "tmp/colorstore", "rootstore", false},
        {"root's sticky folder, where the other user can only add names of their own",
         [](PathLayout &p) { p.folder("tmp", 01777, 0); p.folder("tmp/store", 0700, 0); },
         [](const PathLayout &p) {
             const std::string store = p.at("tmp/store"), theirs = p.at("tmp/theirs");
             rename(store.c_str(), theirs.c_str());  // refused: not theirs to move
             symlink(p.at("decoy").c_str(), theirs.c_str());
             unlink(theirs.c_str());
         },
         "tmp/store", "tmp/store", true},
    };
    constexpr int kUpdates = 300;
    for (const Case &c : cases) {
        PathLayout layout;
        makeDecoy(layout);
        c.make(layout);
        // Root's store folder is looked at through a descriptor: its path is the other
        // user's to change.
        const int store = open(layout.at(c.store).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(store, 0);
        int stored = 0;
        {
            const OtherUser other([&] { c.change(layout); });
            for (int i = 0; i < kUpdates; ++i) {
                if (updateIn(layout.at(c.windir)).result == CSD_OK) ++stored;
                const int current = openat(store, "CColorSD", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (current < 0) continue;
                struct stat info;
                char bytes[sizeof kExampleFile] = {};
                const bool owned = fstat(current, &info) == 0 && info.st_uid == 0;
                const ssize_t got = pread(current, bytes, sizeof bytes - 1, 0);
                close(current);
                ASSERT_TRUE(owned) << c.what << ": update " << i;
                ASSERT_EQ(std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0), kExampleFile)
                    << c.what << ": update " << i;
            }
        }
        close(store);
        EXPECT_EQ(stored, c.updates ? kUpdates : 0) << c.what;
        expectDecoyUntouched(layout, c.what);
    }
}

// A lock file that others could open is replaced by a new one of the user's alone, and the
// file that had the name keeps its mode and bytes: by the time of a change it could be any
// file of the user's, through a hard link that someone removed in between.
TEST_F(StoreTest, ALockFileOthersCouldOpenIsReplacedNeverChanged) {
    const std::string lock = windows.nativeFile("CCSDlock");
    const std::string other = windows.nativeFile("other");
    for (const bool linked : {false, true}) {
        std::filesystem::remove(lock);
        writeFile(other, "kept\n");
        ASSERT_EQ(chmod(other.c_str(), linked ? 0600 : 0644), 0);
        ASSERT_EQ(link(other.c_str(), lock.c_str()), 0);
        if (!linked) {
            ASSERT_EQ(unlink(other.c_str()), 0);
        }
        const int held = open(lock.c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        struct stat before;
        ASSERT_EQ(fstat(held, &before), 0);

        ASSERT_EQ(storeRecord(crypticXyzRecord()), CSD_OK) << "cause " << GetLastError();
        struct stat after;
        ASSERT_EQ(fstat(held, &after), 0);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << "linked " << linked;
        char bytes[16] = {};
        EXPECT_EQ(pread(held, bytes, sizeof bytes - 1, 0), 5);
        EXPECT_STREQ(bytes, "kept\n");
        close(held);
        const struct stat now = statOf(lock);
        EXPECT_NE(now.st_ino, before.st_ino) << "linked " << linked << ": the old lock file is still the lock";
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_nlink, 1u);
    }
}

}  // namespace
#endif  // _WIN32
