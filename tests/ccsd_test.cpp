// The ccsd tool as its users run it: each command's output for a fixed store, its JSON read
// back, every error with its message and status, and watch seeing a set of another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <cmath>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "failure_causes.h"
#include "huereg.h"
#include "store/store_paths.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif
#include "support/run_program.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

#ifdef HUEREG_HAVE_LCMS
#include <lcms2.h>
#endif

namespace {

using huereg_test::ProgramRun;
using huereg_test::StoreTest;

// The tool runs as a program of its own, so a set reaches a later show only through the store
// folder. The tests read three things from the result: `status`, `out` and `err`.
ProgramRun runCcsd(const std::vector<std::string> &arguments) {
    return huereg_test::runProgram(huereg_test::programBeside("ccsd"), arguments);
}

// The current store file as ccsd names it: the library's path, with the host's separators.
std::string shownStoreFile() { return huereg_test::nativePath(huereg_test::storePath("\\CColorSD")); }

// `text` followed by line feeds up to `size` bytes: the reader skips blank lines at the end.
std::string paddedTo(const std::string &text, size_t size) { return text + std::string(size - text.size(), '\n'); }

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no sequence cut short.
bool isUtf8(const std::string &text) {
    // The loop header has no step, because each branch advances `at` itself: by 1 for an ASCII
    // byte and by `length` for a longer sequence. A new branch must advance it too, or the loop
    // does not end.
    for (size_t at = 0; at < text.size();) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // The length comes from the lead byte alone. 0x80 to 0xBF are continuation bytes, 0xC0 and
        // 0xC1 could only begin overlong forms of ASCII, and 0xF5 upward would lie beyond
        // U+10FFFF, so these get length 0 and are refused below.
        const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4                   ? 4
                                                                               : 0;
        // The length is tested against the end of the text first, so that the loop below reads no
        // byte beyond it.
        if (length == 0 || at + length > text.size()) return false;
        // The mask drops the length marker of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. Each continuation byte then adds six bits. E2 82 AC gives 0x2, then 0x82,
        // then 0x20AC.
        uint32_t code = lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte(at + i) & 0x3F);
        }
        // Indexed by the sequence length, which is 2 to 4 here, so the first two entries only fill
        // places. E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong; ED A0 80
        // gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, which is too large.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// Appends the shortest UTF-8 form of `code`: 0xE9 becomes C3 A9. It tests neither for surrogates
// nor for values beyond U+10FFFF. Its caller, escape(), refuses lone surrogates, and the largest
// pair it can combine gives exactly 0x10FFFF.
void appendUtf8(std::string *out, uint32_t code) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A JSON text read as strictly as the JSON standard asks (UTF-8, no raw control characters in
// strings, escapes and numbers by the grammar) and flattened to paths ("kind.name",
// "whitePoint[1]") and the values' texts, strings decoded.
class FlatJson {
public:
    // The whole text is parsed here, so the accessors only look up results. On a failure `values_`
    // keeps what was read before the fault, which is why the tests look at ok() before they rely
    // on the values.
    explicit FlatJson(const std::string &text) : text_(text) {
        skipBlanks();
        // The order matters: the encoding is judged for the whole text first, then one value is
        // read, then nothing but blanks may follow. The line feed that ends a program's output is
        // accepted, while a second value or stray text after the first one is not.
        ok_ = isUtf8(text) && value("") && (skipBlanks(), at_ == text_.size());
    }
    bool ok() const { return ok_; }
    // Only strings, numbers and literals are recorded, under their full paths. An object or array
    // has no entry of its own: with "matrixLMN[0]" present, has("matrixLMN") is still false, and
    // an empty array leaves no trace.
    bool has(const std::string &path) const { return values_.count(path) > 0; }
    std::string text(const std::string &path) const { return has(path) ? values_.at(path) : "<none>"; }
    // strtod gives 0 for text that is no number, so a missing path, null and true read as 0 here.
    // An expectation of 0 should therefore go through text() or has(), as the check of
    // "blackPoint[2]" does with text().
    double number(const std::string &path) const { return std::strtod(text(path).c_str(), nullptr); }

private:
    // JSON knows just these four blanks. std::isspace would also let a vertical tab or a form feed
    // pass.
    void skipBlanks() {
        while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos) ++at_;
    }
    // Skips blanks, then consumes `c` if it comes next. When it does not, only the blanks are
    // gone, so the caller can try another character, as value() does with '{' and then '['.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    // Reads exactly four hex digits: "00e9" gives 0, 0, 14, then 14 * 16 + 9 = 233. After a
    // failure `at_` may stand in the middle of the digits, which does no harm, since a failure
    // here ends the whole parse.
    bool hexQuad(uint32_t *code) {
        if (at_ + 4 > text_.size()) return false;
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            // Each digit is tested before it is converted, so a sign or a blank, which strtoul
            // would accept, is refused. Upper case is folded first: 'E' becomes 'e' - 'a' + 10 =
            // 14.
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            *code = *code * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        return true;
    }
    // Called with `at_` just behind the backslash. It appends the decoded character to `out` and
    // leaves `at_` behind the whole escape.
    bool escape(std::string *out) {
        if (at_ >= text_.size()) return false;
        const char c = text_[at_++];
        // Two parallel lists: the place of a letter in `simple` is the place of its meaning in
        // `meant`. 'n' is at index 5 in the first, and the line feed is at index 5 in the second.
        // A change to one list needs the same change in the other.
        const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
        if (simple.find(c) != std::string::npos) return *out += meant[simple.find(c)], true;
        uint32_t code = 0;
        if (c != 'u' || !hexQuad(&code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {  // a surrogate pair
            uint32_t low = 0;
            if (text_.compare(at_, 2, "\\u") != 0 || (at_ += 2, !hexQuad(&low)) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low half that no high half came before stands for no character, and appendUtf8()
            // would turn it into ill-formed UTF-8.
            return false;
        }
        appendUtf8(out, code);
        return true;
    }
    // Reads a quoted string into `out`, without its quotes and with its escapes decoded. Keys and
    // values both come through here, so the paths are made of decoded keys.
    bool string(std::string *out) {
        if (!take('"')) return false;
        out->clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            // The cast to unsigned matters for the test below: where char is signed, the bytes of
            // a UTF-8 sequence are negative and would count as control characters.
            const auto c = static_cast<unsigned char>(text_[at_++]);
            // Control characters must come as escapes. DEL (0x7F) is not among those JSON forbids,
            // and the tests expect the tool to print it raw.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(out)) return false;
            } else {
                *out += static_cast<char>(c);
            }
        }
        // The loop stops at the closing quote or at the end of the text. In the second case take()
        // finds nothing, and the unterminated string is refused.
        return take('"');
    }
    // A number by the grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, or a literal.
    bool scalar(std::string *out) {
        // Only the beginning is compared, so "nullx" passes here as null. The leftover x is then
        // refused by the caller, which expects a comma, a closing bracket or the end.
        for (const char *literal : {"true", "false", "null"})
            if (text_.compare(at_, std::strlen(literal), literal) == 0) return at_ += std::strlen(literal), *out = literal, true;
        // The start is kept so that the number's text is recorded exactly as it was written. The
        // tests compare such texts to tell "0.21" from a longer fraction that rounds to the same
        // value.
        const size_t start = at_;
        // Steps over a run of digits and tells how many there were. The grammar needs at least one
        // in each of the three places where this is called.
        const auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const size_t integer = at_;
        // "0", "-0" and "0.5" pass, while "01" is refused because two digits begin with a zero.
        // The count is tested first, so text_[integer] is read only when a digit stands there.
        if (digits() == 0 || (text_[integer] == '0' && at_ - integer > 1)) return false;
        // Once the point is consumed a digit must follow: "1." is refused, and so is "1.e5".
        if (at_ < text_.size() && text_[at_] == '.' && (++at_, digits() == 0)) return false;
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            // An exponent needs digits after its letter and optional sign, so "2e" and "2e+" are
            // both refused.
            if (digits() == 0) return false;
        }
        *out = text_.substr(start, at_ - start);
        return true;
    }
    // Reads one value by recursive descent and records its leaves under `path`.
    // {"kind":{"code":17}} calls it with "", then "kind", then "kind.code", where "17" is stored.
    // The first fault returns false through all levels, with no second attempt.
    bool value(const std::string &path) {
        skipBlanks();
        if (take('{')) {
            // The empty object is settled before the loop, because the loop always asks for a
            // member. That also refuses a trailing comma: in {"a":1,} a key must follow the comma,
            // and '}' is none.
            if (take('}')) return true;
            do {
                std::string key;
                if (!(skipBlanks(), string(&key)) || !take(':') || !value(path.empty() ? key : path + "." + key)) return false;
            } while (take(','));
            return take('}');
        }
        if (take('[')) {
            if (take(']')) return true;
            // The index counts elements of any type, so an object in an array gets paths such as
            // "[2].name". As with objects, an element must follow each comma.
            int index = 0;
            do {
                if (!value(path + "[" + std::to_string(index++) + "]")) return false;
            } while (take(','));
            return take(']');
        }
        std::string item;
        // The next character decides the reading: a quote begins a string, and everything else
        // must be a number or a literal. An empty rest goes to scalar(), which refuses it because
        // it finds no digit.
        if (!(at_ < text_.size() && text_[at_] == '"' ? string(&item) : scalar(&item))) return false;
        // Strings and numbers are stored alike as text, so the string "1" and the number 1 cannot
        // be told apart later. If a key is repeated, the later value replaces the earlier one.
        values_[path] = item;
        return true;
    }

    std::string text_;
    // Index of the next unread byte. It only moves forward and stays at or below text_.size();
    // std::string::compare would throw if it were beyond.
    size_t at_ = 0;
    // Stays false until the constructor has seen the whole text to its end.
    bool ok_ = false;
    // The leaves by path, with string escapes decoded and numbers as they were written.
    std::map<std::string, std::string> values_;
};

