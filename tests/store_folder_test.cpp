// The host store folder as outside input: objects another program put at the store's names,
// folders others can write or nobody can, and a relative WINDIR. Nothing there may make an
// update or a reading follow a link, touch another file, hang, or report a success it did
// not have.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "huereg.h"
#include "store/store_paths.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::fileContents;
using huereg_test::storePath;
using huereg_test::storeRecord;
using huereg_test::StoreTest;

// What an update and then a reading gave, in a child process that must end in time.
struct Outcome {
    int32_t update = 0;
    DWORD updateCause = 0;
    int32_t read = 0;
    DWORD readCause = 0;
    bool ended = false;  // false: the child hung (or crashed) and was killed
};

// Runs an update of the example record and a reading in a child process, killed when it
// takes longer than two seconds; `before` runs in the child first.
template <typename Before>
Outcome updateAndRead(Before before) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        alarm(2);
        before();
        Outcome got;
        got.update = storeRecord(huereg_test::crypticXyzRecord());
        got.updateCause = GetLastError();
        got.read = CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        got.readCause = GetLastError();
        got.ended = true;
        _exit(write(ends[1], &got, sizeof got) == sizeof got ? 0 : 3);
    }
    close(ends[1]);
    Outcome got;
    if (read(ends[0], &got, sizeof got) != sizeof got) got = Outcome{};
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return got;
}
Outcome updateAndRead() {
    return updateAndRead([] {});
}

constexpr char kVictimText[] = "another user's file\n";

enum class Object { Symlink, Fifo, Directory, Socket };

void makeObject(Object object, const std::string &path, const std::string &victim) {
    std::filesystem::remove_all(path);
    switch (object) {
    case Object::Symlink: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
    case Object::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Object::Directory: ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
    case Object::Socket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        close(fd);
        break;
    }
    }
}

TEST_F(StoreTest, ObjectsAtTheStoreNamesAreNeverFollowedNorWaitedOn) {
    huereg_test::ScratchDir outside;
    const std::string victim = outside.nativeFile("victim");
    struct Case {
        const char *name;
        Object object;
        int32_t update;  // what an update gives with the object in place
    };
    const Case cases[] = {
        {kTemporaryStoreName, Object::Symlink, CSD_ERR_FAIL},
        {kTemporaryStoreName, Object::Fifo, CSD_ERR_FAIL},
        {kTemporaryStoreName, Object::Directory, CSD_ERR_FAIL},
        {kTemporaryStoreName, Object::Socket, CSD_ERR_FAIL},
        {kUpdateLockName, Object::Symlink, CSD_ERR_FAIL},
        {kUpdateLockName, Object::Fifo, CSD_ERR_FAIL},
        {kUpdateLockName, Object::Directory, CSD_ERR_FAIL},
        // The current name is the update's to replace: a link or a FIFO there is replaced
        // (never followed), a directory is not.
        {kCurrentStoreName, Object::Symlink, CSD_OK},
        {kCurrentStoreName, Object::Fifo, CSD_OK},
        {kCurrentStoreName, Object::Directory, CSD_ERR_FAIL},
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.name + 1) + " as object " + std::to_string(int(c.object));
        huereg_test::writeFile(victim, kVictimText);
        for (const char *name : {kCurrentStoreName, kUpdateLockName, kTemporaryStoreName})
            std::filesystem::remove_all(windows.nativeFile(name + 1));
        const bool atCurrent = std::strcmp(c.name, kCurrentStoreName) == 0;
        if (!atCurrent) {
            ASSERT_EQ(storeRecord(huereg_test::crypticXyzRecord(), "old", "old"), CSD_OK);
        }
        const std::string before = fileContents(storePath(kCurrentStoreName));
        makeObject(c.object, windows.nativeFile(c.name + 1), victim);

        if (atCurrent) {
            SetLastError(0);
            EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO) << what;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE)) << what;
        }
        const Outcome got = updateAndRead();
        ASSERT_TRUE(got.ended) << what << ": hung";
        EXPECT_EQ(got.update, c.update) << what;
        if (c.update != CSD_OK) {
            EXPECT_EQ(got.updateCause, static_cast<DWORD>(ERROR_BAD_FILE_TYPE)) << what;
            if (!atCurrent) {
                EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), before) << what;
            }
        }
        if (!atCurrent) {
            EXPECT_EQ(got.read, CSD_OK) << what;
        }
        EXPECT_EQ(fileContents(victim), kVictimText) << what << ": the victim was touched";
    }
}

TEST_F(StoreTest, AFolderOthersCanWriteIsReadButNotUpdated) {
    ASSERT_EQ(storeRecord(huereg_test::crypticXyzRecord(), "old", "old"), CSD_OK);
    const std::string before = fileContents(storePath(kCurrentStoreName));
    for (const mode_t mode : {0777, 01777, 0770}) {
        ASSERT_EQ(chmod(windows.path().c_str(), mode), 0);
        EXPECT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_ERR_FAIL) << std::oct << mode;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNTRUSTED_MOUNT_POINT)) << std::oct << mode;
        EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), before);
        EXPECT_FALSE(std::filesystem::exists(windows.nativeFile(kTemporaryStoreName + 1)));
        EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    }
    ASSERT_EQ(chmod(windows.path().c_str(), 0700), 0);
}

TEST_F(StoreTest, ARelativeWindowsDirectoryIsRefused) {
    huereg_test::ScratchDir working;
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    setenv("WINDIR", "ab", 1);
    EXPECT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_FAIL);
    EXPECT_TRUE(std::filesystem::is_empty(working.path())) << "something was written in the working folder";
    std::filesystem::current_path(was);
}

// Only those who may update can open the lock: a reader of the folder could otherwise hold
// a shared lock on it and make every update wait and fail.
TEST_F(StoreTest, TheUpdateLockIsTheOwnersAlone) {
    ASSERT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_OK);
    struct stat info;
    ASSERT_EQ(stat(windows.nativeFile(kUpdateLockName + 1).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A folder the updating user cannot write fails at once: only a lock held by another
// update is worth waiting for.
TEST_F(StoreTest, AFolderThatCannotBeWrittenFailsAtOnce) {
    ASSERT_EQ(storeRecord(huereg_test::crypticXyzRecord(), "old", "old"), CSD_OK);
    const std::string before = fileContents(storePath(kCurrentStoreName));
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (!root) {
        ASSERT_EQ(chmod(windows.path().c_str(), 0555), 0);
    }
    const auto start = std::chrono::steady_clock::now();
    const Outcome got = updateAndRead([&] {
        // Root writes everywhere: the update runs as another user, in a folder that user
        // may read but not write.
        if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(5);
    });
    const auto took = std::chrono::steady_clock::now() - start;
    if (!root) chmod(windows.path().c_str(), 0700);
    ASSERT_TRUE(got.ended);
    EXPECT_EQ(got.update, CSD_ERR_FAIL);
    EXPECT_TRUE(got.updateCause == ERROR_ACCESS_DENIED || got.updateCause == ERROR_WRITE_PROTECT)
        << got.updateCause;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), before);
}

}  // namespace
#endif  // _WIN32
