// Hearing the store's changes on the host: a watch descriptor that poll wakes for every
// successful update of any process, that coalesces what a slow reader missed without
// losing the latest, and that nothing another user put in the store folder can make follow
// a link, delete a file or hang.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "huereg.h"
#include "store/change_message.h"
#include "store/store_paths.h"
#include "support/child_process.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::ChildOutcome;
using huereg_test::fileContents;
using huereg_test::runInChild;
using huereg_test::ScratchDir;
using huereg_test::storeRecord;
using huereg_test::StoreTest;
using huereg_test::writerName;
using huereg_test::writerRecord;
using huereg_test::writeFile;

// 1 when the watch is readable within `milliseconds`, 0 when not, -1 when poll failed.
int waitReadable(int watch, int milliseconds) {
    pollfd ready{watch, POLLIN, 0};
    const int got = poll(&ready, 1, milliseconds);
    return got > 0 ? ((ready.revents & POLLIN) != 0 ? 1 : -1) : got;
}

// The creator text of the current descriptor, or "<none>" when it does not read.
std::string currentCreator() {
    char creator[256];
    if (CCSDGetInfo(nullptr, nullptr, creator, nullptr, nullptr, nullptr) != CSD_OK) return "<none>";
    return creator;
}

class StoreWatch : public StoreTest {
protected:
    void TearDown() override {
        CCSDWatchClose(watch);
        StoreTest::TearDown();
    }
    std::string folder() const { return windows.path(); }
    int watch = -1;
};

