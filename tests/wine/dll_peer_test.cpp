// The 32-bit and the 64-bit HUEREG32.dll side by side on one Wine prefix: this program and
// the peer (dll_test of the other Windows build, HUEREG_PEER_PROGRAM) share the store file
// and the change message, each through its own DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dll_processes.h"
#include "huereg.h"

namespace {

using namespace huereg_dll_test;

class DllPeer : public ::testing::Test {
protected:
    void SetUp() override {
        peer_ = peerProgram();
        if (peer_.empty()) GTEST_SKIP() << "no peer build configured (HUEREG_PEER_BUILD)";
        if (GetFileAttributesA(peer_.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "the peer " << peer_ << " is not built";
    }
    std::string peer_;
};

TEST_F(DllPeer, AnUpdateHereIsHeardAndReadByThePeer) {
    const std::string creator = std::string(selfArchitecture()) + " process";
    EXPECT_EQ(storeExampleHeardBy(peer_, creator.c_str()), 0u)
        << "the " << peerArchitecture() << " listener did not get the change message";
    EXPECT_EQ(runHelper(peer_, {"--read", creator}), 0u)
        << "the " << peerArchitecture() << " reader did not find the record";
}

TEST_F(DllPeer, AnUpdateByThePeerIsHeardAndReadHere) {
    ChangeWindow window;
    ASSERT_TRUE(window.ready());
    const std::string creator = std::string(peerArchitecture()) + " process";
    ASSERT_EQ(runHelper(peer_, {"--update", creator}), 0u);
    EXPECT_TRUE(window.waitForChange(kHelperTimeoutMs)) << "the peer's update was not heard";
    EXPECT_EQ(readExample(creator.c_str()), 0);
}

// Writers, readers and listeners of both architectures at once: every reading finds a whole
// record of one writer or the other, and each listener hears every update of both.
TEST_F(DllPeer, UpdatesAndReadsOfBothArchitecturesLoseNothing) {
    const std::string self = selfProgram();
    std::vector<LoadCount> counts;
    ASSERT_TRUE(runLoad({{self, 0}, {peer_, 1}, {self, kReader}, {peer_, kReader},
                         {self, kListener}, {peer_, kListener}},
                        2000, counts));
    const LoadCount &ourWriter = counts[0], &peerWriter = counts[1];
    const LoadCount &ourReader = counts[2], &peerReader = counts[3];
    const long updates = ourWriter.done + peerWriter.done;
    const long failures = ourWriter.failed + peerWriter.failed + ourReader.failed + peerReader.failed;
    const char *us = selfArchitecture();
    const char *them = peerArchitecture();
    std::printf("across architectures (Wine): updates %ld (%s %ld, %s %ld), failures %ld\n", updates,
                us, ourWriter.done, them, peerWriter.done, failures);
    std::printf("  %s reader: %ld reads, %ld of %s updates, %ld of %s updates\n", us, ourReader.done,
                ourReader.fromFirst, us, ourReader.fromSecond, them);
    std::printf("  %s reader: %ld reads, %ld of %s updates, %ld of %s updates\n", them, peerReader.done,
                peerReader.fromFirst, us, peerReader.fromSecond, them);
    std::printf("  %s listener heard %ld of the %ld updates; %s listener heard %ld\n", us, counts[4].done,
                updates, them, counts[5].done);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(ourWriter.done, 0);
    EXPECT_GT(peerWriter.done, 0);
    EXPECT_GT(ourReader.fromSecond, 0) << "the " << us << " reader never read a " << them << " update";
    EXPECT_GT(peerReader.fromFirst, 0) << "the " << them << " reader never read a " << us << " update";
    EXPECT_EQ(counts[4].done, updates) << "changes heard by the " << us << " listener";
    EXPECT_EQ(counts[5].done, updates) << "changes heard by the " << them << " listener";
}

}  // namespace
