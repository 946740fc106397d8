// The store used by several threads of one process at once: every reading and every update
// succeeds, and every reading finds what some update wrote, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "huereg.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::readWriter;
using huereg_test::StoreTest;
using huereg_test::writerName;
using huereg_test::writerRecord;

// The first failure a thread met: its result and the cause it left.
struct Failure {
    std::atomic<long> count{0};
    std::atomic<int32_t> result{0};
    std::atomic<DWORD> cause{0};

    // Has to run on the thread that failed, since the last error is kept per thread, and takes it
    // before doing anything else. fetch_add returns the old count, so exactly one caller sees 0
    // and fills in result and cause; later failures only raise the count.
    void note(int32_t got) {
        const DWORD error = GetLastError();
        if (count.fetch_add(1) == 0) {
            result = got;
            cause = error;
        }
    }
};

TEST_F(StoreTest, ThreadsReadingAndUpdatingAtOnceAllSucceed) {
    constexpr int kUpdaters = 2;
    constexpr int kReaders = 6;
    constexpr auto kDuration = std::chrono::milliseconds(1500);
    // Gives the readers a descriptor to find even if they run before the first update; writer 0 is
    // one of the kUpdaters that readWriter accepts.
    ASSERT_EQ(huereg_test::storeRecord(writerRecord(0), writerName(0).c_str(), "d"), CSD_OK);

    std::atomic<long> updates{0}, reads{0};
    Failure failedUpdates, failedReads, wrongReads;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    std::vector<std::thread> threads;
    for (int t = 0; t < kUpdaters + kReaders; ++t) {
        // t is captured by value because the loop goes on changing it; the counters and the
        // deadline are shared by reference and must outlive the threads.
        threads.emplace_back([&, t] {
            while (std::chrono::steady_clock::now() < end) {
                // Threads 0 and 1 update, each with its own record; 2 to 7 read.
                if (t < kUpdaters) {
                    const int32_t got = huereg_test::storeRecord(writerRecord(t), writerName(t).c_str(), "d");
                    if (got != CSD_OK) failedUpdates.note(got);
                    ++updates;
                } else {
                    int32_t got = CSD_OK;
                    // A negative answer with got still CSD_OK means the read itself succeeded but
                    // matched no writer's record.
                    if (readWriter(kUpdaters, &got) < 0) (got != CSD_OK ? failedReads : wrongReads).note(got);
                    ++reads;
                }
            }
        });
    }
    // After the joins no thread writes any more, so each count, result and cause below belong
    // together.
    for (std::thread &thread : threads) thread.join();

    std::printf("threads: %ld updates, %ld reads\n", updates.load(), reads.load());
    EXPECT_EQ(failedUpdates.count, 0) << "first: " << failedUpdates.result << ", cause " << failedUpdates.cause;
    EXPECT_EQ(failedReads.count, 0) << "first: " << failedReads.result << ", cause " << failedReads.cause;
    EXPECT_EQ(wrongReads.count, 0) << "readings that found no writer's record whole";
    EXPECT_GT(updates, 0);
    EXPECT_GT(reads, 0);
    EXPECT_GE(readWriter(kUpdaters), 0);
}

}  // namespace
