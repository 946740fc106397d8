// HUEREG32.dll in real Windows processes: this program is linked against the import
// library, as an application is, and starts a second copy of itself as a listener with a
// top-level window.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "huereg.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

constexpr char kListenArgument[] = "--listen";
constexpr char kReadArgument[] = "--read";
constexpr char kLoadArgument[] = "--load";
constexpr DWORD kListenTimeoutMs = 10000;

HMODULE library() { return GetModuleHandleA("HUEREG32.dll"); }

CSDRecord exampleRecord() { return huereg_test::crypticXyzRecord(); }

TEST(Dll, ExportsByNameAndOrdinalOnly) {
    HMODULE dll = library();
    ASSERT_NE(dll, nullptr) << "the program was loaded with the DLL";
    FARPROC byName = GetProcAddress(dll, "CCSDUpdate");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(7)), byName);
    // Called through the address found by name, in the Windows API convention.
    using UpdateFunction = int32_t(WINAPI *)(HGLOBAL, const char *, const char *);
    const auto update = reinterpret_cast<UpdateFunction>(reinterpret_cast<void *>(byName));
    EXPECT_EQ(update(nullptr, "c", "d"), CSD_ERR_HANDLE);
    for (WORD ordinal : {1, 5, 8, 9, 11, 13, 21, 22}) {
        EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
    }
    for (const char *name : {"ccsdupdate", "_CCSDUpdate@12", "CCSDUpdate@12", "libraryEntry"}) {
        EXPECT_EQ(GetProcAddress(dll, name), nullptr) << name;
    }
}

// The listener: a second process with a top-level window that waits for the change message
// under the number it registered itself, then exits 0.
int listen(const char *readyEventName) {
    const UINT number = RegisterWindowMessageA(CSD_CHANGE_MESSAGE_NAME);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "HueregChangeListener";
    if (number == 0 || RegisterClassA(&windowClass) == 0) return 2;
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "listener", WS_OVERLAPPED, 0, 0,
                                  10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, readyEventName);
    if (window == nullptr || ready == nullptr) return 3;
    SetEvent(ready);
    CloseHandle(ready);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kListenTimeoutMs) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == number && message.wParam == 0 && message.lParam == 0) {
                DestroyWindow(window);
                return 0;
            }
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    DestroyWindow(window);
    return 4;
}

TEST(Dll, AnUpdatePostsToATopLevelWindowOfAnotherProcess) {
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    const std::string eventName = "HueregListenerReady-" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready, nullptr);
    std::string command = std::string("\"") + self + "\" " + kListenArgument + " " + eventName;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
    ASSERT_EQ(WaitForSingleObject(ready, kListenTimeoutMs), WAIT_OBJECT_0) << "listener ready";

    // This process never registered the message itself: the DLL did at attach.
    HGLOBAL record = huereg_test::makeRecordBlock(exampleRecord());
    EXPECT_EQ(CCSDUpdate(record, "Calibrator", "Monitor 1"), CSD_OK);
    EXPECT_EQ(GlobalFlags(record) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(record);

    ASSERT_EQ(WaitForSingleObject(child.hProcess, kListenTimeoutMs + 5000), WAIT_OBJECT_0);
    DWORD status = 99;
    GetExitCodeProcess(child.hProcess, &status);
    EXPECT_EQ(status, 0u) << "the listener did not get the change message";
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_EQ(huereg_test::fileContents(std::string(windows) + "\\CColorSD"),
              "% Velmo-Current-Color-Space-Descriptor 0.006\n"
              "% creator: Calibrator\n"
              "% description: Monitor 1\n"
              "Cryptic CIEXYZ\n"
              "0.950500 1.000000 1.089000\n"
              "0.000000 0.000000 0.000000\n");
}

// The reader: a second process that reads the current descriptor and checks its creator and
// white point; exits 0 when both are what the first process stored.
int readBack(const char *expectedCreator) {
    HGLOBAL record = nullptr;
    char version[256], creator[256], description[256];
    const int32_t result = CCSDGetInfo(&record, version, creator, description, nullptr, nullptr);
    if (result != CSD_OK || record == nullptr) return 10 - result;
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    const bool same = csd != nullptr && csd->kind == CSD_KIND_CRYPTIC &&
                      csd->space == CSD_SPACE_CIEXYZ && csd->whitePoint[0] == 0.9505 &&
                      std::strcmp(creator, expectedCreator) == 0 &&
                      std::strcmp(version, "0.006") == 0;
    GlobalUnlock(record);
    GlobalFree(record);
    return same ? 0 : 5;
}

