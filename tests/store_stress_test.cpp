// The store under crashes and load between processes: a reader always finds a descriptor that
// some update wrote, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "huereg.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::readWriter;
using huereg_test::StoreTest;
using huereg_test::writerName;
using huereg_test::writerRecord;

// Runs `work` in a child process; gives its pid.
template <typename Work>
pid_t startChild(Work work) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work());
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// An updating process killed at random moments never leaves the current file missing or
// partial: it reads back whole as the descriptor before or after.
TEST_F(StoreTest, SurvivesUpdatesKilledAtAnyMoment) {
    ASSERT_EQ(huereg_test::storeRecord(writerRecord(0), writerName(0).c_str(), "d"), CSD_OK);
    std::mt19937 random(20261223);
    constexpr int kKills = 300;
    int survived = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = startChild([] {
            for (int i = 0;; ++i) {
                const int w = i % 2;
                huereg_test::storeRecord(writerRecord(w), writerName(w).c_str(), "d");
            }
            return 0;
        });
        ASSERT_GT(child, 0);
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const int found = readWriter(2);
        EXPECT_GE(found, 0) << "after kill " << kill << ": the current file is not whole";
        survived += found >= 0;
    }
    std::printf("kills survived: %d of %d\n", survived, kKills);
}

// Several updating and several reading processes on one store for a bounded time: every
// reading succeeds and finds what some writer wrote, whole.
TEST_F(StoreTest, UpdatesAndReadsOfSeveralProcessesNeverSeeAPartialStore) {
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr auto kDuration = std::chrono::milliseconds(1500);
    ASSERT_EQ(huereg_test::storeRecord(writerRecord(0), writerName(0).c_str(), "d"), CSD_OK);

    // Each child reports its count of operations and of failures through a pipe.
    struct Child {
        pid_t pid;
        int pipe;
        bool writer;
    };
    std::vector<Child> children;
    for (int c = 0; c < kWriters + kReaders; ++c) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const bool writer = c < kWriters;
        const pid_t pid = startChild([&, c, writer] {
            close(ends[0]);
            const auto end = std::chrono::steady_clock::now() + kDuration;
            long done = 0, failed = 0;
            while (std::chrono::steady_clock::now() < end) {
                const bool ok = writer ? huereg_test::storeRecord(writerRecord(c), writerName(c).c_str(),
                                                                  "d") == CSD_OK
                                       : readWriter(kWriters) >= 0;
                ++done;
                failed += ok ? 0 : 1;
            }
            const long counts[2] = {done, failed};
            return write(ends[1], counts, sizeof counts) == sizeof counts ? 0 : 3;
        });
        close(ends[1]);
        ASSERT_GT(pid, 0);
        children.push_back({pid, ends[0], writer});
    }
    long updates = 0, reads = 0, failures = 0;
    for (const Child &child : children) {
        long counts[2] = {0, 0};
        EXPECT_EQ(read(child.pipe, counts, sizeof counts), static_cast<ssize_t>(sizeof counts));
        close(child.pipe);
        EXPECT_EQ(exitStatus(child.pid), 0);
        (child.writer ? updates : reads) += counts[0];
        failures += counts[1];
    }
    std::printf("under load: %ld updates, %ld reads, %ld failures\n", updates, reads, failures);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(updates, 0);
    EXPECT_GT(reads, 0);
    EXPECT_GE(readWriter(kWriters), 0);
}

}  // namespace
