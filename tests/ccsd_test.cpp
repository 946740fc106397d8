// The ccsd tool as its users run it: each command's output for a fixed store, its JSON read
// back, every error with its message and status, and watch seeing a set of another process.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "huereg.h"
#include "support/run_program.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace {

using huereg_test::ProgramRun;
using huereg_test::StoreTest;

ProgramRun ccsd(const std::vector<std::string> &arguments) {
    return huereg_test::runProgram(huereg_test::programBeside("ccsd"), arguments);
}

// A JSON text flattened to paths ("kind.name", "whitePoint[1]") and the values' texts.
class FlatJson {
public:
    explicit FlatJson(const std::string &text) : text_(text) {
        skipBlanks();
        ok_ = value("") && (skipBlanks(), at_ == text_.size() || text_.substr(at_) == "\n");
    }
    bool ok() const { return ok_; }
    bool has(const std::string &path) const { return values_.count(path) > 0; }
    std::string text(const std::string &path) const { return has(path) ? values_.at(path) : "<none>"; }
    double number(const std::string &path) const { return std::strtod(text(path).c_str(), nullptr); }

private:
    void skipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    bool string(std::string *out) {
        if (!take('"')) return false;
        out->clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\' && ++at_ >= text_.size()) return false;
            *out += text_[at_++];
        }
        return take('"');
    }
    bool value(const std::string &path) {
        skipBlanks();
        if (take('{')) {
            if (take('}')) return true;
            do {
                std::string key;
                if (!string(&key) || !take(':') || !value(path.empty() ? key : path + "." + key)) return false;
            } while (take(','));
            return take('}');
        }
        if (take('[')) {
            if (take(']')) return true;
            int index = 0;
            do {
                if (!value(path + "[" + std::to_string(index++) + "]")) return false;
            } while (take(','));
            return take(']');
        }
        std::string scalar;
        if (at_ < text_.size() && text_[at_] == '"') {
            if (!string(&scalar)) return false;
        } else {
            while (at_ < text_.size() && std::string(",}] \n").find(text_[at_]) == std::string::npos)
                scalar += text_[at_++];
            if (scalar.empty()) return false;
        }
        values_[path] = scalar;
        return true;
    }

    std::string text_;
    size_t at_ = 0;
    bool ok_ = false;
    std::map<std::string, std::string> values_;
};

constexpr char kSrgbBody[] =
    "Cryptic RGBExp\n"
    "0.950456 1.000000 1.089058\n"
    "0.000000 0.000000 0.000000\n"
    "0.412391 0.212639 0.019331\n"
    "0.357584 0.715169 0.119195\n"
    "0.180481 0.072192 0.950532\n"
    "2.20 2.20 2.20\n";

class Ccsd : public StoreTest {};