// Another process stores, as a statically linked program does whose link left out the
// library's attach step (no message number held): the watch wakes poll once, reads one
// change, and the reader finds that process's descriptor.
TEST_F(StoreWatch, PollWakesForAnUpdateOfAnotherProcess) {
    watch = CCSDWatchOpen();
    ASSERT_GE(watch, 0) << std::strerror(errno);
    EXPECT_NE(fcntl(watch, F_GETFD) & FD_CLOEXEC, 0) << "closed on exec";
    EXPECT_NE(fcntl(watch, F_GETFL) & O_NONBLOCK, 0) << "non-blocking";
    EXPECT_EQ(waitReadable(watch, 0), 0);
    EXPECT_EQ(CCSDWatchRead(watch), 0);
    // Another name moved into the folder wakes the loop and is no change.
    writeFile(windows.nativeFile("other"), "x");
    ASSERT_EQ(std::rename(windows.nativeFile("other").c_str(), windows.nativeFile("CColorSD.old").c_str()), 0);
    EXPECT_EQ(waitReadable(watch, 0), 1);
    EXPECT_EQ(CCSDWatchRead(watch), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        changeMessageNumber = 0;
        HGLOBAL record = huereg_test::makeRecordBlock(writerRecord(7));
        _exit(CCSDUpdate(record, writerName(7).c_str(), "from another process") == CSD_OK ? 0 : 1);
    }
    EXPECT_EQ(waitReadable(watch, 10000), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    EXPECT_EQ(currentCreator(), writerName(7));
    EXPECT_EQ(waitReadable(watch, 0), 0) << "read once";
    EXPECT_EQ(CCSDWatchRead(watch), 0);
}

// A listener that reads nothing over many updates, and then over more events than the
// system queues: each time it reads at least one change and finds the latest descriptor.
TEST_F(StoreWatch, AListenerThatFellBehindFindsTheLatest) {
    watch = CCSDWatchOpen();
    ASSERT_GE(watch, 0);
    constexpr int kUpdates = 500;
    for (int w = 0; w < kUpdates; ++w)
        ASSERT_EQ(storeRecord(writerRecord(w), writerName(w).c_str()), CSD_OK);
    EXPECT_GE(CCSDWatchRead(watch), 1);
    EXPECT_EQ(currentCreator(), writerName(kUpdates - 1));
    EXPECT_EQ(CCSDWatchRead(watch), 0) << "read once";

    // Renames of other names into the folder fill the queue past its bound; the update
    // after them has no room and must still be heard.
    long queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 200000) GTEST_SKIP() << "queue bound " << queued;
    const std::string a = windows.nativeFile("other-a"), b = windows.nativeFile("other-b");
    writeFile(a, "x");
    for (long i = 0; i <= queued; ++i)
        ASSERT_EQ(i % 2 == 0 ? std::rename(a.c_str(), b.c_str()) : std::rename(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(storeRecord(writerRecord(3), writerName(3).c_str()), CSD_OK);
    EXPECT_GE(CCSDWatchRead(watch), 1);
    EXPECT_EQ(currentCreator(), writerName(3));
    EXPECT_EQ(CCSDWatchRead(watch), 0);
}

// What stands at the store folder's place decides whether a watch opens; nothing there is
// opened, so a FIFO cannot hold it.
TEST_F(StoreWatch, OpensOnlyOnAFolder) {
    ScratchDir other;
    const std::string fifo = other.nativeFile("fifo"), file = other.nativeFile("file");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    writeFile(file, "x");
    ASSERT_EQ(symlink(other.path().c_str(), other.nativeFile("link").c_str()), 0);
    struct Case {
        std::string windir;
        int error;  // 0: opens
        uint32_t cause;
    };
    const Case cases[] = {
        {other.nativeFile("missing"), ENOENT, HUEREG_ERROR_PATH_NOT_FOUND},
        {fifo, ENOTDIR, HUEREG_ERROR_PATH_NOT_FOUND},
        {file, ENOTDIR, HUEREG_ERROR_PATH_NOT_FOUND},
        {"relative/store", EINVAL, HUEREG_ERROR_BAD_PATHNAME},
        {other.nativeFile("link"), 0, 0},
    };
    for (const Case &c : cases) {
        setenv("WINDIR", c.windir.c_str(), 1);
        errno = 0;
        const int opened = CCSDWatchOpen();
        const int error = errno;
        const uint32_t cause = CCSDLastError();
        CCSDWatchClose(opened);
        if (c.error == 0) {
            EXPECT_GE(opened, 0) << c.windir << ": " << std::strerror(error);
        } else {
            EXPECT_EQ(opened, -1) << c.windir;
            EXPECT_EQ(error, c.error) << c.windir << ": " << std::strerror(error);
            EXPECT_EQ(cause, c.cause) << c.windir;
        }
    }
}

// A folder that someone else made and that holds a FIFO at the current name and links at the
// others: the watch opens and reads without waiting, deletes nothing, follows no link, and
// hears what is moved in under the current name (which the reader then refuses).
TEST_F(StoreWatch, HostileObjectsInAFolderOfSomeoneElse) {
    ScratchDir outside;
    const std::string victim = outside.nativeFile("victim");
    writeFile(victim, "keep");
    ASSERT_EQ(mkfifo(windows.nativeFile("CColorSD").c_str(), 0600), 0);
    ASSERT_EQ(symlink(victim.c_str(), windows.nativeFile("tempCCSD").c_str()), 0);
    ASSERT_EQ(mkfifo(windows.nativeFile("fifo").c_str(), 0600), 0);
    const bool chowned = geteuid() == 0 && chown(folder().c_str(), 65534, 65534) == 0;

    watch = CCSDWatchOpen();
    ASSERT_GE(watch, 0) << std::strerror(errno);
    EXPECT_EQ(CCSDWatchRead(watch), 0);
    if (chowned) {
        EXPECT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_ERR_FAIL) << "not our folder";
        EXPECT_EQ(CCSDWatchRead(watch), 0) << "a refused update is not heard";
    }
    ASSERT_EQ(std::rename(windows.nativeFile("fifo").c_str(), windows.nativeFile("CColorSD").c_str()), 0);
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    EXPECT_EQ(CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_ERR_IO);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FILE_TYPE));

    struct stat info;
    EXPECT_EQ(lstat(windows.nativeFile("CColorSD").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(lstat(windows.nativeFile("tempCCSD").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(fileContents(victim), "keep");
    if (chowned) {
        EXPECT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
    }
}

// Without WINDIR the store is a folder of the user's data that nothing may have made yet: a
// watch opened first makes it, and hears the first update there.
TEST_F(StoreWatch, MakesTheDefaultStoreFolderWhenItComesFirst) {
    ScratchDir home;
    const std::string folder = home.path() + "/.local/share/huereg";
    const std::string windir = getenv("WINDIR");
    const char *homeBefore = getenv("HOME");
    const std::string home0 = homeBefore != nullptr ? homeBefore : "";
    unsetenv("WINDIR");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.path().c_str(), 1);
    watch = CCSDWatchOpen();
    EXPECT_GE(watch, 0) << std::strerror(errno);
    struct stat info;
    EXPECT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    setenv("WINDIR", windir.c_str(), 1);
    if (homeBefore != nullptr) setenv("HOME", home0.c_str(), 1);
}

// A store folder that goes away (removed, or moved elsewhere) ends the watch: the reading
// says so, and changes in the moved folder are not taken for the store's.
TEST_F(StoreWatch, TellsWhenTheStoreFolderGoesAway) {
    ScratchDir parent;
    for (const bool moved : {false, true}) {
        const std::string store = parent.nativeFile("store"), away = parent.nativeFile("away");
        ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
        setenv("WINDIR", store.c_str(), 1);
        const int opened = CCSDWatchOpen();
        ASSERT_GE(opened, 0);
        ASSERT_EQ(moved ? std::rename(store.c_str(), away.c_str()) : rmdir(store.c_str()), 0);
        EXPECT_EQ(waitReadable(opened, 1000), 1) << (moved ? "moved" : "removed");
        errno = 0;
        EXPECT_EQ(CCSDWatchRead(opened), -1) << (moved ? "moved" : "removed");
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(CCSDLastError(), HUEREG_ERROR_PATH_NOT_FOUND);
        if (moved) {
            setenv("WINDIR", away.c_str(), 1);
            ASSERT_EQ(storeRecord(huereg_test::crypticXyzRecord()), CSD_OK);
            EXPECT_EQ(CCSDWatchRead(opened), 0) << "no longer the store folder it watched";
            std::filesystem::remove_all(away);
        }
        CCSDWatchClose(opened);
    }
    errno = 0;
    EXPECT_EQ(CCSDWatchRead(-1), -1);
    EXPECT_EQ(errno, EBADF);
}

// A watch call's result as the tests compare it: the result, and for a failure errno and
// the cause left in the last error.
std::string callOutcome(int result, int error) {
    if (result >= 0) return std::to_string(result);
    return std::to_string(result) + " " + std::strerror(error) + ", cause " + std::to_string(CCSDLastError());
}
std::string failure(int error, DWORD cause) {
    return std::string("-1 ") + std::strerror(error) + ", cause " + std::to_string(cause);
}

// CCSDWatchRead in a child, which is killed when the reading blocks.
std::string readingInChild(int watch) {
    const ChildOutcome outcome = runInChild(
        [watch] {
            errno = 0;
            const int result = CCSDWatchRead(watch);
            return callOutcome(result, errno);
        },
        3);
    return outcome.ended ? outcome.report : "blocked (" + outcome.report + ")";
}

// A descriptor that is no watch is refused at once, without waiting on it or taking
// anything from it.
TEST_F(StoreWatch, ReadingRefusesWhatIsNoWatchAtOnce) {
    // Far above the lowest free number, which the descriptors made meanwhile take.
    const int closed = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 512);
    ASSERT_GE(closed, 0);
    close(closed);
    int empty[2], full[2];
    ASSERT_EQ(pipe(empty), 0);
    ASSERT_EQ(pipe(full), 0);
    ASSERT_EQ(write(full[1], "data", 4), 4);
    writeFile(windows.nativeFile("plain"), "plain file\n");
    const int file = open(windows.nativeFile("plain").c_str(), O_RDONLY | O_CLOEXEC);
    const int counter = eventfd(5, EFD_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_GE(counter, 0);
    const struct {
        const char *what;
        int fd;
        int error;
        DWORD cause;
    } cases[] = {
        {"a closed descriptor", closed, EBADF, ERROR_INVALID_HANDLE},
        {"an empty pipe", empty[0], EINVAL, ERROR_INVALID_PARAMETER},
        {"a pipe holding data", full[0], EINVAL, ERROR_INVALID_PARAMETER},
        {"a file", file, EINVAL, ERROR_INVALID_PARAMETER},
        {"an eventfd", counter, EINVAL, ERROR_INVALID_PARAMETER},
    };
    for (const auto &c : cases) EXPECT_EQ(readingInChild(c.fd), failure(c.error, c.cause)) << c.what;

    // What was taken would leave these waiting: they are looked at without waiting.
    for (const int fd : {full[0], counter}) ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    char data[8];
    EXPECT_EQ(read(full[0], data, sizeof data), 4) << "the pipe's data is left";
    EXPECT_EQ(lseek(file, 0, SEEK_CUR), 0) << "the file is not read";
    eventfd_t count = 0;
    EXPECT_EQ(eventfd_read(counter, &count), 0);
    EXPECT_EQ(count, 5u) << "the counter is not taken";
    for (const int fd : {empty[0], empty[1], full[0], full[1], file, counter}) close(fd);
}

// Someone who shares the watch may clear its O_NONBLOCK: a reading still only takes what is
// queued.
TEST_F(StoreWatch, AReadingNeverWaitsOnAWatchMadeBlocking) {
    watch = CCSDWatchOpen();
    ASSERT_GE(watch, 0) << std::strerror(errno);
    ASSERT_EQ(fcntl(watch, F_SETFL, fcntl(watch, F_GETFL) & ~O_NONBLOCK), 0);
    EXPECT_EQ(readingInChild(watch), "0");
    ASSERT_EQ(storeRecord(writerRecord(1), writerName(1).c_str()), CSD_OK);
    EXPECT_EQ(readingInChild(watch), "1");
    EXPECT_EQ(readingInChild(watch), "0") << "read once";
}

// inotify_init1 gives EMFILE at the user's limit on inotify instances as when the process is
// out of descriptors; the cause left tells them apart, with errno as the system gave it.
TEST_F(StoreWatch, TellsTheInstanceLimitFromRunningOutOfDescriptors) {
    const auto openInChild = [](const std::function<std::string()> &prepare) {
        const ChildOutcome outcome = runInChild([&] {
            const std::string refused = prepare();
            if (!refused.empty()) return "skipped: " + refused;
            errno = 0;
            const int opened = CCSDWatchOpen();
            return callOutcome(opened, errno);
        });
        return outcome.ended ? outcome.report : "ended badly (" + outcome.report + ")";
    };
    const std::string noDescriptors = openInChild([] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max < 64 ? limit.rlim_max : 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("cannot lower the descriptor limit");
        while (eventfd(0, EFD_CLOEXEC) >= 0) {
        }
        return errno == EMFILE ? std::string() : std::string("eventfd: ") + std::strerror(errno);
    });
    EXPECT_EQ(noDescriptors, failure(EMFILE, ERROR_TOO_MANY_OPEN_FILES));

    const std::string noInstances = openInChild(huereg_test::holdEveryInotifyInstance);
    if (noInstances.rfind("skipped: ", 0) == 0) GTEST_SKIP() << noInstances;
    EXPECT_EQ(noInstances, failure(EMFILE, ERROR_NOT_ENOUGH_QUOTA));
}

}  // namespace
#endif
