// The store file each thread keeps open serves only the effective user that opened it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "huereg.h"
#include "store/store_paths.h"
#include "support/store_fixture.h"

namespace {

using huereg_test::StoreTest;

constexpr uid_t kNobody = 65534;

// What the child found, as its exit status.
enum DropOutcome : int {
    kRefused = 0,  // the reading was refused, as the open was
    kFirstReadingFailed = 1,
    kDropFailed = 2,
    kOpenNotRefused = 3,  // the file was readable to the other user anyway: no test
    kServedFromTheKeptFile = 4,
    kRefusedWithAnotherCause = 5,
};

// After a drop to another user, a reading that the open would refuse is refused, and not
// served from the file that the thread kept open as root.
TEST_F(StoreTest, AChangeOfUserLetsTheKeptFileGo) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping privileges needs root";
    ASSERT_EQ(huereg_test::storeRecord(huereg_test::crypticXyzRecord()), CSD_OK);
    const std::string current = windows.nativeFile(kCurrentStoreName + 1);
    // The folder can be searched by everyone, the file read by its owner only.
    ASSERT_EQ(chmod(windows.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(current.c_str(), 0600), 0);

    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        HGLOBAL record = nullptr;
        if (CCSDGetInfo(&record, nullptr, nullptr, nullptr, nullptr, nullptr) != CSD_OK)
            _exit(kFirstReadingFailed);
        GlobalFree(record);
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(kDropFailed);
        const int fd = open(current.c_str(), O_RDONLY);
        if (fd >= 0 || errno != EACCES) _exit(kOpenNotRefused);
        record = nullptr;
        const int32_t read = CCSDGetInfo(&record, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (read == CSD_OK) _exit(kServedFromTheKeptFile);
        _exit(read == CSD_ERR_IO && GetLastError() == ERROR_ACCESS_DENIED ? kRefused
                                                                          : kRefusedWithAnotherCause);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    EXPECT_EQ(WEXITSTATUS(status), kRefused)
        << "1: first reading failed, 2: drop failed, 3: the open was not refused, 4: served from "
           "the kept file, 5: refused with another cause";
}

}  // namespace