// The text that follows the three header lines: kind and space, white point, black point, then the
// XYZ of red, green and blue on a line each, then the exponents. The three X values add up to the
// white's: 0.412391 + 0.357584 + 0.180481 = 0.950456. The show command prints the matrix the other
// way round, with X, Y and Z as its rows.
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
                          const std::string &body = kSrgbBody) {
    // The texts go in as they are, so a line feed in one of them would add a line and break the
    // three-line header. The bytes need not be UTF-8, which the tests with odd texts make use of.
    return "% Velmo-Current-Color-Space-Descriptor 0.006\n% creator: " + creator + "\n% description: " + description +
           "\n" + body;
}

// Header texts of bytes of every sort: Latin-1, control characters, well-formed UTF-8 of one
// to three bytes, markup, and ill-formed pieces (a surrogate, a code point beyond U+10FFFF,
// an overlong '/', a sequence cut short), which become one U+FFFD for each maximal subpart.
constexpr char kOddCreator[] = "caf\xe9 \x01\x1f\x7f \"q\" \\";
// In order: three whole characters of two and three bytes and one pair of them cut short at the
// end, with the ill-formed pieces between. A \x escape takes every hex digit that follows it, so
// each one here is followed by a blank, another escape or the end of the literal.
constexpr char kOddDescription[] =
    "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 <&> \x01\t \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xe2\x82";
// U+FFFD in UTF-8, as a literal of its own. Escapes are read before neighbouring literals are
// joined, so the text next to it cannot run into its last \x escape.
#define CCSD_FFFD "\xef\xbf\xbd"
// Only the Latin-1 byte E9 is replaced. It would open a three-byte sequence, but a blank follows
// it. The control characters stand here as they are, because FlatJson has decoded their escapes by
// the time of the comparison.
constexpr char kOddCreatorAsUtf8[] = "caf" CCSD_FFFD " \x01\x1f\x7f \"q\" \\";
// The counts follow from where each sequence stops being possible. ED may not be followed by A0,
// so ED A0 80 is three pieces; F4 may not be followed by 90, so four; C0 begins nothing, so C0 AF
// is two. E2 82 is a proper beginning that lacks its end, and becomes a single one.
constexpr char kOddDescriptionAsUtf8[] = "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 <&> \x01\t " CCSD_FFFD CCSD_FFFD CCSD_FFFD
                                         " " CCSD_FFFD CCSD_FFFD CCSD_FFFD CCSD_FFFD " " CCSD_FFFD CCSD_FFFD " " CCSD_FFFD;
// The description as SVG text: markup escaped, the control character not allowed in XML
// replaced too.
constexpr char kOddDescriptionInSvg[] = "\xc3\xa9 \xe2\x82\xac \xe8\x89\xb2 &lt;&amp;&gt; " CCSD_FFFD "\t " CCSD_FFFD
                                        CCSD_FFFD CCSD_FFFD " " CCSD_FFFD CCSD_FFFD CCSD_FFFD CCSD_FFFD " " CCSD_FFFD
                                        CCSD_FFFD " " CCSD_FFFD;

// Makes the descriptor with kOddCreator and kOddDescription the current one.
void setOddHeaderTexts(const huereg_test::ScratchDir &dir) {
    // The name is part of the contract: the Python check in ShowsAnyHeaderTextAsValidJson opens
    // "odd-store" in the same folder to compare the raw bytes.
    const std::string store = dir.nativeFile("odd-store");
    huereg_test::writeFile(store, storeFileText(kOddCreator, kOddDescription));
    // Neither --creator nor --description is given, so the texts of the file become those of the
    // store. The bytes travel in a file and not on a command line, where a host might convert
    // them.
    const ProgramRun set = runCcsd({"set", "--from", store});
    // A failed ASSERT leaves only this helper. The test that called it goes on, and its own checks
    // then fail as well.
    ASSERT_EQ(set.status, 0) << set.err;
}

// Standard input of the programs run while it lives: the file at `path`.
class StandardInputFrom {
public:
    // Changes the standard input of the test process itself, which the programs it starts then
    // inherit. It must therefore live only around the run it is meant for.
    explicit StandardInputFrom(const std::string &path) {
#ifdef _WIN32
        // The TRUE makes the handle inheritable. Without it a child process would be given a
        // handle value that means nothing to it.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        saved_ = GetStdHandle(STD_INPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, file_);
#else
        // The order counts: the original input is duplicated before descriptor 0 is overwritten,
        // or it could not be put back.
        saved_ = dup(0);
        const int file = open(path.c_str(), O_RDONLY);
        dup2(file, 0);
        // Descriptor 0 now refers to the file by itself, so the descriptor from open() is surplus.
        // Closing it does not close the input.
        close(file);
#endif
    }
    ~StandardInputFrom() {
#ifdef _WIN32
        // The old input is put back before the file's handle is closed, so the process is not left
        // with a closed handle as its standard input.
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        CloseHandle(file_);
#else
        // dup2 replaces the file at descriptor 0 and closes it there; after that the spare copy of
        // the original is no longer needed.
        dup2(saved_, 0);
        close(saved_);
#endif
    }
    // A copy would restore and close the same saved input a second time, and by then its number
    // could belong to another file.
    StandardInputFrom(const StandardInputFrom &) = delete;
    StandardInputFrom &operator=(const StandardInputFrom &) = delete;

private:
#ifdef _WIN32
    HANDLE file_, saved_;
#else
    // A duplicate of the original descriptor 0, owned by this object until the destructor closes
    // it.
    int saved_;
#endif
};

// ccsd run with its standard input read from `input`.
ProgramRun runCcsdReading(const std::string &input, const std::vector<std::string> &arguments) {
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement and the program would run with the old input. The original input is back when the
    // function returns.
    StandardInputFrom in(input);
    return runCcsd(arguments);
}

#ifndef _WIN32
// True when the host has python3, an independent judge of JSON and UTF-8.
bool hasPython() { return huereg_test::runProgram("/bin/sh", {"-c", "command -v python3"}).status == 0; }
#endif

// Gives the tests a suite name of their own over the store fixture. They count on starting without
// a current descriptor: several expect the first show to fail, and some end by checking that it
// still does.
class Ccsd : public StoreTest {};