// Runs this program again with `arguments`; gives its exit code.
DWORD runSelf(const std::string &arguments) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) return 100;
    std::string command = std::string("\"") + self + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child))
        return 101;
    DWORD status = 102;
    if (WaitForSingleObject(child.hProcess, kListenTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return status;
}

TEST(Dll, ARecordStoredByOneProcessIsReadByAnother) {
    const std::string creator = "process-" + std::to_string(GetCurrentProcessId());
    HGLOBAL record = huereg_test::makeRecordBlock(exampleRecord());
    ASSERT_EQ(CCSDUpdate(record, creator.c_str(), "shared"), CSD_OK);
    GlobalFree(record);
    EXPECT_EQ(runSelf(std::string(kReadArgument) + " " + creator), 0u);
}

// One process of the load test: writer w (or a reader for -1) updates (or reads) the store
// for `milliseconds` and prints its count of operations and of failures.
int runLoad(int writer, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    long done = 0, failed = 0;
    int32_t lastCode = 0;
    while (GetTickCount() - start < milliseconds) {
        bool ok = false;
        if (writer >= 0) {
            CSDRecord record = exampleRecord();
            record.whitePoint[0] = 0.9 + writer / 100.0;
            HGLOBAL block = huereg_test::makeRecordBlock(record);
            lastCode = CCSDUpdate(block, ("writer " + std::to_string(writer)).c_str(), "load");
            ok = lastCode == CSD_OK;
            GlobalFree(block);
        } else {
            HGLOBAL block = nullptr;
            char creator[256];
            lastCode = CCSDGetInfo(&block, nullptr, creator, nullptr, nullptr, nullptr);
            if (lastCode == CSD_OK) {
                const CSDRecord got = huereg_test::readRecord(block);
                const int w = static_cast<int>(std::lround((got.whitePoint[0] - 0.9) * 100));
                ok = std::string(creator) == "writer " + std::to_string(w) && got.whitePoint[2] == 1.089;
            }
            if (block != nullptr) GlobalFree(block);
            Sleep(1);  // a reader that does something with what it read
        }
        ++done;
        failed += ok ? 0 : 1;
        if (!ok) std::fprintf(stderr, "%s failed: %d (error %lu)\n", writer >= 0 ? "update" : "read",
                              static_cast<int>(lastCode), GetLastError());
    }
    std::printf("%ld %ld\n", done, failed);
    return 0;
}

// Updating and reading processes on one store: every reading finds what a writer wrote.
TEST(Dll, UpdatesAndReadsOfSeveralProcessesNeverSeeAPartialStore) {
    HGLOBAL first = huereg_test::makeRecordBlock(exampleRecord());
    ASSERT_EQ(CCSDUpdate(first, "writer 5", "load"), CSD_OK);
    GlobalFree(first);
    std::vector<std::unique_ptr<huereg_test::BackgroundProgram>> children;
    for (int writer : {0, 1, -1, -1}) {
        children.push_back(std::make_unique<huereg_test::BackgroundProgram>(
            huereg_test::programBeside("dll_test"),
            std::vector<std::string>{kLoadArgument, std::to_string(writer), "1500"}));
    }
    long updates = 0, reads = 0, failures = 0;
    for (size_t c = 0; c < children.size(); ++c) {
        const huereg_test::ProgramRun run = children[c]->finish(30000);
        ASSERT_EQ(run.status, 0) << run.err;
        long done = 0, failed = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str(), "%ld %ld", &done, &failed), 2) << run.out;
        EXPECT_EQ(failed, 0) << run.err.substr(0, 400);
        (c < 2 ? updates : reads) += done;
        failures += failed;
    }
    std::printf("under load (Wine): %ld updates, %ld reads, %ld failures\n", updates, reads, failures);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(updates, 0);
    EXPECT_GT(reads, 0);
}

TEST(Dll, ReadsThroughTheExportFoundByOrdinal) {
    FARPROC byName = GetProcAddress(library(), "CCSDGetInfo");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(library(), MAKEINTRESOURCEA(12)), byName);
    using GetInfoFunction =
        int32_t(WINAPI *)(HGLOBAL *, char *, char *, char *, int32_t *, int32_t *);
    const auto getInfo = reinterpret_cast<GetInfoFunction>(reinterpret_cast<void *>(byName));
    HGLOBAL record = huereg_test::makeRecordBlock(exampleRecord());
    ASSERT_EQ(CCSDUpdate(record, "c", "d"), CSD_OK);
    GlobalFree(record);
    int32_t kind = 0, space = 0;
    EXPECT_EQ(getInfo(nullptr, nullptr, nullptr, nullptr, &kind, &space), CSD_OK);
    EXPECT_EQ(kind, CSD_KIND_CRYPTIC);
    EXPECT_EQ(space, CSD_SPACE_CIEXYZ);
}

TEST(Dll, RefusesWhatItCannotStore) {
    EXPECT_EQ(CCSDUpdate(nullptr, "c", "d"), CSD_ERR_HANDLE);
    HGLOBAL record = huereg_test::makeRecordBlock(exampleRecord());
    EXPECT_EQ(CCSDUpdate(record, "two\nlines", "d"), CSD_ERR_FAIL);
    EXPECT_EQ(GlobalFlags(record) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(record);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], kListenArgument) == 0) return listen(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], kReadArgument) == 0) return readBack(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], kLoadArgument) == 0)
        return runLoad(std::atoi(argv[2]), static_cast<DWORD>(std::atoi(argv[3])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
