// HUEREG32.dll in real Windows processes: this program is linked against the import
// library, as an application is, and starts copies of itself in helper roles (a listener
// with a top-level window, a reader, updaters).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dll_processes.h"
#include "huereg.h"
#include "support/test_support.h"

namespace {

using namespace huereg_dll_test;

HMODULE library() { return GetModuleHandleA("HUEREG32.dll"); }

TEST(Dll, ExportsByNameAndOrdinalOnly) {
    HMODULE dll = library();
    ASSERT_NE(dll, nullptr) << "the program was loaded with the DLL";
    FARPROC byName = GetProcAddress(dll, "CCSDUpdate");
    ASSERT_NE(byName, nullptr);
    // MAKEINTRESOURCEA makes this a lookup by ordinal; the same address shows that ordinal 7 and
    // the name lead to one function.
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(7)), byName);
    // Called through the address found by name, in the Windows API convention.
    using UpdateFunction = int32_t(WINAPI *)(HGLOBAL, const char *, const char *);
    const auto update = reinterpret_cast<UpdateFunction>(reinterpret_cast<void *>(byName));
    // A null handle is refused, so the call exercises the calling convention without changing the
    // store.
    EXPECT_EQ(update(nullptr, "c", "d"), CSD_ERR_HANDLE);
    for (WORD ordinal : {1, 5, 8, 9, 11, 13, 21, 22}) {
        EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    }
    // Export names are case-sensitive, and the stdcall decorations of a 32-bit build must not leak
    // into them.
    for (const char *name : {"ccsdupdate", "_CCSDUpdate@12", "CCSDUpdate@12", "libraryEntry"}) {
        EXPECT_EQ(GetProcAddress(dll, name), nullptr) << name;
    }
}

TEST(Dll, AnUpdatePostsToATopLevelWindowOfAnotherProcess) {
    // This process never registered the message itself: the DLL did at attach.
    EXPECT_EQ(storeExampleHeardBy(selfProgram(), "Calibrator"), 0u)
        << "the listener did not get the change message";

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    // Compares the whole file, so a change to the header lines, their order or the six decimals
    // shows here. The creator comes from the call above, the description from storeExample.
    EXPECT_EQ(huereg_test::fileContents(std::string(windows) + "\\CColorSD"),
              "% Velmo-Current-Color-Space-Descriptor 0.006\n"
              "% creator: Calibrator\n"
              "% description: shared\n"
              "Cryptic CIEXYZ\n"
              "0.950500 1.000000 1.089000\n"
              "0.000000 0.000000 0.000000\n");
}

TEST(Dll, ARecordStoredByOneProcessIsReadByAnother) {
    // The process id makes the creator differ from what other tests store, so a leftover record
    // cannot pass.
    const std::string creator = "process-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(storeExample(creator.c_str()), CSD_OK);
    EXPECT_EQ(runHelper(selfProgram(), {"--read", creator}), 0u);
}

// Updating and reading processes on one store, and a listener: every reading finds what a
// writer wrote, and every update is heard.
TEST(Dll, UpdatesAndReadsOfSeveralProcessesNeverSeeAPartialStore) {
    const std::string self = selfProgram();
    std::vector<LoadCount> counts;
    // The counts keep this order: 0 and 1 are the writers, 2 and 3 the readers, 4 the listener.
    // The sums below depend on it.
    ASSERT_TRUE(runLoad({{self, 0}, {self, 1}, {self, kReader}, {self, kReader}, {self, kListener}},
                        1500, counts));
    const long updates = counts[0].done + counts[1].done;
    const long reads = counts[2].done + counts[3].done;
    const long failures = counts[0].failed + counts[1].failed + counts[2].failed + counts[3].failed;
    std::printf("under load (Wine): %ld updates, %ld reads, %ld failures, %ld updates heard\n",
                updates, reads, failures, counts[4].done);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(updates, 0);
    EXPECT_GT(reads, 0);
    // Holds when each update sends exactly one message and none is lost or merged. The record that
    // runLoad stores first comes before the listener starts, so it is in neither number. An update
    // from any other program during the run would break the equality.
    EXPECT_EQ(counts[4].done, updates) << "changes heard";
}

TEST(Dll, ReadsThroughTheExportFoundByOrdinal) {
    FARPROC byName = GetProcAddress(library(), "CCSDGetInfo");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(library(), MAKEINTRESOURCEA(12)), byName);
    using GetInfoFunction =
        int32_t(WINAPI *)(HGLOBAL *, char *, char *, char *, int32_t *, int32_t *);
    const auto getInfo = reinterpret_cast<GetInfoFunction>(reinterpret_cast<void *>(byName));
    HGLOBAL record = huereg_test::makeRecordBlock(huereg_test::crypticXyzRecord());
    ASSERT_EQ(CCSDUpdate(record, "c", "d"), CSD_OK);
    GlobalFree(record);
    int32_t kind = 0, space = 0;
    // Null is passed for each output that is not wanted; here the two codes alone are asked for.
    EXPECT_EQ(getInfo(nullptr, nullptr, nullptr, nullptr, &kind, &space), CSD_OK);
    EXPECT_EQ(kind, CSD_KIND_CRYPTIC);
    EXPECT_EQ(space, CSD_SPACE_CIEXYZ);
}

TEST(Dll, RefusesWhatItCannotStore) {
    EXPECT_EQ(CCSDUpdate(nullptr, "c", "d"), CSD_ERR_HANDLE);
    HGLOBAL record = huereg_test::makeRecordBlock(huereg_test::crypticXyzRecord());
    // The store's header keeps each text on a line of its own, so a creator with a line break has
    // no valid form there.
    EXPECT_EQ(CCSDUpdate(record, "two\nlines", "d"), CSD_ERR_FAIL);
    // The refusal must release the block as a successful update does.
    EXPECT_EQ(GlobalFlags(record) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(record);
}

}  // namespace

int main(int argc, char **argv) {
    // Comes before GoogleTest starts: a helper that went on to run the tests would start further
    // helpers itself. Exit code 0 also ends the program here, and -1 means an ordinary test run.
    const int helperStatus = huereg_dll_test::runHelperRole(argc, argv);
    if (helperStatus >= 0) return helperStatus;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