TEST_F(Ccsd, SetsAndShowsAPreset) {
    const ProgramRun set = runCcsd({"set", "--preset", "srgb", "--creator", "Calibrator"});
    ASSERT_EQ(set.status, 0) << set.err;
    // A successful set prints nothing, so scripts can tell success by the status alone.
    EXPECT_EQ(set.out, "");

    const ProgramRun show = runCcsd({"show"});
    ASSERT_EQ(show.status, 0) << show.err;
    // Compared as a whole, so that a change of spacing or order is noticed too. The matrix is
    // printed with red, green and blue as columns, and the description "sRGB" comes from the
    // preset because none was given.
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

    const ProgramRun text = runCcsd({"export", "--text"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text export is the body alone, without the three header lines, which is also a form that
    // --from reads back.
    EXPECT_EQ(text.out, kSrgbBody);

    const ProgramRun dictionary = runCcsd({"export", "--dictionary"});
    ASSERT_EQ(dictionary.status, 0) << dictionary.err;
    // rfind with position 0 can match only at the beginning, so this asks for a prefix. The same
    // idiom serves the error messages below.
    EXPECT_EQ(dictionary.out.rfind("4 dict 4 {dup} repeat\n/WhitePoint [\n0.950456 1.000000 1.089058\n", 0), 0u)
        << dictionary.out;
    // The three exponents are equal here, so one procedure is written and duplicated twice instead
    // of being spelled out three times.
    EXPECT_NE(dictionary.out.find("/DecodeLMN [\n{2.20 exp} bind dup dup\n] put\n"), std::string::npos);
}

TEST_F(Ccsd, ShowsJsonThatReadsBack) {
    // Each channel gets a gamma of its own, and the green primary differs from sRGB's, so an
    // exchange of channels or a fallback to a preset would show in the values below.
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
    // Tested on the raw output, because FlatJson would decode the short escape \t to the same
    // character. A raw tab would already have failed ok().
    EXPECT_NE(show.out.find("tab\\u0009and"), std::string::npos) << "a tab is escaped";
    EXPECT_EQ(json.text("version"), "0.006");
    EXPECT_EQ(json.text("kind.name"), "Cryptic");
    EXPECT_EQ(json.number("kind.code"), CSD_KIND_CRYPTIC);
    EXPECT_EQ(json.text("space.name"), "RGBExp");
    EXPECT_EQ(json.number("space.code"), CSD_SPACE_RGBEXP);
    // Half a unit of the sixth decimal, the precision the store keeps for points and matrices.
    EXPECT_NEAR(json.number("whitePoint[0]"), 0.950456, 5e-7);
    EXPECT_EQ(json.number("whitePoint[1]"), 1.0);
    // The flat matrix runs by primaries, three numbers each: 0 to 2 are red's X, Y and Z, so index
    // 3 is the first of green.
    EXPECT_NEAR(json.number("matrixLMN[3]"), 0.185558, 5e-7) << "green's X, Adobe RGB";
    EXPECT_FALSE(json.has("matrixLMN[9]"));
    // The same matrix by rows: row 0 holds the X of red, green and blue.
    for (int i = 0; i < 9; ++i) {
        // The flat index divides into the primary (i / 3) and the coordinate (i % 3). For i = 5
        // that is green's Z, found in rows at [2][1].
        const std::string row = "matrixLMNRows[" + std::to_string(i % 3) + "][" + std::to_string(i / 3) + "]";
        EXPECT_EQ(json.text(row), json.text("matrixLMN[" + std::to_string(i) + "]")) << row;
    }
    // One place beyond each end is asked for, which together with the loop fixes the shape at
    // three rows, with no fourth row and no fourth column in the first.
    EXPECT_FALSE(json.has("matrixLMNRows[3][0]") || json.has("matrixLMNRows[0][3]"));
    EXPECT_NEAR(json.number("exponents[0]"), 1.8, 1e-12);
    EXPECT_NEAR(json.number("exponents[2]"), 2.4, 1e-12);
    // The tolerance is wider than for the matrix, because chromaticities are computed back from
    // values already rounded to six decimals.
    EXPECT_NEAR(json.number("primaries.green.x"), 0.21, 1e-5);
    EXPECT_NEAR(json.number("primaries.white.y"), 0.329, 1e-5);
    EXPECT_NEAR(json.number("gammas[1]"), 2.2, 1e-12);
    // This descriptor holds exponents and no tables. StoresSampledCurvesAsTables covers the kind
    // that has them.
    EXPECT_FALSE(json.has("tableSizes[0]"));
    // Numbers as the store holds them (6 decimals for points, matrices and the primaries
    // computed from them, 2 for exponents), not the binary fractions they read back as.
    const std::pair<const char *, const char *> texts[] = {
        {"whitePoint[0]", "0.950456"}, {"whitePoint[1]", "1"},       {"blackPoint[2]", "0"},
        {"matrixLMN[3]", "0.185558"},  {"exponents[0]", "1.8"},      {"gammas[2]", "2.4"},
        {"primaries.green.x", "0.21"}, {"primaries.white.y", "0.329"},
    };
    // Texts are compared, not numbers: 2.4 printed as 2.3999999999999999 would read back as the
    // same double and pass a numeric check.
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
    // GTEST_SKIP leaves the test at once, so the checks that need no Python have to stay above it.
    if (!hasPython()) GTEST_SKIP() << "no python3 to judge the JSON as well";
    // Python reads the JSON strictly and decodes the store file's own bytes as it pleases.
    const char *judge =
        "import json, sys\n"
        "d = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
        "lines = open(sys.argv[1], 'rb').read().split(b'\\n')\n"
        "ok = d['creator'] == lines[1][11:].decode('utf-8', 'replace') and "
        "d['description'] == lines[2][15:].decode('utf-8', 'replace')\n"
        "sys.exit(0 if ok else 1)\n";
    // The shell gets the program as $0, the script as $1 and the store file as $2, which spares
    // quoting the script inside a command. The pipeline's status is that of python3. The script
    // cuts 11 and 15 bytes from the header lines, the lengths of "% creator: " and "% description:
    // ".
    const ProgramRun python = huereg_test::runProgram(
        "/bin/sh", {"-c", "\"$0\" show --json | python3 -c \"$1\" \"$2\"", huereg_test::programBeside("ccsd"), judge,
                    dir.nativeFile("odd-store")});
    EXPECT_EQ(python.status, 0) << python.err;
#endif
}

#ifdef HUEREG_HAVE_LCMS
// An ICC profile without what changes from one second to the next: its creation date and
// time (header bytes 24 to 35) and the profile ID, a digest that covers them (bytes 84 to 99).
std::string withoutStamps(std::string profile) {
    // Each pair is a start and a length. The bytes are overwritten with zeros, not removed, so
    // everything behind them keeps its place and two profiles can still be compared byte by byte.
    for (const auto &[from, count] : {std::pair<size_t, size_t>{24, 12}, {84, 16}}) {
        // A text too short to hold the field is left as it is; replace() would throw if the start
        // lay beyond its end.
        if (profile.size() >= from + count) profile.replace(from, count, count, '\0');
    }
    return profile;
}
#endif

// GNU conventions: "--" ends the options, a value is taken whatever it looks like, -V tells
// the version, and "-" is standard input for every file read and standard output for every
// file written.
TEST_F(Ccsd, FollowsTheCommandLineConventions) {
    // "--help" directly follows --description and is taken as its value, so the set must go
    // through without printing help. The closing "--" with nothing after it is accepted too.
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--description", "--help", "--"}).status, 0);
    const ProgramRun show = runCcsd({"show", "--json", "--"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(FlatJson(show.out).text("description"), "--help");
    const ProgramRun version = runCcsd({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, runCcsd({"--version"}).out);

    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt"), store = dir.nativeFile("store");
    huereg_test::writeFile(body, kSrgbBody);
    // Its creator differs from the one in the store so far, so that the show after the piped set
    // proves that standard input was read.
    huereg_test::writeFile(store, storeFileText("Piped", "From standard input", kSrgbBody));
    const ProgramRun text = runCcsdReading(body, {"export", "--text", "--from", "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);
    ASSERT_EQ(runCcsdReading(store, {"set", "--from", "-"}).status, 0);
    EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("creator"), "Piped");

    const std::string picture = dir.nativeFile("plot.svg");
    // The picture is drawn from the same body twice, once by file name and once through both
    // standard streams. Equal bytes show that neither the source nor the destination leaves a
    // trace in it.
    ASSERT_EQ(runCcsd({"plot", "--output", picture, "--from", body}).status, 0);
    const ProgramRun plotted = runCcsdReading(body, {"plot", "--from", "-", "--output", "-"});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_TRUE(plotted.out == huereg_test::fileContents(picture)) << "the same picture on standard output";
#ifdef HUEREG_HAVE_LCMS
    const std::string profile = dir.nativeFile("display.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile}).status, 0);
    // Exports the same descriptor again. The two runs may fall into different seconds, so the
    // creation time and the profile ID are blanked before comparing.
    const ProgramRun exported = runCcsd({"export", "--icc", "-"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(withoutStamps(exported.out) == withoutStamps(huereg_test::fileContents(profile)))
        << "the same profile on standard output";
    // Moves the store away from sRGB first. Rec. 2020's red has x = 0.708, so the 0.64 expected
    // below can only come from the profile.
    ASSERT_EQ(runCcsd({"set", "--preset", "rec2020"}).status, 0);
    const ProgramRun read = runCcsdReading(profile, {"set", "--from-icc", "-"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NEAR(FlatJson(runCcsd({"show", "--json"}).out).number("primaries.red.x"), 0.64, 1e-4);
#endif
#ifndef _WIN32
    // What cannot be written to standard output is a failure, not a success.
    if (std::filesystem::exists("/dev/full")) {
        // Writes to /dev/full fail for want of space. The error may not surface before buffered
        // output is flushed, so the tool has to look at the result of that too.
        const ProgramRun full = huereg_test::runProgram(
            "/bin/sh", {"-c", "\"$0\" export --text > /dev/full", huereg_test::programBeside("ccsd")});
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err.rfind("ccsd: cannot write standard output: ", 0), 0u) << full.err;
    }
#endif
}

TEST_F(Ccsd, StoresSampledCurvesAsTables) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--sampled", "16"}).status, 0);
    const ProgramRun show = runCcsd({"show", "--json"});
    const FlatJson json(show.out);
    ASSERT_TRUE(json.ok()) << show.out;
    EXPECT_EQ(json.text("kind.name"), "OneStage");
    EXPECT_EQ(json.text("space.name"), "RGB");
    // The three sizes are joined into one text, which shows in a single comparison that each
    // channel has 16 samples.
    EXPECT_EQ(json.text("tableSizes[0]") + json.text("tableSizes[1]") + json.text("tableSizes[2]"), "161616");
    EXPECT_NEAR(json.number("gammas[0]"), 2.2, 0.05) << "the piecewise curve fits about 2.2";

    const ProgramRun text = runCcsd({"export", "--text"});
    EXPECT_NE(text.out.find("\n16 16 16\n"), std::string::npos) << text.out;
    // Sample i is the sRGB curve at i / 15. For i = 1 that is ((0.0667 + 0.055) / 1.055) ^ 2.4 =
    // 0.0056, written with four decimals.
    EXPECT_NE(text.out.find("0.0000 0.0056 0.0160 0.0331"), std::string::npos) << "the sRGB curve's first samples";
}

TEST_F(Ccsd, TakesDescriptorsFromFiles) {
    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt");
    huereg_test::writeFile(body, kSrgbBody);
    // Nothing has been stored at this point, so the output can only come from the file named.
    const ProgramRun text = runCcsd({"export", "--text", "--from", body});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);

    const std::string store = dir.nativeFile("store");
    huereg_test::writeFile(store, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n"
                                              "% creator: Someone\n% description: From a file\n") +
                                      kSrgbBody);
    ASSERT_EQ(runCcsd({"set", "--from", store}).status, 0);
    const FlatJson json(runCcsd({"show", "--json"}).out);
    EXPECT_EQ(json.text("creator"), "Someone");
    EXPECT_EQ(json.text("description"), "From a file");
    // A bare body brings no header texts, so the creator comes from the option. It replaces
    // "Someone" of the set before.
    ASSERT_EQ(runCcsd({"set", "--from", body, "--creator", "me"}).status, 0);
    EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("creator"), "me");
}

// A run of ccsd (or of a shell that feeds it) on bounded input, and what it must print on
// standard error; an empty error: it succeeds.
struct BoundedRun {
    // Either ccsd itself or a shell. With a shell, the arguments after the script are its $0 and
    // $1.
    std::string program;
    std::vector<std::string> arguments;
    // The exact standard error of the run. An empty one also stands for status 0, so a run that
    // warns and still succeeds cannot be described here.
    std::string err;
};

// Each run ends with status 0 and prints `out` (when given), or with status 1 and its error.
void expectBoundedRuns(const std::vector<BoundedRun> &runs, const char *out = nullptr) {
    for (const BoundedRun &c : runs) {
        // The last argument names the file or the body in question, which is enough to tell the
        // cases apart in a failure.
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = huereg_test::runProgram(c.program, c.arguments);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err);
        if (out != nullptr) {
            // A refused run must leave standard output empty, so no part of a descriptor gets out
            // before the error is found.
            EXPECT_EQ(run.out, c.err.empty() ? out : "");
        }
    }
}

// --from reads no more than a store file may hold (under 65536 bytes), whatever it names.
TEST_F(Ccsd, ReadsAFileOnlyUpToTheSizeOfAStoreFile) {
    huereg_test::ScratchDir dir;
    // The two files lie on either side of the bound: 65535 bytes are read, and 65536 are one too
    // many.
    const std::string body = dir.nativeFile("body.txt"), under = dir.nativeFile("65535"), at = dir.nativeFile("65536");
    const std::string sparse = dir.nativeFile("sparse"), folder = dir.nativeFile("folder");
    const std::string missing = dir.nativeFile("missing");
    huereg_test::writeFile(body, kSrgbBody);
    huereg_test::writeFile(under, paddedTo(kSrgbBody, 65535));
    huereg_test::writeFile(at, paddedTo(kSrgbBody, 65536));
    huereg_test::writeFile(sparse, kSrgbBody);
    // Grows the file to 200 MiB of zeros behind a valid body. The beginning alone would be
    // acceptable, so the refusal has to come from the size.
    std::filesystem::resize_file(sparse, 200u << 20);
    std::filesystem::create_directory(folder);
    // Builds the expected message. The library's name for the error and its number end the line
    // for each refusal of this kind.
    const auto refused = [](const std::string &path, const std::string &why) {
        return "ccsd: '" + path + "' " + why + " (CSD_ERR_IO, -10)\n";
    };
    const std::string tooLarge = "is too large for a descriptor (65536 bytes or more)";
    const std::string program = huereg_test::programBeside("ccsd");
    // /dev/zero and the output of "yes" have no end and no size to ask for, so these cases finish
    // only if the tool stops reading at the bound. The pipe from cat shows that a source of
    // unknown size is accepted when it stays below it.
    std::vector<BoundedRun> cases = {
        {program, {"export", "--text", "--from", under}, ""},
        {program, {"export", "--text", "--from", at}, refused(at, tooLarge)},
        {program, {"export", "--text", "--from", sparse}, refused(sparse, tooLarge)},
        {program, {"export", "--text", "--from", folder}, refused(folder, "is a directory")},
        {program, {"export", "--text", "--from", missing}, refused(missing, "does not exist")},
#ifndef _WIN32
        {program, {"export", "--text", "--from", "/dev/zero"}, refused("/dev/zero", tooLarge)},
        {"/bin/sh", {"-c", "cat \"$1\" | \"$0\" export --text --from /dev/stdin", program, body}, ""},
        {"/bin/sh", {"-c", "yes | \"$0\" export --text --from /dev/stdin", program}, refused("/dev/stdin", tooLarge)},
#endif
    };
#ifndef _WIN32
    // The <(...) form hands ccsd the path of a pipe. It is a feature of bash that /bin/sh need not
    // have, hence the separate shell and the test for it.
    if (std::filesystem::exists("/bin/bash"))
        cases.push_back({"/bin/bash", {"-c", "\"$0\" export --text --from <(cat \"$1\")", program, body}, ""});
    const std::string unreadable = dir.nativeFile("unreadable");
    // The content is written before the permissions are taken away; the other way round the test
    // could not write it.
    huereg_test::writeFile(unreadable, kSrgbBody);
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    if (geteuid() != 0)  // root reads it all the same
        cases.push_back({program, {"export", "--text", "--from", unreadable},
                         "ccsd: no permission to read '" + unreadable + "' (CSD_ERR_IO, -10)\n"});
#endif
    // The accepted sources all hold the same body, the padded one included, so one expected output
    // serves for them: the extra line feeds are not printed.
    expectBoundedRuns(cases, kSrgbBody);
}

// The cause the library leaves reaches the message; where it leaves none, the result code's
// text stands.
TEST_F(Ccsd, NamesTheCauseOfAFailure) {
    const ProgramRun show = runCcsd({"show"});
    EXPECT_EQ(show.status, 1);
    EXPECT_EQ(show.err, "ccsd: no current descriptor: the store file " + shownStoreFile() +
                            " does not exist (CSD_ERR_IO, -10)\n");

    // Tables of short numbers that the store writes out at full length: over 65535 bytes.
    huereg_test::ScratchDir dir;
    // The input has to stay below the read limit while the stored form exceeds it. The tables take
    // 3 * 10500 = 31500 bytes as ".5" with separators. With four decimals each of the 10500
    // numbers needs 7 bytes, which makes 73500.
    std::string wide = "OneStage RGB\n3500 3500 3500\n0.950456 1.000000 1.089058\n0.0 0.0 0.0\n"
                       "0.412391 0.212639 0.019331\n0.357584 0.715169 0.119195\n0.180481 0.072192 0.950532\n";
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 0; i < 3500; ++i) wide += i == 0 ? ".5" : " .5";
        wide += "\n";
    }
    const std::string wideFile = dir.nativeFile("wide.txt"), junk = dir.nativeFile("junk.txt");
    huereg_test::writeFile(wideFile, wide);
    // The second header line says "author" where the store has "creator", so the file opens like a
    // store file but is not one.
    huereg_test::writeFile(junk, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n% author: Someone\n") + kSrgbBody);
    const ProgramRun tooLarge = runCcsd({"set", "--from", wideFile});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(tooLarge.err, "ccsd: the descriptor of '" + wideFile + "' would make the store file " + shownStoreFile() +
                                " too large (65536 bytes or more, which no reader takes) (CSD_ERR_FAIL, -1)\n");
    // The tool must find out that the result is too large before it replaces anything; show still
    // finds no store file.
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";

    const ProgramRun notADescriptor = runCcsd({"export", "--text", "--from", junk});
    EXPECT_EQ(notADescriptor.status, 1);
    EXPECT_EQ(notADescriptor.err.rfind("ccsd: '" + junk + "' is not a descriptor file", 0), 0u) << notADescriptor.err;

    // The causes the store leaves reach the user: a lock another update holds, and on the
    // host a store folder that others can write.
    const HANDLE held = CreateFileA(huereg_test::storePath(kUpdateLockName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Runs while this process has the lock file open with share mode 0, which refuses it to
    // others. The handle must stay open until the run is over, since the message expected is that
    // of an update that waited in vain.
    const ProgramRun locked = runCcsd({"set", "--preset", "srgb"});
    CloseHandle(held);
    const std::string lock = huereg_test::nativePath(huereg_test::storePath(kUpdateLockName));
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "ccsd: another update held the update lock " + lock +
                              " for more than 2 seconds, so this one gave up (CSD_ERR_FAIL, -1)\n");
#ifndef _WIN32
    // Opens the store folder to every user for one run. The mode is put back before the results
    // are judged, so a failed expectation does not leave the folder writable for all.
    ASSERT_EQ(chmod(windows.path().c_str(), 0777), 0);
    const ProgramRun untrusted = runCcsd({"set", "--preset", "srgb"});
    ASSERT_EQ(chmod(windows.path().c_str(), 0700), 0);
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.err.find("can be written by users other than its owner"), std::string::npos)
        << untrusted.err;
    // A store folder set by a relative path is named by its setting.
    setenv("WINDIR", "relative/store", 1);
    // The child inherits the relative WINDIR. The absolute one is restored directly afterwards,
    // because the last check below asks about the real store folder again.
    const ProgramRun relative = runCcsd({"show"});
    setenv("WINDIR", windows.path().c_str(), 1);
    EXPECT_EQ(relative.err, "ccsd: the store folder setting WINDIR=relative/store is not an absolute path (CSD_ERR_FAIL, -1)\n");
#endif
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";
}

// A text that is no descriptor is refused with the file named and the one part that is
// wrong, whether it is the user's file, standard input or the current store file.
TEST_F(Ccsd, NamesTheFileAndThePartThatIsNoDescriptor) {
    // A body, the cause named for it and the result code. The code is not the same for the three
    // faults, so it is part of each row.
    struct Fault {
        const char *body;
        const char *cause;
        const char *code;
    };
    const Fault faults[] = {
        {"root:x:0:0:root:/root:/bin/sh\n", "it names no known kind (Cryptic, OneStage or TwoStage)", "CSD_ERR_FAIL, -1"},
        {"Cryptic Foo\n1 2\n", "its kind and space make no descriptor", "CSD_ERR_KIND, -4"},
        {"Cryptic RGBExp\n0.95 1.0\n", "a number of its body is malformed or missing", "CSD_ERR_IO, -10"},
    };
    huereg_test::ScratchDir dir;
    const std::string file = dir.nativeFile("body.txt");
    // Each fault is offered in three ways, as a named file, as standard input and as the current
    // store file. Only the name at the beginning may differ; the rest of the message is the same.
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.body);
        const std::string tail = std::string(" is not a descriptor file: ") + f.cause + " (" + f.code + ")\n";
        huereg_test::writeFile(file, f.body);
        EXPECT_EQ(runCcsd({"export", "--text", "--from", file}).err, "ccsd: '" + file + "'" + tail);
        EXPECT_EQ(runCcsdReading(file, {"set", "--from", "-"}).err, "ccsd: standard input" + tail);
        // Written directly to the store's place, since a set would refuse the text. The header is
        // sound here, so the body is what gets blamed.
        huereg_test::writeFile(huereg_test::storePath("\\CColorSD"), storeFileText("c", "d", f.body));
        EXPECT_EQ(runCcsd({"show"}).err, "ccsd: the store file " + shownStoreFile() + tail);
    }
    const std::string header = " is not a descriptor file: it does not begin with the store's three header lines "
                               "(CSD_ERR_IO, -10)\n";
    huereg_test::writeFile(file, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n% author: x\n") + kSrgbBody);
    EXPECT_EQ(runCcsd({"plot", "--output", dir.nativeFile("a.svg"), "--from", file}).err, "ccsd: '" + file + "'" + header);
    // A bare body is fine for --from but not for the store file itself, which must begin with the
    // header. The same text that export --text --from accepts is refused here.
    huereg_test::writeFile(huereg_test::storePath("\\CColorSD"), kSrgbBody);
    EXPECT_EQ(runCcsd({"export", "--dictionary"}).err, "ccsd: the store file " + shownStoreFile() + header);
    // An empty file gets a text of its own, not that of a missing header or an unknown kind.
    huereg_test::writeFile(file, "");
    EXPECT_EQ(runCcsd({"set", "--from", file}).err,
              "ccsd: '" + file + "' is not a descriptor file: it is empty (CSD_ERR_FAIL, -1)\n");
}

// The text of each cause the library leaves in the last error, with the places named.
TEST(CcsdFailureCauses, NameTheCauseAndThePlace) {
    using ccsd::FormatFault;
    using ccsd::LibraryCall;
    // The places go by position: store folder, file read or written, update lock, the setting when
    // it is a relative path, the user's file that a set takes its descriptor from, and the folder
    // on the way that is at fault. An empty text means that the place does not apply.
    const ccsd::CallPlaces store{"/srv/store", "/srv/store/CColorSD", "/srv/store/CCSDlock", "", "", ""};
    const ccsd::CallPlaces mine{"/srv/store", "mine.txt", "/srv/store/CCSDlock", "", "", ""};
    // The name "-" is shown to the user as "standard input", without quotation marks.
    const ccsd::CallPlaces piped{"/srv/store", "-", "/srv/store/CCSDlock", "", "", ""};
    const ccsd::CallPlaces storingMine{"/srv/store", "/srv/store/CColorSD", "/srv/store/CCSDlock", "", "mine.txt", ""};
    const ccsd::CallPlaces unset{"", "", "", "", "", ""};
    const ccsd::CallPlaces relative{"", "", "", "WINDIR=store", "", ""};
    // The sixth place moves the blame from the store folder to a folder above it, and the same
    // last error then yields a different sentence.
    const ccsd::CallPlaces sharedOnTheWay{"/srv/shared/store", "/srv/shared/store/CColorSD",
                                          "/srv/shared/store/CCSDlock", "", "", "/srv/shared"};
    const char *const updateFallback = "the descriptor cannot be stored in the store folder /srv/store";
    // The text depends on the call, the result code and the last error together: CSD_ERR_FAIL
    // alone appears below with half a dozen different causes.
    struct Case {
        LibraryCall call;
        int32_t code;
        DWORD lastError;
        ccsd::CallPlaces places;
        FormatFault fault;
        const char *text;
    };
    // Used where no finer fault is known. The message then ends at "is not a descriptor file"
    // without a colon and a reason.
    const FormatFault none = FormatFault::NotFound;
    const Case cases[] = {
        {LibraryCall::Update, CSD_ERR_FAIL, 448, store, none,
         "the store folder /srv/store can be written by users other than its owner, or belongs to another user, "
         "so it is not used for updates"},
        {LibraryCall::Update, CSD_ERR_FAIL, 448, sharedOnTheWay, none,
         "/srv/shared, on the way to the store folder /srv/shared/store, belongs to another user or can be written "
         "by users other than its owner, so the store folder is not used for updates"},
        {LibraryCall::Update, CSD_ERR_FAIL, 33, store, none,
         "another update held the update lock /srv/store/CCSDlock for more than 2 seconds, so this one gave up"},
        {LibraryCall::Update, CSD_ERR_FAIL, 5, store, none, "no permission to write the store folder /srv/store or a file in it"},
        {LibraryCall::Update, CSD_ERR_FAIL, 223, storingMine, none,
         "the descriptor of 'mine.txt' would make the store file /srv/store/CColorSD too large (65536 bytes or more, "
         "which no reader takes)"},
        {LibraryCall::Update, CSD_ERR_FAIL, 3, store, none, "the store folder /srv/store does not exist"},
#ifdef _WIN32
        {LibraryCall::Update, CSD_ERR_FAIL, 3, unset, none, "the Windows directory cannot be had"},
#else
        {LibraryCall::Update, CSD_ERR_FAIL, 3, unset, none,
         "the store folder cannot be found: none of WINDIR, XDG_DATA_HOME and HOME is set"},
#endif
        {LibraryCall::ReadCurrent, CSD_ERR_FAIL, 161, relative, none,
         "the store folder setting WINDIR=store is not an absolute path"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 2, store, none, "no current descriptor: the store file /srv/store/CColorSD does not exist"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 11, store, FormatFault::Numbers,
         "the store file /srv/store/CColorSD is not a descriptor file: a number of its body is malformed or missing"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 11, store, none, "the store file /srv/store/CColorSD is not a descriptor file"},
        {LibraryCall::ReadFile, CSD_ERR_FAIL, 11, mine, FormatFault::Kind,
         "'mine.txt' is not a descriptor file: it names no known kind (Cryptic, OneStage or TwoStage)"},
        {LibraryCall::ReadFile, CSD_ERR_IO, 11, piped, FormatFault::Header,
         "standard input is not a descriptor file: it does not begin with the store's three header lines"},
        // No cause, or none that the library leaves: what the result code says.
        {LibraryCall::Update, CSD_ERR_FAIL, 0, store, none, updateFallback},
        {LibraryCall::Update, CSD_ERR_FAIL, 183, store, none, updateFallback},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 0, store, none, "the store file /srv/store/CColorSD cannot be read as a descriptor"},
        {LibraryCall::ReadFile, CSD_ERR_IO, 0, mine, none, "'mine.txt' cannot be read as a descriptor"},
        {LibraryCall::ReadCurrent, -99, 0, store, none, "the descriptor in the store file /srv/store/CColorSD cannot be read"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ccsd::failureCause(c.call, c.code, c.lastError, c.places, c.fault), c.text) << c.lastError;

    // Every cause has a text of its own for each call, its places filled in.
    const DWORD libraryCauses[] = {2, 3, 5, 6, 8, 11, 19, 29, 30, 32, 33, 87, 112, 161, 206, 222, 223, 448};
    // The texts are collected for each call separately. Two different calls may share a sentence,
    // but within one call two causes may not.
    for (const LibraryCall call : {LibraryCall::ReadCurrent, LibraryCall::ReadFile, LibraryCall::Update}) {
        // Last error 0 means that no cause was left, which gives the general text that a listed
        // cause must improve on.
        const std::string fallback = ccsd::failureCause(call, CSD_ERR_FAIL, 0, store);
        std::set<std::string> texts;
        for (const DWORD cause : libraryCauses) {
            const std::string text = ccsd::failureCause(call, CSD_ERR_FAIL, cause, store);
            EXPECT_NE(text, fallback) << cause;
            // A brace left in the text would mean that a place in it was not filled in.
            EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
            texts.insert(text);
        }
        // The set drops duplicates, so it is as large as the list only when no two causes have the
        // same text.
        EXPECT_EQ(texts.size(), std::size(libraryCauses)) << "two causes share a text";
    }
}

TEST_F(Ccsd, ReportsEveryErrorWithItsCauseAndStatus) {
    // One line of 256 characters, so that it is the length and not a line feed that has it
    // refused.
    const std::string tooLong(256, 'c');
    struct Case {
        std::vector<std::string> arguments;
        // 2 stands for a command line that is refused as such, 1 for a command that was understood
        // but could not be carried out.
        int status;
        // A part of the expected message, not all of it. Rows that end in a line feed also fix how
        // the line ends.
        const char *message;
    };
    // The first rows need an empty store, and all rows share one, so no row may store anything.
    // The chromaticity rows show both statuses: (0.9, 0.3) adds up to 1.2 and is refused as an
    // argument with 2, while (0.7, 0.2) is a chromaticity but lies outside the triangle, which
    // gives 1.
    const Case cases[] = {
        {{"show"}, 1, "ccsd: no current descriptor: the store file "},
        {{"export", "--text"}, 1, "(CSD_ERR_IO, -10)"},
        {{"export", "--text", "--from", "/no/such/file"}, 1, "ccsd: '/no/such/file' does not exist (CSD_ERR_IO, -10)\n"},
        {{}, 2, "ccsd: no command given\n"},
        {{"paint"}, 2, "ccsd: unknown command 'paint'\n"},
        {{"--colour"}, 2, "ccsd: unknown option '--colour'\n"},
        {{"set", "--preset", "srgb", "--gamma", "x"}, 2, "--gamma: 'x' is not one or three numbers from 0.01 to 100"},
        {{"set", "--preset", "srgb", "--gamma", "-1"}, 2, "--gamma: '-1'"},
        {{"set", "--preset", "srgb", "--gamma", "0.001"}, 2, "--gamma: '0.001'"},  // stored as 0.00
        {{"set", "--primaries", "0.64,0.33"}, 2, "--primaries: '0.64,0.33' is not six numbers"},
        {{"set", "--preset", "cmyk"}, 2, "--preset: unknown preset 'cmyk'"},
        {{"set", "--preset", "srgb", "--sampled", "1"}, 2, "--sampled: '1' is not a whole number from 2 to 2048"},
        {{"set", "--preset", "srgb", "--creator", tooLong}, 2, "--creator: the text must be one line"},
        {{"set", "--preset", "srgb", "--description", "two\nlines"}, 2, "--description: the text must be one line"},
        // One source, no more and no less.
        {{"set"}, 2, "ccsd: nothing to set: give one of --preset, --primaries, --from and --from-icc\n"},
        {{"set", "--gamma", "1.8"}, 2, "ccsd: nothing to set"},
        {{"set", "--white", "0.3,0.3", "--creator", "me"}, 2, "ccsd: nothing to set"},
        {{"set", "--preset", "srgb", "--preset", "rec2020"}, 2, "ccsd: --preset is given twice: give one source\n"},
        {{"set", "--preset", "srgb", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06"}, 2,
         "ccsd: --preset cannot be combined with --primaries: give one source\n"},
        {{"set", "--from", "x", "--preset", "srgb"}, 2, "--from cannot be combined with --preset"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--from-icc", "p.icc"}, 2,
         "--primaries cannot be combined with --from-icc"},
        {{"set", "--from", "x", "--white", "0.3,0.3"}, 2, "--from cannot be combined with --white"},
        {{"set", "--preset", "srgb", "--gamma", "2", "--gamma", "2.2"}, 2, "ccsd: --gamma is given twice\n"},
        {{"export", "--text", "--from", "a", "--from", "b"}, 2, "ccsd: --from is given twice\n"},
        // The words of the command line.
        {{"set", "--colour"}, 2, "unknown option '--colour'"},
        {{"set", "--preset"}, 2, "option '--preset' needs a value"},
        {{"show", "extra"}, 2, "unexpected argument 'extra'"},
        {{"show", "-x"}, 2, "ccsd: unknown option '-x'\n"},
        {{"show", "-"}, 2, "ccsd: unexpected argument '-'\n"},
        {{"set", "--", "--preset", "srgb"}, 2, "ccsd: unexpected argument '--preset'\n"},
        {{"set", "--preset", "srgb", "--", "--help"}, 2, "ccsd: unexpected argument '--help'\n"},
        {{"export"}, 2, "give one of --text and --dictionary"},
        {{"watch", "--count", "0"}, 2, "--count: '0'"},
        {{"watch", "--timeout", "soon"}, 2, "--timeout: 'soon'"},
        // Chromaticities are tested, with the option named, before anything is built.
        {{"set", "--primaries", "0.9,0.3,0.3,0.6,0.15,0.06"}, 2,
         "ccsd: --primaries: the red primary (0.9, 0.3) is no chromaticity: x and y must be at least 0 and add up "
         "to at most 1\n"},
        {{"set", "--preset", "srgb", "--white", "0.5,-0.1"}, 2, "ccsd: --white: the white (0.5, -0.1) is no chromaticity"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.7,0.2"}, 1,
         "ccsd: --white: the white (0.7, 0.2) lies outside the primaries' triangle, which gives a primary a negative "
         "luminance (CSD_ERR_VALUE, -37)\n"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0"}, 1,
         "ccsd: --primaries: the blue primary (0.15, 0) has y = 0, which gives no matrix (CSD_ERR_VALUE, -37)\n"},
        {{"set", "--primaries", "0.1,0.1,0.2,0.2,0.3,0.3"}, 1,
         "ccsd: --primaries: the three primaries lie on one line, or too nearly, which gives no matrix "
         "(CSD_ERR_VALUE, -37)\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd(c.arguments);
        std::string what;
        // The command line is spelled out for the failure message, since most rows begin with the
        // same word.
        for (const std::string &a : c.arguments) what += a + " ";
        EXPECT_EQ(run.status, c.status) << what << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << what << "\n" << run.err;
        EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored by the refused commands";
}

TEST_F(Ccsd, HelpsAndTellsItsVersion) {
    // Help is asked for alone, after a command and after a complete set. In each case the usage
    // must be printed with status 0.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"set", "--help"}, {"set", "--preset", "srgb", "-h"},
          {"show", "--help"}, {"export", "--help"}, {"plot", "--help"}, {"watch", "--help"}}) {
        const ProgramRun run = runCcsd(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: ccsd", 0), 0u) << run.out;
    }
    const ProgramRun version = runCcsd({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ccsd ", 0), 0u);
}

// The lines of a program's output, without the carriage returns of Windows programs.
std::vector<std::string> outputLines(const std::string &out) {
    // getline adds no empty line for the final line feed, so the count is that of the lines
    // printed. A last line without a line feed is kept.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Without this the comparison with "ran" would fail on Windows, where a line may end in a
        // carriage return and a line feed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// watch in one process sees the sets of another, printing each reading of the latest
// descriptor and running its --exec command after it.
TEST_F(Ccsd, WatchSeesASetFromAnotherProcess) {
    // A descriptor exists before the watch begins. It must not be reported itself: the first one
    // printed is expected to be Rec. 2020 or the second set.
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::BackgroundProgram watch(
        huereg_test::programBeside("ccsd"),
        {"watch", "--json", "--count", "2", "--timeout", "30", "--exec", "echo ran"});
    // The sets may start only after this announcement. A change made earlier could pass unseen,
    // and the watch would wait for it until its timeout.
    ASSERT_TRUE(watch.waitForError("ccsd: watching for changes", 20000));
    ASSERT_EQ(runCcsd({"set", "--preset", "rec2020"}).status, 0);
    ASSERT_EQ(runCcsd({"set", "--preset", "display-p3", "--description", "second"}).status, 0);
    const ProgramRun run = watch.finish(30000);
    ASSERT_EQ(run.status, 0) << run.err;
    // Two changes that came close together are one reading: one or two descriptors, each
    // followed by the command's line, the last one the second set.
    const std::vector<std::string> lines = outputLines(run.out);
    // With both changes read at once there is one descriptor and one "ran", otherwise two of each.
    // The status is 0 in both cases, so --count counts changes and not printed readings.
    ASSERT_TRUE(lines.size() == 2 || lines.size() == 4) << run.out;
    // Steps by pairs, a descriptor on one line and the command's output on the next. That order
    // shows that the command ran after the printing.
    for (size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_TRUE(FlatJson(lines[i]).ok()) << lines[i];
        EXPECT_EQ(lines[i + 1], "ran");
    }
    // The last line is the command's, so the last descriptor stands just before it. The assertion
    // on the size above keeps the index valid.
    const FlatJson last(lines[lines.size() - 2]);
    EXPECT_EQ(last.text("description"), "second");
    EXPECT_NEAR(last.number("primaries.red.x"), 0.68, 1e-5);
    // When there were two readings, the first must be of the first set, not the second set printed
    // twice.
    EXPECT_TRUE(lines.size() == 2 || FlatJson(lines[0]).text("description") == "Rec. 2020") << run.out;

    // No set happens during this run, so it has to end by its timeout, with status 1 and the count
    // it reached.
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
    // Waiting for the report of the failed command keeps the two sets apart. Otherwise both
    // changes could merge into one reading, and nothing would show that watching went on.
    ASSERT_TRUE(watch.waitForError("the --exec command exited with status 3", 20000));
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    const ProgramRun run = watch.finish(30000);
    EXPECT_EQ(run.status, 0) << run.err;
    // The sRGB descriptor was set only after the command had failed once, so its presence in the
    // output is the proof.
    EXPECT_NE(run.out.rfind("description  sRGB"), std::string::npos) << run.out;

    const ProgramRun empty = runCcsd({"watch", "--exec", ""});
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("--exec: the command is empty"), std::string::npos) << empty.err;
#ifndef _WIN32
    // With no store folder there is nothing to watch, and ccsd says which folder it lacks.
    const std::string missing = windows.path() + "/missing";
    // The program started next inherits this setting. The folder is named but not created, so the
    // failure comes from the watch itself and has to name that folder.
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
    // Looked up before the child process starts, so that inside it only the limit and the run
    // under test remain.
    const std::string ccsd = huereg_test::programBeside("ccsd");
    // The instances are taken in a child process, because they count against the user as a whole.
    // When the child ends they are given back, and other tests can watch again.
    const huereg_test::ChildOutcome outcome = huereg_test::runInChild(
        [&] {
            // A non-empty result tells why the limit could not be reached. It travels back as a
            // report beginning with "skipped: ", since the child cannot skip the parent's test.
            const std::string refused = huereg_test::holdEveryInotifyInstance();
            if (!refused.empty()) return "skipped: " + refused;
            const ProgramRun run = huereg_test::runProgram(ccsd, {"watch", "--timeout", "1"});
            // Status and error go back as one text, so the prefix "1 ccsd: " expected below tests
            // both at once.
            return std::to_string(run.status) + " " + run.err;
        },
        30);
    ASSERT_TRUE(outcome.ended) << outcome.report;
    if (outcome.report.rfind("skipped: ", 0) == 0) GTEST_SKIP() << outcome.report;
    EXPECT_EQ(outcome.report.rfind("1 ccsd: cannot watch the store folder " + windows.path() + ": ", 0), 0u)
        << outcome.report;
    EXPECT_NE(outcome.report.find("fs.inotify.max_user_instances"), std::string::npos) << outcome.report;
    // That is the system's general text for this error, which would send the user looking at the
    // wrong limit.
    EXPECT_EQ(outcome.report.find("Too many open files"), std::string::npos) << outcome.report;
}
#endif

}  // namespace

// ---- plot and the ICC bridge --------------------------------------------------------

namespace {

// Reads the bytes unchanged, also on Windows, where text mode would alter line ends. A file that
// does not exist reads as "", which PlotRefusesWhatItCannotDraw relies on.
std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// True when every tag of the XML text is closed in order and one root element holds all.
bool isWellFormedXml(const std::string &xml) {
    // The names of the elements still open, innermost last. A closing tag must match the last one:
    // <a><b/></a> passes, <a><b></a> does not.
    std::vector<std::string> open;
    int roots = 0;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Declarations and comments open no element. A '<' inside a comment would still be taken
        // for a tag.
        if (xml.compare(at, 2, "<?") == 0 || xml.compare(at, 2, "<!") == 0) continue;
        const size_t end = xml.find('>', at);
        if (end == std::string::npos) return false;
        std::string tag = xml.substr(at + 1, end - at - 1);
        if (!tag.empty() && tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) return false;
            open.pop_back();
            continue;
        }
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        const std::string name = tag.substr(0, tag.find_first_of(" /\n"));
        if (name.empty()) return false;
        // An element found while nothing is open is a root. <a></a><b/> counts two and is refused.
        // An unescaped "<&>" in a text would be pushed as an element that nothing closes, so
        // missing escapes are found as well.
        if (open.empty()) ++roots;
        if (!selfClosing) open.push_back(name);
    }
    return open.empty() && roots == 1;
}

// The value of `attribute` of the element with that id; "" when there is none.
std::string attributeOf(const std::string &xml, const std::string &id, const std::string &attribute) {
    const size_t idAt = xml.find("id=\"" + id + "\"");
    if (idAt == std::string::npos) return "";
    // Widens the place of the id to its whole tag, so attributes are found on either side of the
    // id.
    const size_t start = xml.rfind('<', idAt), end = xml.find('>', idAt);
    const std::string element = xml.substr(start, end - start);
    // The blank in front keeps a short name from matching the end of a longer one, as "x" would in
    // "cx".
    const size_t valueAt = element.find(" " + attribute + "=\"");
    if (valueAt == std::string::npos) return "";
    // The 3 covers the blank, the equals sign and the opening quote. For cx the search text is
    // five characters long, so the value begins at valueAt + 5.
    const size_t from = valueAt + attribute.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// "x1,y1 x2,y2 ..." as pairs.
std::vector<std::pair<double, double>> pointsOf(const std::string &list) {
    // An empty list gives no points, so a missing element shows up in the callers as a wrong
    // count.
    std::vector<std::pair<double, double>> points;
    std::istringstream in(list);
    std::string pair;
    while (in >> pair) {
        const size_t comma = pair.find(',');
        points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return points;
}

// Where the diagram draws chromaticity (x, y).
std::pair<double, double> diagramPixel(double x, double y) { return {70 + 500 * x, 490 - 500 * y}; }

}  // namespace

TEST_F(Ccsd, PlotsTheTriangleTheWhiteAndTheCurves) {
    struct Case {
        // The complete command line; its third word, the preset's name, labels the case in
        // failures.
        std::vector<std::string> set;
        // Red, green, blue and white, each as x and y, in the order of the members used below.
        CSDChromaticities expected;
        size_t curvePoints;  // 101 drawn points for an exponent, else one per sample
    };
    const Case cases[] = {
        {{"set", "--preset", "rec2020", "--gamma", "1.8,2.2,2.6"}, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290}, 101},
        {{"set", "--preset", "srgb", "--sampled", "16"}, {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}, 16},
        {{"set", "--preset", "prophoto"}, {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585}, 101},
    };
    huereg_test::ScratchDir dir;
    const std::string picture = dir.nativeFile("plot.svg");
    // The cases write to the same picture, so a plot also has to replace an earlier one
    // completely.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[2]);
        ASSERT_EQ(runCcsd(c.set).status, 0);
        const ProgramRun run = runCcsd({"plot", "--output", picture});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        const std::string svg = readWholeFile(picture);
        ASSERT_TRUE(isWellFormedXml(svg)) << svg;
        // Both searches must find the same place, so the first svg element is the one that carries
        // the namespace. Viewers need it to recognise a standalone picture.
        EXPECT_EQ(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), svg.find("<svg"));

        const auto triangle = pointsOf(attributeOf(svg, "primaries", "points"));
        // sRGB's red (0.64, 0.33) is expected at 70 + 320 = 390 and 490 - 165 = 325. The vertical
        // axis is turned over because SVG counts downward.
        const std::pair<double, double> expected[] = {diagramPixel(c.expected.xr, c.expected.yr),
                                                      diagramPixel(c.expected.xg, c.expected.yg),
                                                      diagramPixel(c.expected.xb, c.expected.yb)};
        ASSERT_EQ(triangle.size(), 3u) << svg;
        for (int v = 0; v < 3; ++v) {
            // One unit of x or y is 500 pixels, so 0.006 pixels are 0.000012 of a chromaticity.
            EXPECT_NEAR(triangle[v].first, expected[v].first, 0.006) << "vertex " << v;
            EXPECT_NEAR(triangle[v].second, expected[v].second, 0.006) << "vertex " << v;
        }
        const auto white = diagramPixel(c.expected.xw, c.expected.yw);
        EXPECT_NEAR(std::stod(attributeOf(svg, "white-point", "cx")), white.first, 0.006);
        EXPECT_NEAR(std::stod(attributeOf(svg, "white-point", "cy")), white.second, 0.006);
        // From 380 to 700 nm in steps of 5 nm there are 320 / 5 + 1 = 65 points.
        EXPECT_EQ(pointsOf(attributeOf(svg, "spectral-locus", "points")).size(), 65u) << "380 to 700 nm";
        for (const char *curve : {"curve-red", "curve-green", "curve-blue"}) {
            const auto points = pointsOf(attributeOf(svg, curve, "points"));
            // An ASSERT, because front() and back() below need at least one point. Black lies at
            // the bottom of the square, where the vertical coordinate is larger, so the difference
            // is the height of 340 and positive.
            ASSERT_EQ(points.size(), c.curvePoints) << curve;
            // Every curve runs from black (0, 0) to white (1, 1) of its square.
            EXPECT_NEAR(points.front().second - points.back().second, 340, 0.5) << curve;
        }
    }
}

// The title (the description) is UTF-8 in the picture: well-formed characters as they are,
// markup escaped, ill-formed pieces and characters XML does not allow as U+FFFD.
TEST_F(Ccsd, PlotsAnyTitleAsValidUtf8) {
    huereg_test::ScratchDir dir;
    setOddHeaderTexts(dir);
    const ProgramRun run = runCcsd({"plot", "--output", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(isUtf8(run.out));
    EXPECT_TRUE(isWellFormedXml(run.out));
    // The title is matched together with the tags around it, so nothing may be added to it or lost
    // at either end.
    EXPECT_NE(run.out.find(std::string("font-size=\"16\">") + kOddDescriptionInSvg + "</text>"), std::string::npos)
        << run.out.substr(0, 600);
}

TEST_F(Ccsd, PlotRefusesWhatItCannotDraw) {
    huereg_test::ScratchDir dir;
    const std::string xyzBody = dir.nativeFile("xyz.txt");
    // A valid descriptor with only a white and a black point. It has no primaries and no curves,
    // so there would be nothing to draw.
    huereg_test::writeFile(xyzBody, "Cryptic CIEXYZ\n0.950456 1.000000 1.089058\n0.000000 0.000000 0.000000\n");
    const std::string srgbBody = dir.nativeFile("srgb.txt");
    huereg_test::writeFile(srgbBody, kSrgbBody);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    // The second row needs an empty store, and nothing in this test fills it. The last row has a
    // drawable descriptor, so its failure can only come from the missing folder.
    const Case cases[] = {
        {{"plot"}, 2, "give the picture's file with --output FILE.svg"},
        {{"plot", "--output", dir.nativeFile("a.svg")}, 1, "(CSD_ERR_IO, -10)"},  // no current descriptor
        {{"plot", "--output", dir.nativeFile("a.svg"), "--from", xyzBody}, 1, "is not an RGB one (OneStage, or Cryptic with RGBExp) (CSD_ERR_NOTRGB, -34)"},
        {{"plot", "--output", dir.nativeFile("no/such/folder/a.svg"), "--from", srgbBody}, 1, "cannot write '"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments.back() << "\n" << run.err;
    }
    EXPECT_TRUE(readWholeFile(dir.nativeFile("a.svg")).empty()) << "a refused plot writes nothing";
}

#ifdef HUEREG_HAVE_LCMS

namespace {

// XYZ seen under `from` brought to `to` by Little CMS's own Bradford adaptation: the judge
// of the tool's, which is written with constants of its own.
cmsCIEXYZ adaptedByLcms(const cmsCIEXYZ &value, const cmsCIEXYZ &from, const cmsCIEXYZ &to) {
    // Starts at zero, so a failed adaptation is reported here and then yields zeros instead of
    // undefined values.
    cmsCIEXYZ adapted{};
    EXPECT_TRUE(cmsAdaptToIlluminant(&adapted, &from, &to, &value));
    return adapted;
}

// Written apart from the tool as a second opinion on its tables. Up to 0.04045 the curve is a
// straight line, above it a power: 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214.
double decodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

}  // namespace

TEST_F(Ccsd, ExportsAndReadsBackIccProfiles) {
    // Rec. 2020's red lies on x + y = 1; ProPhoto's white is not D65 and its blue has y 0.0001.
    const std::vector<std::vector<std::string>> sets = {
        {"set", "--preset", "rec2020", "--gamma", "1.8,2.2,2.6"},
        {"set", "--preset", "prophoto"},
        {"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3457,0.3585", "--gamma", "2.2"},
        {"set", "--preset", "srgb", "--sampled", "64"},
    };
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    const char *paths[] = {"primaries.red.x", "primaries.red.y", "primaries.green.x", "primaries.green.y",
                           "primaries.blue.x", "primaries.blue.y", "primaries.white.x", "primaries.white.y"};
    for (const auto &set : sets) {
        SCOPED_TRACE(set[2]);
        ASSERT_EQ(runCcsd(set).status, 0);
        // Read before the export and kept, since the set from the profile below overwrites the
        // store.
        const FlatJson before(runCcsd({"show", "--json"}).out);
        const ProgramRun exported = runCcsd({"export", "--icc", profile});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.out, "");
        const ProgramRun read = runCcsd({"set", "--from-icc", profile});
        ASSERT_EQ(read.status, 0) << read.err;
        const FlatJson after(runCcsd({"show", "--json"}).out);
        ASSERT_TRUE(before.ok() && after.ok());
        // The profile holds its colors adapted to another white and in 16-bit fractions, so the
        // round trip cannot be exact to the store's sixth decimal.
        for (const char *path : paths) EXPECT_NEAR(after.number(path), before.number(path), 1e-4) << path;
        for (const char *path : {"gammas[0]", "gammas[1]", "gammas[2]"})
            EXPECT_NEAR(after.number(path), before.number(path), 1e-3) << path;
        // Tables have to come back as tables and exponents as exponents; the sampled set is the
        // one that would reveal a conversion.
        EXPECT_EQ(after.text("kind.name"), before.text("kind.name"));
        // A set from bare primaries may have no description. The profile's own text is then left
        // unjudged.
        if (!before.text("description").empty()) {
            EXPECT_EQ(after.text("description"), before.text("description")) << "the profile's description";
        }
    }
}

TEST_F(Ccsd, IccTransformAgreesWithTheDescriptor) {
    struct Case {
        std::vector<std::string> set;
        // The expected curve, with the channel as an argument because the first case has three
        // different exponents. The lambdas capture nothing, which is what lets them become plain
        // function pointers.
        double (*decode)(int channel, double v);
    };
    const Case cases[] = {
        {{"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3127,0.329", "--gamma", "1.8,2.2,2.6"},
         [](int channel, double v) { return std::pow(v, channel == 0 ? 1.8 : channel == 1 ? 2.2 : 2.6); }},
        {{"set", "--preset", "srgb", "--sampled", "1024"}, [](int, double v) { return decodeSrgb(v); }},
        // A bluish white far from D50, where the adaptation moves the colors most.
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.2831,0.2971", "--gamma", "2.2"},
         [](int, double v) { return std::pow(v, 2.2); }},
    };
    // Black, white, the primaries, a gray and mixtures. In the last row 0.02 and 0.01 lie on the
    // straight part of the sRGB curve and 0.05 just above it.
    const double inputs[][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},   {0, 0, 1},
                                {0.5, 0.5, 0.5}, {0.2, 0.7, 0.4}, {0.9, 0.1, 0.6}, {0.05, 0.02, 0.01}};
    huereg_test::ScratchDir dir;
    const std::string path = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[2]);
        ASSERT_EQ(runCcsd(c.set).status, 0);
        const FlatJson json(runCcsd({"show", "--json"}).out);
        ASSERT_EQ(runCcsd({"export", "--icc", path}).status, 0);
        double matrix[9];
        // Taken from the tool's own output, so the profile is compared with the stored, rounded
        // matrix and not with an ideal one.
        for (int i = 0; i < 9; ++i) matrix[i] = json.number("matrixLMN[" + std::to_string(i) + "]");
        const cmsCIEXYZ white = {json.number("whitePoint[0]"), json.number("whitePoint[1]"), json.number("whitePoint[2]")};

        cmsHPROFILE display = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(display, nullptr);
        EXPECT_TRUE(cmsIsMatrixShaper(display));
        // The media white is the connection space's D50, and the recorded adaptation is the
        // one Little CMS computes from the descriptor's white to D50, column by column, to
        // within a step of the tag's 16-bit fractions.
        const auto *media = static_cast<const cmsCIEXYZ *>(cmsReadTag(display, cmsSigMediaWhitePointTag));
        // The tag's data belongs to the open profile, so it is not freed here and must not be used
        // after the profile is closed.
        ASSERT_NE(media, nullptr);
        EXPECT_NEAR(media->X, cmsD50_XYZ()->X, 1e-4);
        EXPECT_NEAR(media->Y, cmsD50_XYZ()->Y, 1e-4);
        EXPECT_NEAR(media->Z, cmsD50_XYZ()->Z, 1e-4);
        const auto *chad = static_cast<const cmsFloat64Number *>(cmsReadTag(display, cmsSigChromaticAdaptationTag));
        ASSERT_NE(chad, nullptr) << "the adaptation is recorded";
        for (int column = 0; column < 3; ++column) {
            // The adaptation is linear, so adapting a unit vector yields one column of its matrix.
            // The tag holds the matrix by rows, hence chad[3 * row + column].
            const cmsCIEXYZ unit = {column == 0 ? 1.0 : 0.0, column == 1 ? 1.0 : 0.0, column == 2 ? 1.0 : 0.0};
            const cmsCIEXYZ expected = adaptedByLcms(unit, white, *cmsD50_XYZ());
            const double rows[3] = {expected.X, expected.Y, expected.Z};
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(chad[3 * row + column], rows[row], 1.0 / 65536) << "chad row " << row << " column " << column;
        }
        cmsHPROFILE xyz = cmsCreateXYZProfile();
        // Doubles go in and come out, and the flag keeps Little CMS from replacing the stages by a
        // faster approximation that could cost precision.
        cmsHTRANSFORM transform = cmsCreateTransform(display, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(transform, nullptr);
        for (const auto &rgb : inputs) {
            cmsCIEXYZ pcs;
            cmsDoTransform(transform, rgb, &pcs, 1);
            // The profile's colors seen under the descriptor's white again.
            const cmsCIEXYZ seen = adaptedByLcms(pcs, *cmsD50_XYZ(), white);
            const double viaProfileRows[3] = {seen.X, seen.Y, seen.Z};
            for (int row = 0; row < 3; ++row) {
                const double viaProfile = viaProfileRows[row];
                // The same color straight from the descriptor: each channel is decoded and
                // weighted with its primary. matrix[row + 3 * channel] picks coordinate `row` of
                // that primary, since the matrix runs by primaries.
                double viaDescriptor = 0;
                for (int channel = 0; channel < 3; ++channel)
                    viaDescriptor += matrix[row + 3 * channel] * c.decode(channel, rgb[channel]);
                EXPECT_NEAR(viaProfile, viaDescriptor, 1e-3) << rgb[0] << "," << rgb[1] << "," << rgb[2] << " row " << row;
            }
        }
        // Released in each round, because each case opens a profile of its own. The transform goes
        // first, then the two profiles it was made from.
        cmsDeleteTransform(transform);
        cmsCloseProfile(xyz);
        cmsCloseProfile(display);
    }
}

// --from-icc reads a profile only up to 16 MiB, from a file, a device or a pipe.
TEST_F(Ccsd, ReadsAProfileOnlyUpToItsBound) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile}).status, 0);
    const std::string under = dir.nativeFile("under.icc"), at = dir.nativeFile("at.icc");
    // 16 * 1048576 = 16777216 bytes. A file of one byte less is read, one of exactly this size is
    // refused.
    constexpr std::uintmax_t kBound = 16u << 20;
    for (const auto &[path, size] : {std::pair{under, kBound - 1}, std::pair{at, kBound}}) {
        // Both files begin with the same valid profile, so their size is the only difference
        // between success and refusal.
        std::filesystem::copy_file(profile, path);
        std::filesystem::resize_file(path, size);  // the tags stay, the rest reads as zeros
    }
    const auto tooLarge = [](const std::string &path) {
        return "ccsd: '" + path + "' is too large for a display profile (16 MiB or more) (CSD_ERR_IO, -10)\n";
    };
    const std::string program = huereg_test::programBeside("ccsd");
    // /dev/zero does not end, so that run finishes only if reading stops at the bound. The pipe
    // from cat offers a valid profile without a size that could be asked for beforehand.
    const std::vector<BoundedRun> cases = {
        {program, {"set", "--from-icc", under}, ""},
        {program, {"set", "--from-icc", at}, tooLarge(at)},
        {program, {"set", "--from-icc", dir.path()}, "ccsd: '" + dir.path() + "' is a directory (CSD_ERR_IO, -10)\n"},
#ifndef _WIN32
        {program, {"set", "--from-icc", "/dev/zero"}, tooLarge("/dev/zero")},
        {"/bin/sh", {"-c", "cat \"$1\" | \"$0\" set --from-icc /dev/stdin", program, profile}, ""},
#endif
    };
    // No output is passed on to compare, so only the status and the error are judged.
    expectBoundedRuns(cases);
}

