// The Win32 promises the library relies on. The same cases run against the real API under
// Wine and against the host layer, so the host layer is held to what Windows does.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32api.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/fault_injection.h"
#endif

namespace {

using huereg_test::fileContents;
using huereg_test::lockCount;
using huereg_test::ScratchDir;
using huereg_test::writeFile;

class GlobalMemory : public huereg_test::BlockCheckedTest {};

TEST_F(GlobalMemory, CountsLocksAndKeepsTheSizeAsked) {
    // The size asked must come back exactly, not rounded up.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 1000u);
    EXPECT_EQ(lockCount(block), 0u);

    void *first = GlobalLock(block);
    // A second lock does not move the block: it gives the same address and raises the count, so
    // that two unlocks are then needed.
    void *second = GlobalLock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, static_cast<void *>(block)) << "a movable handle is not the address";
    EXPECT_EQ(lockCount(block), 2u);

    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    // GlobalUnlock gives FALSE both when it releases the last lock and when it fails, and the last
    // error tells the two apart. The odd value set beforehand shows that the call itself writes
    // ERROR_SUCCESS.
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(block)) << "the last unlock";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(lockCount(block), 0u);
    EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
    // GlobalFree gives null when it succeeds and the handle when it fails.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// The count stops at GMEM_LOCKCOUNT; the unlocks then count down from there, and one more
// than that is the unlock of an unlocked block.
TEST_F(GlobalMemory, SaturatesTheLockCountAndRefusesAnUnlockTooMany) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    // GMEM_LOCKCOUNT is 255, so this takes 300 locks. The 45 beyond the limit still give an
    // address but leave no trace in the count.
    for (unsigned i = 0; i < GMEM_LOCKCOUNT + 45; ++i) ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(lockCount(block), static_cast<unsigned>(GMEM_LOCKCOUNT));
    // Starting at 1 makes 254 unlocks, which bring the count from 255 down to 1. The last one is
    // checked apart because it gives FALSE.
    for (unsigned i = 1; i < GMEM_LOCKCOUNT; ++i) ASSERT_TRUE(GlobalUnlock(block)) << "unlock " << i;
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(block)) << "the last counted lock";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The last error is still ERROR_SUCCESS from the unlock before, so ERROR_NOT_LOCKED must come
    // from this call.
    EXPECT_FALSE(GlobalUnlock(block)) << "one unlock too many";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(lockCount(block), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Threads that lock and unlock one block at once lose no count, also where it saturates.
TEST_F(GlobalMemory, CountsLocksFromManyThreadsAtOnce) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> failedUnlocks{0};
    // Runs one copy of the work in each of 8 threads and joins them all before it returns. The
    // counts read afterwards are therefore final, and the references the work captures stay valid
    // while it runs.
    auto together = [&](auto work) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work);
        for (std::thread &thread : threads) thread.join();
    };
    together([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (GlobalLock(block) == nullptr) return;
            // FALSE with ERROR_SUCCESS is no failure: this thread happened to release the last
            // lock. The last error belongs to the thread, so the others cannot change it between
            // the two calls. At most 8 locks are held at once, far below the limit of 255.
            if (!GlobalUnlock(block) && GetLastError() != ERROR_SUCCESS) ++failedUnlocks;
        }
    });
    EXPECT_EQ(failedUnlocks.load(), 0);
    EXPECT_EQ(lockCount(block), 0u) << "every lock was unlocked";

    // Far more locks than the count holds, taken at once: it stands at the limit, and
    // exactly that many unlocks release it.
    together([&] {
        // The threads take 8 * 255 = 2040 locks and release none. A count that was read and
        // written back in two steps could pass the limit or wrap round here.
        for (unsigned i = 0; i < GMEM_LOCKCOUNT; ++i) GlobalLock(block);
    });
    EXPECT_EQ(lockCount(block), static_cast<unsigned>(GMEM_LOCKCOUNT));
    for (unsigned i = 1; i < GMEM_LOCKCOUNT; ++i) ASSERT_TRUE(GlobalUnlock(block)) << "unlock " << i;
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(lockCount(block), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(GlobalMemory, ZeroesOnRequestOnly) {
    // GHND is GMEM_MOVEABLE together with GMEM_ZEROINIT. A block asked for without the second flag
    // has no promised contents, so the test does not look at one.
    HGLOBAL zeroed = GlobalAlloc(GHND, 64);
    ASSERT_NE(zeroed, nullptr);
    const auto *bytes = static_cast<const unsigned char *>(GlobalLock(zeroed));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    GlobalUnlock(zeroed);
    GlobalFree(zeroed);
}

TEST_F(GlobalMemory, RefusesNullAndFreedHandles) {
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    // Null is also what a successful free returns, so freeing a null handle looks like success.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
#ifndef _WIN32
    // Windows may hand a freed handle to the next block; the host layer never does, and
    // refuses it from then on.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    GlobalFree(block);
    // Allocated straight after the free, when the old handle would be the likeliest to be given
    // out again.
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(next, block);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalFree(block), block) << "a failed free gives the handle back";
    // A number that was no handle at all must give null as well, so a handle has to be looked up
    // before it is followed to any memory.
    EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(uintptr_t{0x12345678})), nullptr);
    GlobalFree(next);