TEST_F(Ccsd, SetsAndShowsAPreset) {
    const ProgramRun set = ccsd({"set", "--preset", "srgb", "--creator", "Calibrator"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");

    const ProgramRun show = ccsd({"show"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out,
              "creator      Calibrator\n"
              "description  sRGB\n"
              "version      0.006\n"
              "kind         Cryptic (17)\n"
              "space        RGBExp (65)\n"
              "white point   0.950456   1.000000   1.089058\n"
              "black point   0.000000   0.000000   0.000000\n"
              "matrix LMN    0.412391   0.357584   0.180481\n"
              "              0.212639   0.715169   0.072192\n"
              "              0.019331   0.119195   0.950532\n"
              "exponents       2.2000     2.2000     2.2000\n"
              "red          x 0.640000  y 0.330000\n"
              "green        x 0.300000  y 0.600000\n"
              "blue         x 0.150000  y 0.060000\n"
              "white        x 0.312700  y 0.329000\n"
              "gammas          2.2000     2.2000     2.2000\n");

    const ProgramRun text = ccsd({"export", "--text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);

    const ProgramRun dictionary = ccsd({"export", "--dictionary"});
    ASSERT_EQ(dictionary.status, 0) << dictionary.err;
    EXPECT_EQ(dictionary.out.rfind("4 dict 4 {dup} repeat\n/WhitePoint [\n0.950456 1.000000 1.089058\n", 0), 0u)
        << dictionary.out;
    EXPECT_NE(dictionary.out.find("/DecodeLMN [\n{2.20 exp} bind dup dup\n] put\n"), std::string::npos);
}

TEST_F(Ccsd, ShowsJsonThatReadsBack) {
    ASSERT_EQ(ccsd({"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3127,0.329",
                    "--gamma", "1.8,2.2,2.4", "--description", "tab\tand \"quotes\""})
                  .status,
              0);
    const ProgramRun show = ccsd({"show", "--json"});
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
    EXPECT_NEAR(json.number("exponents[0]"), 1.8, 1e-12);
    EXPECT_NEAR(json.number("exponents[2]"), 2.4, 1e-12);
    EXPECT_NEAR(json.number("primaries.green.x"), 0.21, 1e-5);
    EXPECT_NEAR(json.number("primaries.white.y"), 0.329, 1e-5);
    EXPECT_NEAR(json.number("gammas[1]"), 2.2, 1e-12);
    EXPECT_FALSE(json.has("tableSizes[0]"));
}

TEST_F(Ccsd, StoresSampledCurvesAsTables) {
    ASSERT_EQ(ccsd({"set", "--preset", "srgb", "--sampled", "16"}).status, 0);
    const ProgramRun show = ccsd({"show", "--json"});
    const FlatJson json(show.out);
    ASSERT_TRUE(json.ok()) << show.out;
    EXPECT_EQ(json.text("kind.name"), "OneStage");
    EXPECT_EQ(json.text("space.name"), "RGB");
    EXPECT_EQ(json.text("tableSizes[0]") + json.text("tableSizes[1]") + json.text("tableSizes[2]"), "161616");
    EXPECT_NEAR(json.number("gammas[0]"), 2.2, 0.05) << "the piecewise curve fits about 2.2";

    const ProgramRun text = ccsd({"export", "--text"});
    EXPECT_NE(text.out.find("\n16 16 16\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0.0000 0.0056 0.0160 0.0331"), std::string::npos) << "the sRGB curve's first samples";
}

TEST_F(Ccsd, TakesDescriptorsFromFiles) {
    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt");
    huereg_test::writeFile(body, kSrgbBody);
    const ProgramRun text = ccsd({"export", "--text", "--from", body});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);

    const std::string store = dir.nativeFile("store");
    huereg_test::writeFile(store, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n"
                                              "% creator: Someone\n% description: From a file\n") +
                                      kSrgbBody);
    ASSERT_EQ(ccsd({"set", "--from", store}).status, 0);
    const FlatJson json(ccsd({"show", "--json"}).out);
    EXPECT_EQ(json.text("creator"), "Someone");
    EXPECT_EQ(json.text("description"), "From a file");
    ASSERT_EQ(ccsd({"set", "--from", body, "--creator", "me"}).status, 0);
    EXPECT_EQ(FlatJson(ccsd({"show", "--json"}).out).text("creator"), "me");
}

TEST_F(Ccsd, ReportsEveryErrorWithItsCauseAndStatus) {
    const std::string tooLong(256, 'c');
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"show"}, 1, "ccsd: no current descriptor, or it is not a descriptor file (CSD_ERR_IO, -10)\n"},
        {{"export", "--text"}, 1, "(CSD_ERR_IO, -10)"},
        {{"export", "--text", "--from", "/no/such/file"}, 1, "cannot open '/no/such/file' (CSD_ERR_IO, -10)"},
        {{}, 2, "ccsd: no command given\n"},
        {{"paint"}, 2, "ccsd: unknown command 'paint'\n"},
        {{"set", "--gamma", "x"}, 2, "--gamma: 'x' is not one or three positive numbers"},
        {{"set", "--gamma", "-1"}, 2, "--gamma: '-1'"},
        {{"set", "--primaries", "0.64,0.33"}, 2, "--primaries: '0.64,0.33' is not six numbers"},
        {{"set", "--white", "0.3,0.3"}, 2, "--white needs --primaries or --preset"},
        {{"set", "--preset", "cmyk"}, 2, "--preset: unknown preset 'cmyk'"},
        {{"set", "--sampled", "1"}, 2, "--sampled: '1' is not a whole number from 2 to 2048"},
        {{"set", "--creator", tooLong}, 2, "--creator: the text must be one line"},
        {{"set", "--description", "two\nlines"}, 2, "--description: the text must be one line"},
        {{"set", "--from", "x", "--preset", "srgb"}, 2, "--from cannot be combined with --preset"},
        {{"set", "--colour"}, 2, "unknown option '--colour'"},
        {{"set", "--preset"}, 2, "option '--preset' needs a value"},
        {{"show", "extra"}, 2, "unexpected argument 'extra'"},
        {{"export"}, 2, "give one of --text and --dictionary"},
        {{"watch", "--count", "0"}, 2, "--count: '0'"},
        {{"watch", "--timeout", "soon"}, 2, "--timeout: 'soon'"},
        {{"set", "--primaries", "0.1,0.1,0.2,0.2,0.3,0.3"}, 1, "(CSD_ERR_VALUE, -37)"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = ccsd(c.arguments);
        std::string what;
        for (const std::string &a : c.arguments) what += a + " ";
        EXPECT_EQ(run.status, c.status) << what << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_EQ(ccsd({"show"}).status, 1) << "nothing was stored by the refused commands";
}

TEST_F(Ccsd, HelpsAndTellsItsVersion) {
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--help"}, {"set", "--help"}, {"show", "--help"}, {"export", "--help"},
          {"watch", "--help"}}) {
        const ProgramRun run = ccsd(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: ccsd", 0), 0u) << run.out;
    }
    const ProgramRun version = ccsd({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ccsd ", 0), 0u);
}

// watch in one process sees the set of another.
TEST_F(Ccsd, WatchSeesASetFromAnotherProcess) {
    ASSERT_EQ(ccsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::BackgroundProgram watch(huereg_test::programBeside("ccsd"),
                                         {"watch", "--json", "--count", "2", "--timeout", "30"});
    ASSERT_TRUE(watch.waitForError("ccsd: watching for changes", 20000));
    ASSERT_EQ(ccsd({"set", "--preset", "rec2020"}).status, 0);
    ASSERT_EQ(ccsd({"set", "--preset", "display-p3", "--description", "second"}).status, 0);
    const ProgramRun run = watch.finish(30000);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t firstEnd = run.out.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << run.out;
    const FlatJson first(run.out.substr(0, firstEnd + 1));
    const FlatJson second(run.out.substr(firstEnd + 1));
    ASSERT_TRUE(first.ok() && second.ok()) << run.out;
    // The first change may already be overtaken by the second when it is read.
    EXPECT_TRUE(first.text("description") == "Rec. 2020" || first.text("description") == "second");
    EXPECT_EQ(second.text("description"), "second");
    EXPECT_NEAR(second.number("primaries.red.x"), 0.68, 1e-5);

    const ProgramRun quiet = ccsd({"watch", "--count", "1", "--timeout", "0.2"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.err.find("timed out after 0 of 1 changes"), std::string::npos) << quiet.err;
}

}  // namespace