TEST_F(Ccsd, RefusesProfilesThatAreNotMatrixTrc) {
    huereg_test::ScratchDir dir;
    const std::string lab = dir.nativeFile("lab.icc"), gray = dir.nativeFile("gray.icc"), junk = dir.nativeFile("junk.icc");
    // A Lab profile and a gray one are both sound ICC files, so they must be refused for what they
    // describe. The third file is no profile at all and gets a different message.
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(cmsSaveProfileToFile(labProfile, lab.c_str()));
    cmsCloseProfile(labProfile);
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grayProfile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    ASSERT_TRUE(cmsSaveProfileToFile(grayProfile, gray.c_str()));
    cmsCloseProfile(grayProfile);
    // The curve remains the caller's after the gray profile has been made from it, so it is freed
    // here separately.
    cmsFreeToneCurve(curve);
    huereg_test::writeFile(junk, "not a profile at all");
    struct Case {
        std::string file;
        const char *message;
    };
    const Case cases[] = {
        {lab, "is not an RGB matrix/TRC profile"},
        {gray, "is not an RGB matrix/TRC profile"},
        {junk, "cannot be read as an ICC profile"},
        {dir.nativeFile("missing.icc"), "does not exist"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd({"set", "--from-icc", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first line feed must be the last character, so no further line, such as a message of
        // the ICC library, may slip in.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";
    // The Lab profile alone would end with status 1. The 2 shows that the combination of sources
    // is refused before the profile is judged.
    const ProgramRun mixed = runCcsd({"set", "--from-icc", lab, "--preset", "srgb"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("--from-icc cannot be combined with --preset"), std::string::npos) << mixed.err;
}

#else

TEST_F(Ccsd, SaysIccProfilesAreNotSupportedWithoutLittleCms) {
    // With a descriptor in place, the export cannot be failing for want of one. The refusal has to
    // come from the missing ICC support.
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"export", "--icc", "out.icc"}, {"set", "--from-icc", "in.icc"}}) {
        const ProgramRun run = runCcsd(arguments);
        // Refused like a wrong command line. "in.icc" is not created by the test, and yet the
        // message is about the build and not about a missing file.
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.err, "ccsd: ICC profiles are not supported in this build\n");
        EXPECT_EQ(run.out, "");
    }
}

#endif
