// ccsd.exe relay beside Windows programs: a replacement of the store file that no change
// message follows is announced once; an update through the DLL, which posts its own message,
// is not announced again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "dll_processes.h"
#include "huereg.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using namespace huereg_dll_test;
using huereg_test::BackgroundProgram;
using huereg_test::ProgramRun;

// Longer than the relay waits for an updater's own message (half a second): a second
// announcement would come within it.
constexpr DWORD kQuietAfterMs = 1500;

std::string windowsFile(const char *name) {
    char directory[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    return std::string(directory, length < sizeof directory ? length : 0) + "\\" + name;
}

// The relay running beside a top-level window of this process; stopped by WM_CLOSE.
class Relay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(storeExample("before the relay"), CSD_OK);
        window_ = std::make_unique<ChangeWindow>();
        ASSERT_TRUE(window_->ready());
        relay_ = std::make_unique<BackgroundProgram>(huereg_test::programBeside("ccsd"),
                                                     std::vector<std::string>{"relay"});
        ASSERT_TRUE(relay_->waitForError("ccsd: relaying changes of ", 20000));
    }
    void TearDown() override {
        if (relay_ == nullptr) return;
        const HWND window = relayWindow();
        EXPECT_NE(window, nullptr);
        if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
        const ProgramRun run = relay_->finish(10000);
        EXPECT_EQ(run.status, 0) << "the relay ends at WM_CLOSE: " << run.err;
    }

    std::unique_ptr<ChangeWindow> window_;
    std::unique_ptr<BackgroundProgram> relay_;
};

// Replaces the store file as a program outside the DLL would, with a copy whose creator
// `from` (of the same length) reads `to`; no message follows.
void replaceOutsideTheDll(const char *from, const char *to) {
    const std::string current = windowsFile("CColorSD");
    std::string text = huereg_test::fileContents(current);
    const size_t creator = text.find(from);
    ASSERT_NE(creator, std::string::npos) << text;
    text.replace(creator, std::strlen(from), to);
    const std::string replacement = windowsFile("relayTest");
    huereg_test::writeFile(replacement, text);
    ASSERT_TRUE(MoveFileExA(replacement.c_str(), current.c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST_F(Relay, AnnouncesAReplacementThatNoMessageFollowsOnce) {
    replaceOutsideTheDll("before the relay", "outside the DLL!");
    EXPECT_EQ(window_->countChanges(kHelperTimeoutMs, kQuietAfterMs), 1);
    EXPECT_EQ(readExample("outside the DLL!"), 0);

    // A store file removed is no descriptor to announce; one made again in its place is.
    const std::string current = windowsFile("CColorSD");
    const std::string text = huereg_test::fileContents(current);
    ASSERT_TRUE(DeleteFileA(current.c_str()));
    EXPECT_EQ(window_->countChanges(kQuietAfterMs, 0), 0);
    huereg_test::writeFile(current, text);
    EXPECT_EQ(window_->countChanges(kHelperTimeoutMs, kQuietAfterMs), 1);
    EXPECT_EQ(readExample("outside the DLL!"), 0);
}

// The updater's own message, from this process or another, and from updates that come close
// together, is all that is heard.
TEST_F(Relay, StaysSilentForUpdatesThroughTheDll) {
    struct Case {
        const char *what;
        int updates;
        bool here;
    };
    for (const Case &c : {Case{"an update in this process", 1, true},
                          Case{"an update in another process", 1, false},
                          Case{"two updates in a row", 2, true}}) {
        for (int update = 0; update < c.updates; ++update) {
            if (c.here) {
                ASSERT_EQ(storeExample(c.what), CSD_OK) << c.what;
            } else {
                ASSERT_EQ(runHelper(selfProgram(), {"--update", c.what}), 0u) << c.what;
            }
        }
        EXPECT_EQ(window_->countChanges(kHelperTimeoutMs, kQuietAfterMs), c.updates) << c.what;
    }
}

// A replacement outside the DLL right after a burst of updates through it is still
// announced: the burst's messages announce the burst alone.
TEST_F(Relay, AnnouncesAReplacementRightAfterUpdatesThroughTheDll) {
    constexpr int kBurst = 10;
    for (int update = 0; update < kBurst; ++update)
        ASSERT_EQ(storeExample("update of a burst"), CSD_OK) << update;
    replaceOutsideTheDll("update of a burst", "outside the DLL!");
    EXPECT_EQ(window_->countChanges(kHelperTimeoutMs, kQuietAfterMs), kBurst + 1);
    EXPECT_EQ(readExample("outside the DLL!"), 0);
}

TEST_F(Relay, RunsOnceASession) {
    const ProgramRun second = huereg_test::runProgram(huereg_test::programBeside("ccsd"), {"relay"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "ccsd: another ccsd relay already runs in this session (CSD_ERR_FAIL, -1)\n");
}

// A lock of the relay's name that another user's program made first silences no relay.
TEST(RelayLock, MadeByAnotherUserSilencesNoRelay) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;  // an owner that no user's own objects are given
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, everyone, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const HANDLE squatter = CreateMutexA(&attributes, FALSE, "Local\\HUEREG32 ccsd relay");
    ASSERT_NE(squatter, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a relay runs already";

    BackgroundProgram relay(huereg_test::programBeside("ccsd"), {"relay"});
    EXPECT_TRUE(relay.waitForError("ccsd: relaying changes of ", 20000));
    const HWND window = relayWindow();
    if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
    const ProgramRun run = relay.finish(10000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("is another user's: relaying without it"), std::string::npos) << run.err;
    CloseHandle(squatter);
    FreeSid(everyone);
}

}  // namespace