#endif
}

#ifndef _WIN32
TEST_F(GlobalMemory, InjectedFailureGivesNoBlock) {
    // Clears the call counts too, so that the 2 below means the second allocation from here on and
    // not one counted since the program began.
    hostResetFaults();
    hostFailCall(HOST_CALL_GLOBAL_ALLOC, 2, 0);
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // The third allocation has already run by now, so a call that succeeds must leave the last
    // error of the failed one in place.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_NE(third, nullptr);
    // The refused call is counted like the other two.
    EXPECT_EQ(hostCallCount(HOST_CALL_GLOBAL_ALLOC), 3);
    // The faults are shared by the whole process, so one left standing could fail an allocation in
    // a later test.
    hostResetFaults();
    GlobalFree(first);
    GlobalFree(third);
}
#endif

class Files : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each gets a directory of its own and the
    // file names used in one cannot meet those of another.
    ScratchDir dir;
};

TEST_F(Files, CreateTruncatesAndHandleCallsMoveThePosition) {
    const std::string path = dir.file("data");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "hello, world", 12), 12u);
    EXPECT_EQ(_lclose(file), 0);

    file = _lcreat(path.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    // The second text is shorter on purpose: without truncation the file would read "abclo,
    // world".
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(fileContents(path), "abc") << "_lcreat empties an existing file";

    file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    // A seek returns the new position, so a seek to the end gives the size of the file, here 3.
    EXPECT_EQ(_llseek(file, 0, FILE_END), 3);
    EXPECT_EQ(_llseek(file, 1, FILE_BEGIN), 1);
    // Zeroed and larger than what is read, so that the two bytes read are followed by a zero and
    // can be compared as a string.
    char buffer[8] = {};
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 2u) << "a short read at the end";
    EXPECT_STREQ(buffer, "bc");
    // At the end of the file a read gives 0 bytes, which is not the error value HFILE_ERROR.
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 0u);
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(Files, OpenFailsForAMissingFile) {
    EXPECT_EQ(_lopen(dir.file("missing").c_str(), OF_READ), HFILE_ERROR);
    OFSTRUCT info;
    EXPECT_EQ(OpenFile(dir.file("missing").c_str(), &info, OF_DELETE), HFILE_ERROR);
    // OpenFile leaves the cause in the structure the caller passes, so that is where it is looked
    // for, not in GetLastError.
    EXPECT_EQ(info.nErrCode, ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, OpenFileDeletes) {
    const std::string path = dir.file("doomed");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    // Closed before the delete, because Windows does not delete a file held open without delete
    // sharing.
    _lclose(file);
    OFSTRUCT info;
    EXPECT_NE(OpenFile(path.c_str(), &info, OF_DELETE), HFILE_ERROR);
    EXPECT_EQ(fileContents(path), "<missing>");
}

TEST_F(Files, MoveRefusesAnExistingTargetUnlessAskedToReplace) {
    const std::string from = dir.file("from");
    const std::string to = dir.file("to");
    // Both texts have three letters, which is the length written below.
    for (const auto &[path, text] : {std::pair{from, "new"}, std::pair{to, "old"}}) {
        HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        _lwrite(file, text, 3);
        _lclose(file);
    }
    // A refused move must leave both files as they were, so both contents are checked after it.
    EXPECT_FALSE(MoveFileA(from.c_str(), to.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(fileContents(to), "old");
    EXPECT_EQ(fileContents(from), "new");

    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(fileContents(to), "new");
    EXPECT_EQ(fileContents(from), "<missing>");

    // The move before has freed the name "from", so the call that does not replace anything
    // succeeds here.
    EXPECT_TRUE(MoveFileA(to.c_str(), from.c_str())) << "to a free name";
    EXPECT_EQ(fileContents(from), "new");
}

TEST_F(Files, FlushTakesTheFilesHandle) {
    HFILE file = _lcreat(dir.file("flushed").c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lwrite(file, "x", 1);
    // An HFILE is an int that holds the number of a file handle. It is widened to pointer size
    // first, so that the cast to HANDLE does not change the value. The file has to be open still.
    EXPECT_TRUE(FlushFileBuffers(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file))));
    _lclose(file);
}

// The update lock: share mode 0 keeps every other exclusive opener out until the close, and
// opening it again never empties it.
TEST_F(Files, AnExclusiveOpenKeepsOtherExclusiveOpenersOutUntilItsClose) {
    const std::string path = dir.file("CCSDlock");
    auto openLock = [&path] {
        // OPEN_ALWAYS makes the file when it is missing and otherwise opens it with its contents.
        // Success in both cases looks alike, and the last error tells which it was: ERROR_SUCCESS
        // for made, ERROR_ALREADY_EXISTS for found.
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE first = openLock();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "made, not found";
    // This opener is in the same process as the first. A lock held per process would let it in, so
    // the exclusion has to go by the open handle.
    HANDLE second = openLock();
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CloseHandle(first));

    // Written while no exclusive handle is open, as the write would otherwise be refused too.
    writeFile(path, "kept");
    HANDLE again = openLock();
    ASSERT_NE(again, INVALID_HANDLE_VALUE) << "free once closed";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(fileContents(path), "kept");

    // No handle is open now, so the refusal comes from the file's existence alone. CREATE_NEW
    // reports it as ERROR_FILE_EXISTS, a different code from the one OPEN_ALWAYS sets.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(WindowsDirectory, ReportsTheRoomItNeeds) {
    char path[260];
    // The result has two meanings. When the path fits, it is the length without the final zero;
    // when it does not, it is the room needed with the zero. For C:\WINDOWS that is 10 and 11, so
    // a caller must compare it with the buffer size before using the path.
    const UINT length = GetWindowsDirectoryA(path, sizeof path);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof path);
    EXPECT_EQ(std::strlen(path), length);
    char tiny[2];
    EXPECT_EQ(GetWindowsDirectoryA(tiny, sizeof tiny), length + 1) << "room with the zero";
}

#ifndef _WIN32
// Sets environment variables for one test (null: unset) and puts the old values back.
class EnvironmentFor {
public:
    EnvironmentFor(std::initializer_list<std::pair<const char *, const char *>> values) {
        for (const auto &[name, value] : values) {
            const char *old = getenv(name);
            // The old value is copied before setenv runs, as the text getenv points to may change
            // with it. The name is kept as a bare pointer, so it has to outlive this object;
            // string literals do.
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            if (value != nullptr) setenv(name, value, 1);
            else unsetenv(name);
        }
    }
    ~EnvironmentFor() {
        for (const Saved &s : saved_) {
            if (s.wasSet) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char *name;
        // Tells a variable that was unset from one that was set to an empty string; both have an
        // empty value here.
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Gives an empty string both when the directory is refused and when the path does not fit, since a
// length of 512 or more is the room needed and not a length that can be read.
std::string windowsDirectoryNow() {
    char path[512];
    const UINT length = GetWindowsDirectoryA(path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

TEST(WindowsDirectory, ComesFromWindirOnTheHost) {
    // HUEREG_STORE_DIR is unset because it would be taken before WINDIR.
    EnvironmentFor env({{"HUEREG_STORE_DIR", nullptr}, {"WINDIR", "/some/where"}});
    char path[64];
    EXPECT_EQ(GetWindowsDirectoryA(path, sizeof path), 11u);
    EXPECT_STREQ(path, "/some/where");
}

// A relative setting would name another folder in every working directory.
TEST(WindowsDirectory, RefusesASettingThatIsNotAnAbsolutePath) {
    struct Case {
        const char *what;
        const char *windir;
        const char *home;
    };
    // The rows with a bad WINDIR have a good HOME, so a fallback to the user's folder would show
    // as a path instead of the refusal. "C:WINDOWS" has no separator after the colon and so
    // depends on the current directory of that drive.
    for (const Case &c : {Case{"a relative WINDIR", "ab", "/home/user"},
                          Case{"a drive-relative path", "C:WINDOWS", "/home/user"},
                          Case{"a relative HOME", nullptr, "home/user"}}) {
        EnvironmentFor env({{"HUEREG_STORE_DIR", nullptr}, {"WINDIR", c.windir},
                            {"XDG_DATA_HOME", nullptr}, {"HOME", c.home}});
        char path[64];
        SetLastError(0);
        EXPECT_EQ(GetWindowsDirectoryA(path, sizeof path), 0u) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << c.what;
    }
    EnvironmentFor env({{"HUEREG_STORE_DIR", nullptr}, {"WINDIR", "\\WINDOWS"}});
    EXPECT_EQ(windowsDirectoryNow(), "\\WINDOWS") << "a backslash is a separator";
}

// HUEREG_STORE_DIR comes first, then WINDIR, then the user's data folder; a WINDIR in Windows
// form (Wine gives it to the native programs it starts) names no host folder and is passed
// over, but any other setting that is not an absolute path is refused, not passed over.
TEST(WindowsDirectory, TakesTheSettingsInOrder) {
    struct Case {
        const char *what;
        const char *storeDir;
        const char *windir;
        const char *xdgDataHome;
        const char *directory;  // null: refused with ERROR_BAD_PATHNAME
        const char *setting;    // as hostWindowsDirectorySetting names it
    };
    // A null setting is unset. HOME is /home/user in all rows: the row that passes over WINDIR
    // without an XDG_DATA_HOME ends in /home/user/.local/share/huereg, while with
    // XDG_DATA_HOME=/data the directory is /data/huereg. A drive needs a letter and a backslash to
    // be passed over, so "C:/windows" and "1:\windows" are refused.
    const Case cases[] = {
        {"HUEREG_STORE_DIR wins over WINDIR", "/prefix/drive_c/windows", "/some/where", nullptr,
         "/prefix/drive_c/windows", "HUEREG_STORE_DIR=/prefix/drive_c/windows"},
        {"HUEREG_STORE_DIR wins over a Windows-form WINDIR", "/prefix/drive_c/windows",
         "C:\\windows", "/data", "/prefix/drive_c/windows", "HUEREG_STORE_DIR=/prefix/drive_c/windows"},
        {"a relative HUEREG_STORE_DIR", "store", "/some/where", nullptr, nullptr, "HUEREG_STORE_DIR=store"},
        {"an empty HUEREG_STORE_DIR is not set", "", "/some/where", nullptr, "/some/where",
         "WINDIR=/some/where"},
        {"a Windows-form WINDIR is passed over", nullptr, "C:\\windows", nullptr,
         "/home/user/.local/share/huereg", "HOME=/home/user"},
        {"in any drive's letter", nullptr, "z:\\", "/data", "/data/huereg", "XDG_DATA_HOME=/data"},
        {"a WINDIR with slashes is no Windows form", nullptr, "C:/windows", "/data", nullptr,
         "WINDIR=C:/windows"},
        {"nor is one without a drive letter", nullptr, "1:\\windows", "/data", nullptr,
         "WINDIR=1:\\windows"},
    };
    for (const Case &c : cases) {
        EnvironmentFor env({{"HUEREG_STORE_DIR", c.storeDir}, {"WINDIR", c.windir},
                            {"XDG_DATA_HOME", c.xdgDataHome}, {"HOME", "/home/user"}});
        char path[64];
        SetLastError(0);
        const UINT length = GetWindowsDirectoryA(path, sizeof path);
        if (c.directory != nullptr) {
            EXPECT_EQ(std::string(path, length), c.directory) << c.what;
        } else {
            EXPECT_EQ(length, 0u) << c.what;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << c.what;
        }
        char setting[64];
        // The setting is named for a refused directory too, so that a message can say which
        // variable is at fault. The result is a length, to be compared with the buffer size before
        // the text is used.
        const UINT named = hostWindowsDirectorySetting(setting, sizeof setting);
        EXPECT_EQ(std::string(setting, named < sizeof setting ? named : 0), c.setting) << c.what;
    }
}

// Without WINDIR the directory is a folder of the user's data. Asking for it makes nothing (a
// reading asks every time); creating a file in it makes it, with the folders above it,
// private to the user.
TEST(WindowsDirectory, DefaultsToAFolderOfTheUsersDataMadeWhenAFileIsCreatedThere) {
    ScratchDir scratch;
    // Neither "data" nor "deeper" exists yet, so creating the file has to make these folders as
    // well as huereg.
    const std::string data = scratch.path() + "/data/deeper";
    struct Case {
        const char *what;
        const char *xdgDataHome;
        std::string expected;
        // Has a default so that the rows about the other variables can leave it out and run with
        // WINDIR unset.
        const char *windir = nullptr;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", data.c_str(), data + "/huereg"},
        {"HOME", nullptr, scratch.path() + "/.local/share/huereg"},
        {"a relative XDG_DATA_HOME is ignored", "relative", scratch.path() + "/.local/share/huereg"},
        {"a Windows-form WINDIR is passed over", nullptr, scratch.path() + "/.local/share/huereg",
         "C:\\windows"},
    };
    for (const Case &c : cases) {
        EnvironmentFor env({{"HUEREG_STORE_DIR", nullptr}, {"WINDIR", c.windir},
                            {"XDG_DATA_HOME", c.xdgDataHome}, {"HOME", scratch.path().c_str()}});
        EXPECT_EQ(windowsDirectoryNow(), c.expected) << c.what;
        struct stat info;
        // Checked before the file is created, since afterwards the folder exists in any case.
        EXPECT_NE(stat(c.expected.c_str(), &info), 0) << c.what << ": asking makes nothing";
        const HFILE probe = _lcreat((c.expected + "/probe").c_str(), 0);
        ASSERT_NE(probe, HFILE_ERROR) << c.what << ": a file is created in it";
        _lclose(probe);
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
        // The mask drops the file type, which leaves the permission bits: read, write and search
        // for the owner and nothing for anybody else.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        EXPECT_EQ(windowsDirectoryNow(), c.expected) << c.what << ", once it exists";
        // Three of the rows expect the same folder. Without this removal the check that asking
        // makes nothing would find the one left by the row before.
        std::filesystem::remove_all(c.expected);
    }
}

TEST_F(Files, InjectedFailuresLookLikeRefusals) {
    struct Case {
        HostCall call;
        const char *what;
    };
    const std::string path = dir.file("faulty");
    for (const Case &c : {Case{HOST_CALL_LCREAT, "create"}, Case{HOST_CALL_LWRITE, "write"},
                          Case{HOST_CALL_LCLOSE, "close"}, Case{HOST_CALL_MOVE_FILE, "move"}}) {
        hostResetFaults();
        hostFailCall(c.call, 1, 0);
        HFILE file = _lcreat(path.c_str(), 0);
        const bool created = file != HFILE_ERROR;
        // Each step runs only if the file was created, and the close does not depend on the write,
        // so that a failed write leaves no open file behind.
        const bool wrote = created && _lwrite(file, "x", 1) == 1u;
        const bool closed = created && _lclose(file) == 0;
        const bool moved = closed && MoveFileExA(path.c_str(), dir.file("moved").c_str(),
                                                 MOVEFILE_REPLACE_EXISTING);
        EXPECT_EQ(created, c.call != HOST_CALL_LCREAT) << c.what;
        EXPECT_EQ(wrote, created && c.call != HOST_CALL_LWRITE) << c.what;
        // A failed write is not in this list because the move waits for the close alone: in that
        // row the file is still closed and moved.
        EXPECT_EQ(moved, c.call != HOST_CALL_LCREAT && c.call != HOST_CALL_LCLOSE &&
                             c.call != HOST_CALL_MOVE_FILE) << c.what;
    }
    hostResetFaults();
}
#endif

TEST(RegisteredMessages, SameNameSameNumberInTheRange) {
    const UINT a = RegisterWindowMessageA("HUEREG_test_message_A");
    // The same name in other letter case must get the same number, or programs that spell it
    // differently would miss each other's messages.
    const UINT again = RegisterWindowMessageA("huereg_TEST_message_a");
    const UINT b = RegisterWindowMessageA("HUEREG_test_message_B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, again) << "names compare without case";
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    // The limit is 255 characters: 256 are refused with 0, and the next line shows that 255 still
    // get a number.
    EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'n').c_str()), 0u);
    EXPECT_NE(RegisterWindowMessageA(std::string(255, 'n').c_str()), 0u);
}

TEST(Formatting, WritesTheThreeFormatsOfTheLibrary) {
    char out[64];
    EXPECT_EQ(wsprintfA(out, "%s%s%s", "a", "bc", ""), 3);
    EXPECT_STREQ(out, "abc");
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. It
    // prints as 11 characters, which with the two brackets makes 13; the final zero is not
    // counted.
    EXPECT_EQ(wsprintfA(out, "%s%i%s", "<", -2147483647 - 1, ">"), 13);
    EXPECT_STREQ(out, "<-2147483648>");
    EXPECT_EQ(wsprintfA(out, "%i ", 0), 2);
    EXPECT_STREQ(out, "0 ");
}

TEST(Formatting, StopsAtTheSystemLimit) {
    const std::string longText(3000, 'x');
    // Larger than the whole text of 3000 characters, so that output which ran past the limit would
    // still land inside the buffer and fail the checks instead of spoiling memory.
    std::string out(4096, '\0');
    const int written = wsprintfA(out.data(), "%s", longText.c_str());
    // Both 1023 and 1024 are accepted, so the test does not settle whether the final zero counts
    // towards the limit of 1024.
    EXPECT_LE(written, 1024);
    EXPECT_GE(written, 1023);
    EXPECT_LT(std::strlen(out.c_str()), 1025u);
}

#ifdef _WIN32
// A top-level window of this process receives what is posted to HWND_BROADCAST.
TEST(Broadcast, ReachesTopLevelWindows) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "HueregTestListener";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "listener", WS_OVERLAPPED, 0, 0,
                                  10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    const UINT message = RegisterWindowMessageA("HUEREG_test_broadcast");
    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, message, 7, 9));
    MSG received{};
    bool seen = false;
    // A posted message arrives through the queue, so the test polls for it: up to 200 tries with
    // 10 ms between them, about 2 seconds before it gives up.
    for (int tries = 0; tries < 200 && !seen; ++tries) {
        while (PeekMessageA(&received, window, 0, 0, PM_REMOVE)) {
            // Broadcasts of other programs can reach this window too, so the number and both
            // parameters have to match.
            if (received.message == message && received.wParam == 7 && received.lParam == 9)
                seen = true;
        }
        if (!seen) Sleep(10);
    }
    EXPECT_TRUE(seen);
    DestroyWindow(window);
}
#else
// The host has no windows: a number comes from the name alone, the same in every process
// (one that finds it in no shared file cannot be silenced by whoever made that file first),
// and a broadcast succeeds reaching nobody.
TEST(Broadcast, NumbersAgreeAcrossProcessesAndPostingReachesNobody) {
    const UINT message = RegisterWindowMessageA("HUEREG_test_broadcast");
    ASSERT_NE(message, 0u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child answers through its exit status, since a failed EXPECT in it would not reach the
    // parent. It leaves with _exit so that it neither runs the remaining tests nor writes out
    // buffered output a second time.
    if (child == 0) _exit(RegisterWindowMessageA("hueReg_test_BROADCAST") == message ? 0 : 2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a child
    // ended by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, message, 7, -9));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(1), message, 0, 0)) << "no such window";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    // A refused registration gives 0 with a cause, and the next one the number again.
    hostResetFaults();
    hostFailCall(HOST_CALL_REGISTER_WINDOW_MESSAGE, 1, 0);
    EXPECT_EQ(RegisterWindowMessageA("HUEREG_test_broadcast"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The number depends on the name and not on how many registrations went before, so the refused
    // one does not shift it.
    EXPECT_EQ(RegisterWindowMessageA("HUEREG_test_broadcast"), message);
    hostResetFaults();
}
#endif

}  // namespace
