// Storing the current descriptor: the store paths, the file an update writes, the change
// message, and what every failure leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "huereg.h"
#include "model/csd_record.h"
#include "store/change_message.h"
#include "store/store_paths.h"
#include "store/store_reader.h"
#include "store/store_update.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "text/descriptor_reader.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/fault_injection.h"
#endif

namespace {

using huereg_test::crypticXyzRecord;
#ifndef _WIN32
using huereg_test::FaultCase;
#endif
using huereg_test::fileContents;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::nativePath;
using huereg_test::ScratchDir;
using huereg_test::sentinelRecord;
using huereg_test::storePath;
using huereg_test::storeRecord;
using huereg_test::StoreTest;

using huereg_test::kExampleFile;

TEST_F(StoreTest, WritesTheWholeStoreFile) {
    ASSERT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), kExampleFile);
    EXPECT_EQ(fileContents(storePath(kTemporaryStoreName)), "<missing>");
}

TEST_F(StoreTest, KeepsTheBlankAfterAnEmptyHeaderText) {
    ASSERT_EQ(storeRecord(crypticXyzRecord(), "", ""), CSD_OK);
    const std::string file = fileContents(storePath(kCurrentStoreName));
    EXPECT_NE(file.find("\n% creator: \n% description: \nCryptic CIEXYZ\n"), std::string::npos)
        << file;
}

TEST_F(StoreTest, ASecondUpdateReplacesTheFirstWhole) {
    CSDRecord big = crypticXyzRecord();
    big.kind = CSD_KIND_ONESTAGE;
    big.space = CSD_SPACE_RGB;
    for (double &v : big.matrixLMN) v = 0.5;
    const int32_t sizes[3] = {64, -1, -1};
    std::memcpy(big.lmnTableSizes, sizes, sizeof sizes);
    ASSERT_EQ(storeRecord(big, "first", "a long one", std::vector<double>(64, 0.25)), CSD_OK);
    ASSERT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), kExampleFile);
}

TEST_F(StoreTest, RefusesWhatWouldNotReadBackBeforeTouchingAFile) {
    ASSERT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    CSDRecord cryptic66 = crypticXyzRecord();
    cryptic66.space = CSD_SPACE_RGB;
    CSDRecord tooLarge = crypticXyzRecord();
    tooLarge.kind = CSD_KIND_ONESTAGE;
    tooLarge.space = CSD_SPACE_RGB;
    for (double &v : tooLarge.matrixLMN) v = 0.5;
    const int32_t sizes[3] = {9400, -1, -1};  // a file of more than 65535 bytes
    std::memcpy(tooLarge.lmnTableSizes, sizes, sizeof sizes);
    const std::string longText(256, 'x');
    const std::string longestText(255, 'x');

    struct Case {
        const char *what;
        CSDRecord record;
        const char *creator;
        const char *description;
        std::vector<double> samples;
        int32_t expected;
        DWORD cause;
    };
    const Case cases[] = {
        {"Cryptic with space 66", cryptic66, "c", "d", {}, CSD_ERR_FAIL, ERROR_BAD_FORMAT},
        {"a file readers refuse", tooLarge, "c", "d", std::vector<double>(9400, 0.5), CSD_ERR_FAIL,
         ERROR_FILE_TOO_LARGE},
        {"LF in the creator", crypticXyzRecord(), "two\nlines", "d", {}, CSD_ERR_FAIL, ERROR_INVALID_PARAMETER},
        {"CR in the description", crypticXyzRecord(), "c", "two\rlines", {}, CSD_ERR_FAIL,
         ERROR_INVALID_PARAMETER},
        {"a 256-character creator", crypticXyzRecord(), longText.c_str(), "d", {}, CSD_ERR_FAIL,
         ERROR_INVALID_PARAMETER},
        {"a null description", crypticXyzRecord(), "c", nullptr, {}, CSD_ERR_FAIL, ERROR_INVALID_PARAMETER},
        {"a null creator", crypticXyzRecord(), nullptr, "d", {}, CSD_ERR_FAIL, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SetLastError(0);
        EXPECT_EQ(storeRecord(c.record, c.creator, c.description, c.samples), c.expected) << c.what;
        EXPECT_EQ(GetLastError(), c.cause) << c.what;
        EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), kExampleFile) << c.what;
        EXPECT_EQ(fileContents(storePath(kTemporaryStoreName)), "<missing>") << c.what;
    }
    EXPECT_EQ(CCSDUpdate(nullptr, "c", "d"), CSD_ERR_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HGLOBAL freed = makeRecordBlock(crypticXyzRecord());
    GlobalFree(freed);
#ifndef _WIN32  // Windows may give a freed handle to a new block; the host layer never does
    EXPECT_EQ(CCSDUpdate(freed, "c", "d"), CSD_ERR_HANDLE);
#endif

    // A block shorter than a record's fixed part holds no record to write.
    HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(shortBlock, nullptr);
    EXPECT_EQ(CCSDUpdate(shortBlock, "c", "d"), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    EXPECT_EQ(lockCount(shortBlock), 0u);
    GlobalFree(shortBlock);
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), kExampleFile);

    // The longest header text that reads back is stored, and the store works on.
    ASSERT_EQ(storeRecord(crypticXyzRecord(), longestText.c_str(), "d"), CSD_OK);
    EXPECT_NE(fileContents(storePath(kCurrentStoreName)).find("% creator: " + longestText + "\n"),
              std::string::npos);
}

