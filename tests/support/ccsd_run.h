// What the ccsd suites share: running the tool, their fixture, the store texts they set and
// the header texts of every sort of byte.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

namespace huereg_test {

// ccsd beside the test program, run with `arguments`.
ProgramRun runCcsd(const std::vector<std::string> &arguments);

constexpr char kSrgbBody[] =
    "Cryptic RGBExp\n"
    "0.950456 1.000000 1.089058\n"
    "0.000000 0.000000 0.000000\n"
    "0.412391 0.212639 0.019331\n"
    "0.357584 0.715169 0.119195\n"
    "0.180481 0.072192 0.950532\n"
    "2.20 2.20 2.20\n";

// A whole store file with these header texts.
std::string storeFileText(const std::string &creator, const std::string &description,
                          const std::string &body = kSrgbBody);

// Header texts of bytes of every sort: Latin-1, control characters, well-formed UTF-8 of one
// to three bytes, markup, and ill-formed pieces (a surrogate, a code point beyond U+10FFFF,
// an overlong '/', a sequence cut short), which become one U+FFFD for each maximal subpart.
constexpr char kOddCreator[] = "caf\xe9 \x01\x1f\x7f \"q\" \\";
constexpr char kOddDescription[] =
    "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 <&> \x01\t \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xe2\x82";
#define CCSD_FFFD "\xef\xbf\xbd"
constexpr char kOddCreatorAsUtf8[] = "caf" CCSD_FFFD " \x01\x1f\x7f \"q\" \\";
constexpr char kOddDescriptionAsUtf8[] = "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 <&> \x01\t " CCSD_FFFD CCSD_FFFD CCSD_FFFD
                                         " " CCSD_FFFD CCSD_FFFD CCSD_FFFD CCSD_FFFD " " CCSD_FFFD CCSD_FFFD " " CCSD_FFFD;
// The description as SVG text: markup escaped, the control character not allowed in XML
// replaced too.
constexpr char kOddDescriptionInSvg[] = "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 &lt;&amp;&gt; " CCSD_FFFD "\t " CCSD_FFFD
                                        CCSD_FFFD CCSD_FFFD " " CCSD_FFFD CCSD_FFFD CCSD_FFFD CCSD_FFFD " " CCSD_FFFD
                                        CCSD_FFFD " " CCSD_FFFD;

// Makes the descriptor with kOddCreator and kOddDescription the current one.
void setOddHeaderTexts(const ScratchDir &dir);

// A run of ccsd (or of a shell that feeds it) on bounded input, and what it must print on
// standard error; an empty error: it succeeds.
struct BoundedRun {
    std::string program;
    std::vector<std::string> arguments;
    std::string err;
};

// Each run ends with status 0 and prints `out` (when given), or with status 1 and its error.
void expectBoundedRuns(const std::vector<BoundedRun> &runs, const char *out = nullptr);

// The fixture of every ccsd test: a store of its own.
class Ccsd : public StoreTest {};

}  // namespace huereg_test
