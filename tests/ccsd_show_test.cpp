// ccsd show: its JSON read back strictly, whatever bytes the header texts hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "huereg.h"
#include "support/ccsd_run.h"
#include "support/flat_json.h"

namespace {

using huereg_test::Ccsd;
using huereg_test::FlatJson;
using huereg_test::kOddCreatorAsUtf8;
using huereg_test::kOddDescriptionAsUtf8;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;
using huereg_test::setOddHeaderTexts;

#ifndef _WIN32
// True when the host has python3, an independent judge of JSON and UTF-8.
bool hasPython() { return huereg_test::runProgram("/bin/sh", {"-c", "command -v python3"}).status == 0; }
#endif

TEST_F(Ccsd, ShowsJsonThatReadsBack) {
    ASSERT_EQ(runCcsd({"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3127,0.329",
                    "--gamma", "1.8,2.2,2.4", "--description", "tab\tand \"quotes\""})
                  .status,
              0);
    const ProgramRun show = runCcsd({"show", "--json"});
    ASSERT_EQ(show.status, 0) << show.err;
    const FlatJson json(show.out);
    ASSERT_TRUE(json.ok()) << show.out;
    EXPECT_EQ(json.text("creator"), "ccsd");
    EXPECT_NE(json.text("description").find("and \"quotes\""), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("tab\\u0009and"), std::string::npos) << "a tab is escaped";
    EXPECT_EQ(json.text("version"), "0.006");
    EXPECT_EQ(json.text("kind.name"), "Cryptic");
    EXPECT_EQ(json.number("kind.code"), CSD_KIND_CRYPTIC);
    EXPECT_EQ(json.text("space.name"), "RGBExp");
    EXPECT_EQ(json.number("space.code"), CSD_SPACE_RGBEXP);
    EXPECT_NEAR(json.number("whitePoint[0]"), 0.950456, 5e-7);
    EXPECT_EQ(json.number("whitePoint[1]"), 1.0);
    EXPECT_NEAR(json.number("matrixLMN[3]"), 0.185558, 5e-7) << "green's X, Adobe RGB";
    EXPECT_FALSE(json.has("matrixLMN[9]"));
    // The same matrix by rows: row 0 holds the X of red, green and blue.
    for (int i = 0; i < 9; ++i) {
        const std::string row = "matrixLMNRows[" + std::to_string(i % 3) + "][" + std::to_string(i / 3) + "]";
        EXPECT_EQ(json.text(row), json.text("matrixLMN[" + std::to_string(i) + "]")) << row;
    }
    EXPECT_FALSE(json.has("matrixLMNRows[3][0]") || json.has("matrixLMNRows[0][3]"));
    EXPECT_NEAR(json.number("exponents[0]"), 1.8, 1e-12);
    EXPECT_NEAR(json.number("exponents[2]"), 2.4, 1e-12);
    EXPECT_NEAR(json.number("primaries.green.x"), 0.21, 1e-5);
    EXPECT_NEAR(json.number("primaries.white.y"), 0.329, 1e-5);
    EXPECT_NEAR(json.number("gammas[1]"), 2.2, 1e-12);
    EXPECT_FALSE(json.has("tableSizes[0]"));
    // Numbers as the store holds them (6 decimals for points, matrices and the primaries
    // computed from them, 2 for exponents), not the binary fractions they read back as.
    const std::pair<const char *, const char *> texts[] = {
        {"whitePoint[0]", "0.950456"}, {"whitePoint[1]", "1"},       {"blackPoint[2]", "0"},
        {"matrixLMN[3]", "0.185558"},  {"exponents[0]", "1.8"},      {"gammas[2]", "2.4"},
        {"primaries.green.x", "0.21"}, {"primaries.white.y", "0.329"},
    };
    for (const auto &[path, text] : texts) EXPECT_EQ(json.text(path), text) << path;
}

// JSON is UTF-8 whatever bytes the header texts hold: well-formed characters pass through
// unchanged, control characters are escaped, each ill-formed piece is U+FFFD.
TEST_F(Ccsd, ShowsAnyHeaderTextAsValidJson) {
    huereg_test::ScratchDir dir;
    setOddHeaderTexts(dir);
    const ProgramRun show = runCcsd({"show", "--json"});
    ASSERT_EQ(show.status, 0) << show.err;
    const FlatJson json(show.out);
    ASSERT_TRUE(json.ok()) << show.out;
    EXPECT_EQ(json.text("creator"), kOddCreatorAsUtf8);
    EXPECT_EQ(json.text("description"), kOddDescriptionAsUtf8);
    EXPECT_NE(show.out.find("\"caf\\ufffd \\u0001\\u001f\x7f \\\"q\\\" \\\\\""), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 <&>"), std::string::npos) << "UTF-8 passes unescaped";
#ifndef _WIN32
    if (!hasPython()) GTEST_SKIP() << "no python3 to judge the JSON as well";
    // Python reads the JSON strictly and decodes the store file's own bytes as it pleases.
    const char *judge =
        "import json, sys\n"
        "d = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
        "lines = open(sys.argv[1], 'rb').read().split(b'\\n')\n"
        "ok = d['creator'] == lines[1][11:].decode('utf-8', 'replace') and "
        "d['description'] == lines[2][15:].decode('utf-8', 'replace')\n"
        "sys.exit(0 if ok else 1)\n";
    const ProgramRun python = huereg_test::runProgram(
        "/bin/sh", {"-c", "\"$0\" show --json | python3 -c \"$1\" \"$2\"", huereg_test::programBeside("ccsd"), judge,
                    dir.nativeFile("odd-store")});
    EXPECT_EQ(python.status, 0) << python.err;
#endif
}

}  // namespace