// An update waits for the lock another process's update holds, and gives up, touching
// nothing, when it is never released.
TEST_F(StoreTest, AnUpdateWaitsForTheUpdateLock) {
    ASSERT_EQ(storeRecord(crypticXyzRecord(), "old", "old"), CSD_OK);
    const std::string old = fileContents(storePath(kCurrentStoreName));
    const HANDLE held = CreateFileA(storePath(kUpdateLockName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), old);
    EXPECT_EQ(fileContents(storePath(kTemporaryStoreName)), "<missing>");
    // A reader is held up for a moment at most, and reads the descriptor whole.
    HGLOBAL record = nullptr;
    EXPECT_EQ(CCSDGetInfo(&record, nullptr, nullptr, nullptr, nullptr, nullptr), CSD_OK);
    GlobalFree(record);
    CloseHandle(held);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_OK) << "the lock is free again";
}

TEST(StoreHelpers, ChangeMessage) {
    const uint32_t held = changeMessageNumber;
    changeMessageNumber = 0;
    EXPECT_EQ(isChangeMessage(0), 1) << "while no number is held";
    changeMessageNumber = held;
    EXPECT_EQ(isChangeMessage(held), 1);
    EXPECT_EQ(isChangeMessage(held + 1), 0);
}

// A store folder of 245 characters, the longest whose paths fit: an update takes its lock,
// writes and replaces there, and the file reads back (the lock's path is as long as the
// others, 254 characters).
TEST_F(StoreTest, UpdatesInAStoreFolderOfTheLongestLength) {
    ScratchDir scratch;
    std::filesystem::path folder = scratch.path();
    while (folder.string().size() < 245) {
        const size_t room = 245 - folder.string().size() - 1;
        folder /= std::string(room > 60 && room - 60 > 1 ? 60 : room, 'd');
    }
    std::filesystem::create_directories(folder);
    ASSERT_EQ(folder.string().size(), 245u);

    StorePaths paths;
    ASSERT_EQ(buildStorePathsIn(folder.string().c_str(), &paths), CSD_OK);
    ASSERT_EQ(std::string(paths.lock).size(), 254u);
    ASSERT_EQ(writeStoreFiles(&paths, "% Velmo-Current-Color-Space-Descriptor 0.006\n"
                                      "% creator: Calibrator\n% description: Monitor 1\n"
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
    EXPECT_FALSE(std::filesystem::exists(nativePath(paths.temporary)));

    // A replace that fails there (a folder holds the current name) leaves no temporary file.
    ASSERT_TRUE(std::filesystem::remove(nativePath(paths.current)));
    std::filesystem::create_directory(nativePath(paths.current));
    EXPECT_EQ(writeStoreFiles(&paths, "Cryptic CIEXYZ\n"), CSD_ERR_FAIL);
    EXPECT_TRUE(std::filesystem::exists(nativePath(paths.lock)));
    EXPECT_FALSE(std::filesystem::exists(nativePath(paths.temporary)));

    EXPECT_EQ(buildStorePathsIn((folder.string() + "e").c_str(), &paths), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

#ifndef _WIN32
TEST(StorePaths, JoinTheWindowsDirectoryAndTheName) {
    struct Case {
        const char *windir;
        const char *current;
        const char *temporary;
    };
    const Case cases[] = {
        {"\\", "\\CColorSD", "\\tempCCSD"},
        {"\\WINDOWS", "\\WINDOWS\\CColorSD", "\\WINDOWS\\tempCCSD"},
        {"/", "/CColorSD", "/tempCCSD"},
        // A short folder is a folder like any other: only a separator at its end is its own.
        {"/ab", "/ab\\CColorSD", "/ab\\tempCCSD"},
        {"/a", "/a\\CColorSD", "/a\\tempCCSD"},
        {"/a/", "/a/CColorSD", "/a/tempCCSD"},
        {"\\a\\", "\\a\\CColorSD", "\\a\\tempCCSD"},
    };
    for (const Case &c : cases) {
        setenv("WINDIR", c.windir, 1);
        char path[kStorePathBufferSize];
        ASSERT_EQ(buildStorePath(path, kCurrentStoreName), CSD_OK) << c.windir;
        EXPECT_STREQ(path, c.current);
        ASSERT_EQ(buildStorePath(path, kTemporaryStoreName), CSD_OK) << c.windir;
        EXPECT_STREQ(path, c.temporary);
    }
    // More than GetWindowsDirectoryA is given room for.
    const std::string tooLong = std::string("/").append(247, 'd');
    setenv("WINDIR", tooLong.c_str(), 1);
    char path[kStorePathBufferSize];
    EXPECT_EQ(buildStorePath(path, kCurrentStoreName), CSD_ERR_FAIL);
    unsetenv("WINDIR");
}

// A directory of exactly `length` characters inside `base`, made of nested folders.
std::string directoryOfLength(const std::string &base, size_t length) {
    std::string dir = base;
    while (dir.size() < length) {
        size_t segment = std::min<size_t>(100, length - dir.size() - 1);
        if (length - dir.size() - (segment + 1) == 1) --segment;  // no room left for a "/x"
        dir.append("/").append(segment, 'a');
        mkdir(dir.c_str(), 0700);
    }
    return dir;
}

TEST_F(StoreTest, FitsA245CharacterDirectoryButNot246) {
    const std::string fits = directoryOfLength(windows.path(), 245);
    setenv("WINDIR", fits.c_str(), 1);
    EXPECT_EQ(storePath(kCurrentStoreName).size(), 254u);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(fileContents(fits + "/CColorSD"), kExampleFile);

    const std::string tooLong = directoryOfLength(windows.path(), 246);
    setenv("WINDIR", tooLong.c_str(), 1);
    char path[kStorePathBufferSize];
    EXPECT_EQ(buildStorePath(path, kTemporaryStoreName), CSD_ERR_FAIL);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_ERR_FAIL);
    EXPECT_EQ(fileContents(tooLong + "/tempCCSD"), "<missing>");
}

// Each platform call of an update failing in turn: the result, and that the current file
// is the old descriptor whole, no temporary file is left and a watch heard nothing.
TEST_F(StoreTest, EveryFailingStepLeavesTheOldDescriptor) {
    const int watch = CCSDWatchOpen();
    ASSERT_GE(watch, 0);
    ASSERT_EQ(storeRecord(crypticXyzRecord(), "old", "old"), CSD_OK);
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    const std::string old = fileContents(storePath(kCurrentStoreName));

    hostResetFaults();
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(hostCallCount(HOST_CALL_LWRITE), 1) << "the header lines and the body in one write";
    ASSERT_EQ(storeRecord(crypticXyzRecord(), "old", "old"), CSD_OK);
    EXPECT_GE(CCSDWatchRead(watch), 1) << "two changes, perhaps heard as one";

    const std::vector<FaultCase> cases = {
        {"no store paths", HOST_CALL_GET_WINDOWS_DIRECTORY, 1, CSD_ERR_FAIL},
        {"the update lock, never had", HOST_CALL_CREATE_FILE, 1, CSD_ERR_FAIL, 1},
        {"create", HOST_CALL_LCREAT, 1, CSD_ERR_FAIL},
        {"no memory for the file", HOST_CALL_GLOBAL_ALLOC, 2, CSD_ERR_FAIL},  // 1: the record
        {"flush", HOST_CALL_FLUSH_FILE_BUFFERS, 1, CSD_ERR_IO},
        {"close", HOST_CALL_LCLOSE, 1, CSD_ERR_IO},
        {"the write", HOST_CALL_LWRITE, 1, CSD_ERR_IO},
        {"replace", HOST_CALL_MOVE_FILE, 1, CSD_ERR_FAIL},
    };

    for (const FaultCase &c : cases) {
        hostResetFaults();
        hostFailCall(c.call, c.nth, c.persist);
        EXPECT_EQ(storeRecord(crypticXyzRecord()), c.expected) << c.what << " " << c.nth;
        hostResetFaults();
        EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), old) << c.what << " " << c.nth;
        EXPECT_EQ(fileContents(storePath(kTemporaryStoreName)), "<missing>") << c.what;
        EXPECT_EQ(CCSDWatchRead(watch), 0) << c.what << " " << c.nth << ": heard";
    }

    // The update counts the file before it allocates: a file too large for readers takes no
    // block of its own, any other exactly one, and no memory for it is said so.
    CSDRecord tooLarge = crypticXyzRecord();
    tooLarge.kind = CSD_KIND_ONESTAGE;
    tooLarge.space = CSD_SPACE_RGB;
    const int32_t sizes[3] = {9400, -1, -1};
    std::memcpy(tooLarge.lmnTableSizes, sizes, sizeof sizes);
    hostResetFaults();
    EXPECT_EQ(storeRecord(tooLarge, "c", "d", std::vector<double>(9400, 0.5)), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(hostCallCount(HOST_CALL_GLOBAL_ALLOC), 1) << "the record's block only";
    hostResetFaults();
    EXPECT_EQ(storeRecord(crypticXyzRecord(), "old", "old"), CSD_OK);
    EXPECT_EQ(hostCallCount(HOST_CALL_GLOBAL_ALLOC), 2) << "the record's block and the file's";
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    hostResetFaults();
    hostFailCall(HOST_CALL_GLOBAL_ALLOC, 2, 0);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    hostResetFaults();
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), old);
    EXPECT_EQ(CCSDWatchRead(watch), 0);

    // On the host a denied replace is final at once: only Windows refuses one for a moment.
    hostFailCall(HOST_CALL_MOVE_FILE, 1, 0);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_ERR_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(hostCallCount(HOST_CALL_MOVE_FILE), 1);
    hostResetFaults();
    EXPECT_EQ(CCSDWatchRead(watch), 0);

    // A failed post still stores, and with no message number held (a static link that left
    // the attach step out) the change is heard all the same.
    hostFailCall(HOST_CALL_POST_MESSAGE, 1, 0);
    EXPECT_EQ(storeRecord(crypticXyzRecord()), CSD_OK);
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), kExampleFile);
    EXPECT_EQ(CCSDWatchRead(watch), 1);
    const uint32_t held = changeMessageNumber;
    changeMessageNumber = 0;
    EXPECT_EQ(storeRecord(crypticXyzRecord(), "old", "old"), CSD_OK);
    changeMessageNumber = held;
    EXPECT_EQ(CCSDWatchRead(watch), 1) << "no number held";
    EXPECT_EQ(fileContents(storePath(kCurrentStoreName)), old);
    CCSDWatchClose(watch);
}
#endif

}  // namespace
