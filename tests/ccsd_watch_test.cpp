// ccsd watch: the sets of another process heard, its --exec command run after each reading,
// and what it says when it cannot watch.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/ccsd_run.h"
#include "support/flat_json.h"
#ifndef _WIN32
#include <cstdlib>

#include "support/child_process.h"
#endif

namespace {

using huereg_test::Ccsd;
using huereg_test::FlatJson;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;

// The lines of a program's output, without the carriage returns of Windows programs.
std::vector<std::string> outputLines(const std::string &out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// watch in one process sees the sets of another, printing each reading of the latest
// descriptor and running its --exec command after it.
TEST_F(Ccsd, WatchSeesASetFromAnotherProcess) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::BackgroundProgram watch(
        huereg_test::programBeside("ccsd"),
        {"watch", "--json", "--count", "2", "--timeout", "30", "--exec", "echo ran"});
    ASSERT_TRUE(watch.waitForError("ccsd: watching for changes", 20000));
    ASSERT_EQ(runCcsd({"set", "--preset", "rec2020"}).status, 0);
    ASSERT_EQ(runCcsd({"set", "--preset", "display-p3", "--description", "second"}).status, 0);
    const ProgramRun run = watch.finish(30000);
    ASSERT_EQ(run.status, 0) << run.err;
    // Two changes that came close together are one reading: one or two descriptors, each
    // followed by the command's line, the last one the second set.
    const std::vector<std::string> lines = outputLines(run.out);
    ASSERT_TRUE(lines.size() == 2 || lines.size() == 4) << run.out;
    for (size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_TRUE(FlatJson(lines[i]).ok()) << lines[i];
        EXPECT_EQ(lines[i + 1], "ran");
    }
    const FlatJson last(lines[lines.size() - 2]);
    EXPECT_EQ(last.text("description"), "second");
    EXPECT_NEAR(last.number("primaries.red.x"), 0.68, 1e-5);
    EXPECT_TRUE(lines.size() == 2 || FlatJson(lines[0]).text("description") == "Rec. 2020") << run.out;

    const ProgramRun quiet = runCcsd({"watch", "--count", "1", "--timeout", "0.2"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.err.find("timed out after 0 of 1 changes"), std::string::npos) << quiet.err;
}

// A failing --exec command is reported and watching goes on; an empty one is refused.
TEST_F(Ccsd, WatchReportsAFailingCommandAndGoesOn) {
    huereg_test::BackgroundProgram watch(huereg_test::programBeside("ccsd"),
                                         {"watch", "--count", "2", "--timeout", "30", "--exec", "exit 3"});
    ASSERT_TRUE(watch.waitForError("ccsd: watching for changes", 20000));
    ASSERT_EQ(runCcsd({"set", "--preset", "rec709"}).status, 0);
    ASSERT_TRUE(watch.waitForError("the --exec command exited with status 3", 20000));
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    const ProgramRun run = watch.finish(30000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.rfind("description  sRGB"), std::string::npos) << run.out;

    const ProgramRun empty = runCcsd({"watch", "--exec", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("--exec: the command is empty"), std::string::npos) << empty.err;
#ifndef _WIN32
    // With no store folder there is nothing to watch, and ccsd says which folder it lacks.
    const std::string missing = windows.path() + "/missing";
    setenv("WINDIR", missing.c_str(), 1);
    const ProgramRun none = runCcsd({"watch", "--timeout", "1"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("cannot watch the store folder " + missing + ": No such file or directory"),
              std::string::npos) << none.err;
#endif
}

#ifndef _WIN32
// At the user's limit on inotify instances watch says which limit it met, not that it ran
// out of descriptors.
TEST_F(Ccsd, WatchNamesTheInotifyInstanceLimit) {
    const std::string ccsd = huereg_test::programBeside("ccsd");
    const huereg_test::ChildOutcome outcome = huereg_test::runInChild(
        [&] {
            const std::string refused = huereg_test::holdEveryInotifyInstance();
            if (!refused.empty()) return "skipped: " + refused;
            const ProgramRun run = huereg_test::runProgram(ccsd, {"watch", "--timeout", "1"});
            return std::to_string(run.status) + " " + run.err;
        },
        30);
    ASSERT_TRUE(outcome.ended) << outcome.report;
    if (outcome.report.rfind("skipped: ", 0) == 0) GTEST_SKIP() << outcome.report;
    EXPECT_EQ(outcome.report.rfind("1 ccsd: cannot watch the store folder " + windows.path() + ": ", 0), 0u)
        << outcome.report;
    EXPECT_NE(outcome.report.find("fs.inotify.max_user_instances"), std::string::npos) << outcome.report;
    EXPECT_EQ(outcome.report.find("Too many open files"), std::string::npos) << outcome.report;
}
#endif

}  // namespace
