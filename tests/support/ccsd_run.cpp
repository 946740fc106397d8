/*
 * Starts ccsd through runProgram and builds the store texts it reads, so that where the tool lies
 * and how a store file's header looks are settled in one place.
 */
#include "support/ccsd_run.h"

#include <gtest/gtest.h>

namespace huereg_test {

ProgramRun runCcsd(const std::vector<std::string> &arguments) {
    return runProgram(programBeside("ccsd"), arguments);
}

std::string storeFileText(const std::string &creator, const std::string &description,
                          const std::string &body) {
    return "% Velmo-Current-Color-Space-Descriptor 0.006\n% creator: " + creator + "\n% description: " + description +
           "\n" + body;
}

void setOddHeaderTexts(const ScratchDir &dir) {
    const std::string store = dir.nativeFile("odd-store");
    writeFile(store, storeFileText(kOddCreator, kOddDescription));
    // The tool reads the texts from a file because the bytes 0x01 and 0xE9 would be awkward to
    // pass as arguments.
    const ProgramRun set = runCcsd({"set", "--from", store});
    ASSERT_EQ(set.status, 0) << set.err;
}

void expectBoundedRuns(const std::vector<BoundedRun> &runs, const char *out) {
    for (const BoundedRun &c : runs) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = runProgram(c.program, c.arguments);
        // An expected error demands status 1 exactly, so a child killed by a signal, which POSIX
        // runs report as 128 or more, fails here.
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err);
        if (out != nullptr) {
            EXPECT_EQ(run.out, c.err.empty() ? out : "");
        }
    }
}

}  // namespace huereg_test
