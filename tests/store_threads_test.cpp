// The store used by several threads of one process at once: every reading and every update
// succeeds, and every reading finds what some update wrote, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "huereg.h"
#include "store/store_paths.h"
#include "store/store_reader.h"
#include "store/store_update.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "text/descriptor_reader.h"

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
    ASSERT_EQ(huereg_test::storeRecord(writerRecord(0), writerName(0).c_str(), "d"), CSD_OK);

    std::atomic<long> updates{0}, reads{0};
    Failure failedUpdates, failedReads, wrongReads;
    const auto end = std::chrono::steady_clock::now() + kDuration;
    std::vector<std::thread> threads;
    for (int t = 0; t < kUpdaters + kReaders; ++t) {
        threads.emplace_back([&, t] {
            while (std::chrono::steady_clock::now() < end) {
                if (t < kUpdaters) {
                    const int32_t got = huereg_test::storeRecord(writerRecord(t), writerName(t).c_str(), "d");
                    if (got != CSD_OK) failedUpdates.note(got);
                    ++updates;
                } else {
                    int32_t got = CSD_OK;
                    if (readWriter(kUpdaters, &got) < 0) (got != CSD_OK ? failedReads : wrongReads).note(got);
                    ++reads;
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();

    std::printf("threads: %ld updates, %ld reads\n", updates.load(), reads.load());
    EXPECT_EQ(failedUpdates.count, 0) << "first: " << failedUpdates.result << ", cause " << failedUpdates.cause;
    EXPECT_EQ(failedReads.count, 0) << "first: " << failedReads.result << ", cause " << failedReads.cause;
    EXPECT_EQ(wrongReads.count, 0) << "readings that found no writer's record whole";
    EXPECT_GT(updates, 0);
    EXPECT_GT(reads, 0);
    EXPECT_GE(readWriter(kUpdaters), 0);
}

// A store folder of 245 characters, the longest whose paths fit: an update takes its lock,
// writes and replaces there, and the file reads back (the lock's path is as long as the
// others, 254 characters).
TEST_F(StoreTest, UpdatesInAStoreFolderOfTheLongestLength) {
    huereg_test::ScratchDir scratch;
    std::filesystem::path folder = scratch.path();
    while (folder.string().size() < 245) {
        const size_t room = 245 - folder.string().size() - 1;
        folder /= std::string(room > 60 && room - 60 > 1 ? 60 : room, 'd');
    }
    std::filesystem::create_directories(folder);
    ASSERT_EQ(folder.string().size(), 245u);

    StorePaths paths;
    ASSERT_EQ(buildStorePathsIn(folder.string().c_str(), &paths), CSD_OK);
    // The store's paths as this system's file calls take them.
    const auto native = [](const char *path) {
        std::string converted = path;
#ifndef _WIN32
        std::replace(converted.begin(), converted.end(), '\\', '/');
#endif
        return std::filesystem::path(converted);
    };
    ASSERT_EQ(std::string(paths.lock).size(), 254u);
    ASSERT_EQ(writeStoreFiles(&paths, "Calibrator", "Monitor 1",
                              "Cryptic CIEXYZ\n0.950500 1.000000 1.089000\n0.000000 0.000000 0.000000\n"),
              CSD_OK)
        << "cause " << GetLastError();
    HGLOBAL text = nullptr;
    ASSERT_EQ(loadStoreFile(paths.current, &text), CSD_OK);
    HGLOBAL record = nullptr;
    char creator[256];
    EXPECT_EQ(readStoreText(text, &record, nullptr, creator, nullptr, nullptr, nullptr), CSD_OK);
    EXPECT_STREQ(creator, "Calibrator");
    GlobalFree(record);
    GlobalFree(text);
    EXPECT_FALSE(std::filesystem::exists(native(paths.temporary)));

    // A replace that fails there (a folder holds the current name) leaves no temporary file.
    ASSERT_TRUE(std::filesystem::remove(native(paths.current)));
    std::filesystem::create_directory(native(paths.current));
    EXPECT_EQ(writeStoreFiles(&paths, "c", "d", "Cryptic CIEXYZ\n"), CSD_ERR_FAIL);
    EXPECT_TRUE(std::filesystem::exists(native(paths.lock)));
    EXPECT_FALSE(std::filesystem::exists(native(paths.temporary)));

    EXPECT_EQ(buildStorePathsIn((folder.string() + "e").c_str(), &paths), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
