// A child forked at any moment of its parent's work can use the library at once: threads of
// the parent allocate, read and update while the main thread forks children, and every child
// allocates, reads and updates. A child that hangs is ended by an alarm, so a lock left held
// by the fork fails the test instead of stopping the suite.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "huereg.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::readWriter;
using huereg_test::storeRecord;
using huereg_test::StoreTest;
using huereg_test::writerName;
using huereg_test::writerRecord;

constexpr int kWriters = 3;  // writer 0 and 1 in the parent, 2 in the children
constexpr unsigned kChildSeconds = 10;  // more than an update's wait for the lock

// What a child found, as its exit status.
enum ChildOutcome : int {
    kChildOk = 0,
    kAllocationFailed = 10,
    kReadingFailed = 20,
    kUpdateFailedOnTheLock = 30,  // ERROR_LOCK_VIOLATION: an update lock held past the fork
    kUpdateFailed = 31,
    kReadBackWrong = 40,
};

int childWork() {
    alarm(kChildSeconds);
    std::set<HGLOBAL> distinct;
    std::vector<HGLOBAL> blocks;
    for (int k = 0; k < 200; ++k) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 32 + k);
        if (block == nullptr) return kAllocationFailed;
        blocks.push_back(block);
        distinct.insert(block);
    }
    if (distinct.size() != blocks.size()) return kAllocationFailed;
    for (HGLOBAL block : blocks)
        if (GlobalFree(block) != nullptr) return kAllocationFailed;
    if (readWriter(kWriters) < 0) return kReadingFailed;
    if (storeRecord(writerRecord(2), writerName(2).c_str(), "d") != CSD_OK)
        return GetLastError() == ERROR_LOCK_VIOLATION ? kUpdateFailedOnTheLock : kUpdateFailed;
    // Other children may have stored theirs since, but only writer 2's or the parent's.
    if (readWriter(kWriters) < 0) return kReadBackWrong;
    return kChildOk;
}

std::string describe(int status) {
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hung" : "killed by signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case kChildOk: return "ok";
    case kAllocationFailed: return "allocation failed or gave a duplicate";
    case kReadingFailed: return "reading failed";
    case kUpdateFailedOnTheLock: return "update failed with ERROR_LOCK_VIOLATION";
    case kUpdateFailed: return "update failed";
    case kReadBackWrong: return "reading after the update failed";
    default: return "exit status " + std::to_string(WEXITSTATUS(status));
    }
}

TEST_F(StoreTest, ChildrenForkedWhileThreadsAllocateReadAndUpdateCanDoAllThree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocator takes a lock of its own and is not made ready for a fork, so
    // a child forked while another thread allocates hangs in the first malloc it makes.
    GTEST_SKIP() << "the sanitizer's allocator is not fork-safe";
#endif
    ASSERT_EQ(storeRecord(writerRecord(0), writerName(0).c_str(), "d"), CSD_OK);
    std::atomic<bool> stop{false};
    std::atomic<long> parentFailures{0};
    std::vector<std::thread> workers;
    for (int allocator = 0; allocator < 4; ++allocator) {
        workers.emplace_back([&] {
            std::vector<HGLOBAL> held;
            for (unsigned k = 0; !stop.load(std::memory_order_relaxed); ++k) {
                held.push_back(GlobalAlloc(GMEM_MOVEABLE, 16 + k % 4096));
                if (held.size() == 1000) {  // well past a thread's cache of freed slots
                    for (HGLOBAL block : held) parentFailures += GlobalFree(block) != nullptr;
                    held.clear();
                }
            }
            for (HGLOBAL block : held) GlobalFree(block);
        });
    }
    workers.emplace_back([&] {
        while (!stop.load(std::memory_order_relaxed)) parentFailures += readWriter(kWriters) < 0;
    });
    for (int writer = 0; writer < 2; ++writer) {
        workers.emplace_back([&, writer] {
            while (!stop.load(std::memory_order_relaxed)) {
                parentFailures += storeRecord(writerRecord(writer), writerName(writer).c_str(), "d") != CSD_OK;
                usleep(200);
            }
        });
    }

    constexpr int kChildren = 400;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t child = fork();
        if (child == 0) _exit(childWork());
        ASSERT_GT(child, 0);
        children.push_back(child);
        usleep(500);
    }
    std::map<std::string, int> outcomes;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ++outcomes[describe(status)];
    }
    stop = true;
    for (std::thread &worker : workers) worker.join();

    for (const auto &[outcome, count] : outcomes) std::printf("children %s: %d\n", outcome.c_str(), count);
    EXPECT_EQ(outcomes["hung"], 0);
    EXPECT_EQ(outcomes["allocation failed or gave a duplicate"], 0);
    EXPECT_EQ(outcomes["reading failed"], 0);
    // An update lock that a thread of the parent held at the fork must not stay held by the
    // child's copy of its descriptor: the child's own update would wait for it and fail with
    // ERROR_LOCK_VIOLATION, and so would the parent's updates while that child lives.
    EXPECT_EQ(outcomes["update failed with ERROR_LOCK_VIOLATION"], 0);
    EXPECT_EQ(outcomes["ok"], kChildren) << "every child allocates, reads and updates";
    EXPECT_EQ(parentFailures.load(), 0);
}

}  // namespace
