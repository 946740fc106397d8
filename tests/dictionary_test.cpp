// The color space dictionary text: its characters and block sizes, its refusals, and what
// the text does when a PostScript interpreter (Ghostscript, on the host) runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/cie_dictionary.h"
#include "dictionary/table_procedure.h"
#include "model/csd_record.h"
#include "support/render_support.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/posix/fault_injection.h"

// POSIX leaves it to the program to declare this variable; posix_spawn needs it to pass the
// environment on.
extern char **environ;
#endif

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::BlockCheckedTestWithParam;
using huereg_test::blockText;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::readRecord;
using huereg_test::readSamples;
using huereg_test::sentinelRecord;

// The sRGB record with a D65 white, with the identity as its ABC matrix and the sizes given.
CSDRecord srgbD65RecordWithSizes(int32_t kind, int32_t space, std::vector<int32_t> sizes = {}) {
    CSDRecord record = huereg_test::srgbD65Record(kind, space);
    // Elements 0, 4 and 8, the multiples of 4, are the diagonal of the identity.
    if (kind == CSD_KIND_TWOSTAGE) {
        for (int i = 0; i < 9; ++i) record.matrixABC[i] = i % 4 == 0 ? 1.0 : 0.0;
    }
    // The list runs through both stages: entries 0 to 2 are the LMN sizes and 3 to 5 the ABC
    // sizes. In (2, 0, 0, 3, -4, -4) the 3 becomes the first ABC size. An empty list leaves the
    // sizes of the record as they are, and more than six entries would write past the arrays.
    for (std::size_t c = 0; c < sizes.size(); ++c)
        (c < 3 ? record.lmnTableSizes[c] : record.abcTableSizes[c - 3]) = sizes[c];
    return record;
}

CSDRecord rgbExpRecord(double e1, double e2, double e3) {
    CSDRecord record = srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    record.exponents[0] = e1;
    record.exponents[1] = e2;
    record.exponents[2] = e3;
    return record;
}

using huereg_test::Rendered;
using huereg::copyTableSizes;
using huereg::kMaxTableChannels;
using huereg::kRecordFixedBytes;

// For a block the test already has and still needs afterwards, to compare it or to free it.
Rendered render(HGLOBAL record) { return huereg_test::renderBlock(renderCIEDictionary, record); }

// For a record that exists as a value; the test gets no block to look after.
Rendered renderRecord(const CSDRecord &record, const std::vector<double> &samples = {}) {
    return huereg_test::renderRecord(renderCIEDictionary, record, samples);
}

// The text from the first DecodeLMN entry on.
std::string decodeEntries(const std::string &text) {
    const std::size_t at = text.find("/DecodeLMN [\n");
    // A visible text makes the comparison fail with a readable message, where substr would throw
    // for a position of npos.
    return at == std::string::npos ? "<no DecodeLMN>" : text.substr(at);
}

const char kPoints[] =
    "/WhitePoint [\n0.950470 1.000000 1.088830\n] put\n"
    "/BlackPoint [\n0.000000 0.000000 0.000000\n] put\n";
// One line for each primary, in the order of the record's elements.
const char kMatrixLMN[] =
    "/MatrixLMN [\n"
    "0.412456 0.212673 0.019334\n"
    "0.357576 0.715152 0.119192\n"
    "0.180438 0.072175 0.950304\n"
    "] put\n";
const char kIdentityABC[] =
    "/MatrixABC [\n"
    "1.000000 0.000000 0.000000\n"
    "0.000000 1.000000 0.000000\n"
    "0.000000 0.000000 1.000000\n"
    "] put\n";
// The stack holds the array a, the scaled input u and its fraction f. With f = 0 the sample at u
// is fetched directly, so an input of 1 never asks for the element after the last. Otherwise the
// second branch leaves a[i] + f * (a[i + 1] - a[i]). With the table 0, 0.5, 1 and input 0.25, u is
// 0.5, i is 0, f is 0.5 and the result is 0.25.
const char kInterpolation[] =
    "{pop cvi get}\n"
    "{exch cvi 3 -1 roll dup 2 index get 4 1 roll exch 1 add get 2 index sub mul add}\n"
    "ifelse} bind\n";

// The procedure text of a table: its array lines and the count before " mul".
std::string tableProcedure(const std::string &arrayLines, int last) {
    // The multiplier is the last index, one less than the number of samples, so that inputs from 0
    // to 1 reach from the first sample to the last.
    return "{[\n" + arrayLines + "] exch " + std::to_string(last) +
           " mul dup dup cvi sub dup 0 eq\n" + kInterpolation;
}

// An empty procedure leaves its input on the stack, which is the identity a channel without a
// table stands for.
const std::string kEmptyProcedure = "{\n} bind\n";

class CieDictionary : public BlockCheckedTest {};

TEST_F(CieDictionary, WritesTheWorkedExamples) {
    // Samples i * i / 64 cut to four decimals, 0.015625 becoming 0.0156. The ninth goes on a line
    // of its own and the multiplier is 8.
    const std::string lmn9 =
        tableProcedure("0.0000 0.0156 0.0625 0.1406 0.2500 0.3906 0.5625 0.7656\n1.0000\n", 8);
    const std::string lmn2 = tableProcedure("0.0000 1.0000\n", 1);
    const std::string abc3 = tableProcedure("0.0000 0.5000 1.0000\n", 2);
    struct Case {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
        std::string text;
        std::size_t length, blockSize;
    };
    // The header leaves one copy of the dictionary for each entry besides the dictionary itself;
    // each put uses up a copy, so one dictionary remains. Blocks of table forms have seven bytes a
    // sample plus a constant: 11 samples give 77 + 735 = 812 for 621 characters. In (2, 0, 0, 3,
    // -4, -4) the fifth procedure is a dup of the fourth, and the sixth comes from 1 index, which
    // copies the object below the top.
    const Case cases[] = {
        {"RGBExp",
         rgbExpRecord(1.8, 2.2, 2.4),
         {},
         std::string("4 dict 4 {dup} repeat\n") + kPoints + kMatrixLMN +
             "/DecodeLMN [\n{1.80 exp} bind\n{2.20 exp} bind\n{2.40 exp} bind\n] put\n",
         283,
         320},
        {"RGBExp, equal exponents",
         rgbExpRecord(2.2, 2.2, 2.2),
         {},
         std::string("4 dict 4 {dup} repeat\n") + kPoints + kMatrixLMN +
             "/DecodeLMN [\n{2.20 exp} bind dup dup\n] put\n",
         259,
         320},
        {"CIEXYZ",
         srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ),
         {},
         std::string("3 dict 3 {dup} repeat\n") + kPoints +
             "/DecodeLMN [\n{0.950470 mul} bind\n{1.000000 mul} bind\n{1.088830 mul} bind\n"
             "] put\n",
         195,
         196},
        {"OneStage (9, -1, 2)",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {9, -1, 2}),
         {0, 0.015625, 0.0625, 0.140625, 0.25, 0.390625, 0.5625, 0.765625, 1, 0, 1},
         std::string("4 dup dict exch {dup} repeat\n") + kPoints + kMatrixLMN + "/DecodeLMN [\n" +
             lmn9 + "dup\n" + lmn2 + "] put\n",
         621,
         7 * 11 + 735},
        {"TwoStage (2, 0, 0, 3, -4, -4)",
         srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {2, 0, 0, 3, -4, -4}),
         {0, 1, 0, 0.5, 1},
         std::string("6 dup dict exch {dup} repeat\n") + kPoints + kMatrixLMN + "/DecodeLMN [\n" +
             lmn2 + kEmptyProcedure + kEmptyProcedure + "] put\n" + kIdentityABC +
             "/DecodeABC [\n" + abc3 + "dup\n1 index\n] put\n",
         724,
         7 * 5 + 1344},
    };
    for (const Case &c : cases) {
        // The block is made here and not by renderRecord, because it is read again after
        // rendering.
        HGLOBAL block = makeRecordBlock(c.record, c.samples);
        const Rendered out = render(block);
        ASSERT_TRUE(out.ok) << c.what;
        EXPECT_EQ(out.text, c.text) << c.what;
        EXPECT_EQ(out.text.size(), c.length) << c.what;
        // The size of the block is part of what is promised, not just the text in it.
        EXPECT_EQ(out.blockSize, c.blockSize) << c.what;
        const CSDRecord after = readRecord(block);
        // Compares the fixed part; the samples behind it are compared separately below.
        EXPECT_EQ(std::memcmp(&after, &c.record, kRecordFixedBytes), 0)
            << c.what << ": the record was changed";
        if (!c.samples.empty()) {
            EXPECT_EQ(readSamples(block, static_cast<int>(c.samples.size())), c.samples)
                << c.what << ": the samples were changed";
        }
        GlobalFree(block);
    }
}

TEST_F(CieDictionary, WritesTheCieLabForm) {
    std::string lmn;
    for (const char *w : {"0.950470", "1.000000", "1.088830"}) {
        lmn += std::string(
                   "{dup 6 29 div ge {dup dup mul mul}{4 29 div sub 108 841 div mul} "
                   "ifelse ") +
               w + " mul} bind\n";
    }
    const Rendered out = renderRecord(srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB));
    ASSERT_TRUE(out.ok);
    // The decode constants bring inputs from 0 to 1 to the Lab formulas: (100x + 16) / 116 is (x +
    // .16) / 1.16, (255x - 128) / 500 is .51x - .256, and (255x - 128) / 200 is 1.275x - .64. The
    // matrix then makes L = A + B, M = A and N = A - C.
    EXPECT_EQ(out.text, std::string("5 dict 5 {dup} repeat\n") + kPoints + "/DecodeLMN [\n" + lmn +
                            "] put\n/MatrixABC [\n1 1 1 1 0 0 0 0 -1\n] put\n"
                            "/DecodeABC [\n{.16 add 1.16 div} bind\n{.51 mul .256 sub} bind\n"
                            "{1.275 mul .64 sub} bind\n] put\n");
    EXPECT_EQ(out.text.size(), 538u);  // one byte of the block to spare
    EXPECT_EQ(out.blockSize, 540u);
}

TEST_F(CieDictionary, RepeatsAndFetchesSharedTables) {
    const std::string t3 = tableProcedure("0.0000 0.5000 1.0000\n", 2);
    const std::string t2 = tableProcedure("0.2500 0.7500\n", 1);
    // With a single sample the input is multiplied by 0, so index 0 is fetched whatever the input:
    // the procedure is a constant.
    const std::string t1 = tableProcedure("0.5000\n", 0);
    struct Case {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
        std::string decodeEntries;
        std::size_t blockSize;
    };
    // Two equal exponents out of three are written out in full; dup dup is for three equal ones.
    // In the second stage a reference to the first fetches from the dictionary itself. With k
    // procedures above the mark, the mark is at index k, the name DecodeABC at k + 1 and the
    // dictionary at k + 2, hence counttomark 2 add index. DecodeLMN must have been put by then. A
    // reference of -3 becomes 2 get, as PostScript counts from 0.
    const Case cases[] = {
        {"exponents (2.2, 2.2, 2.4)",
         rgbExpRecord(2.2, 2.2, 2.4),
         {},
         "/DecodeLMN [\n{2.20 exp} bind\n{2.20 exp} bind\n{2.40 exp} bind\n] put\n",
         320},
        {"exponents (2.4, 2.2, 2.2)",
         rgbExpRecord(2.4, 2.2, 2.2),
         {},
         "/DecodeLMN [\n{2.40 exp} bind\n{2.20 exp} bind\n{2.20 exp} bind\n] put\n",
         320},
        {"no tables",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {0, 0, 0}),
         {},
         "/DecodeLMN [\n" + kEmptyProcedure + kEmptyProcedure + kEmptyProcedure + "] put\n",
         735},
        {"(3, -1, -1)",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {3, -1, -1}),
         {0, 0.5, 1},
         "/DecodeLMN [\n" + t3 + "dup\n1 index\n] put\n",
         7 * 3 + 735},
        {"(3, 2, -2)",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, 100, {3, 2, -2}),
         {0, 0.5, 1, 0.25, 0.75},
         "/DecodeLMN [\n" + t3 + t2 + "dup\n] put\n",
         7 * 5 + 735},
        {"first-stage tables in the second stage",
         srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {3, 2, 1, -3, -1, -2}),
         {0, 0.5, 1, 0.25, 0.75, 0.5},
         "/DecodeLMN [\n" + t3 + t2 + t1 + "] put\n" + kIdentityABC + "/DecodeABC [\n" +
             "counttomark 2 add index /DecodeLMN get 2 get\n"
             "counttomark 2 add index /DecodeLMN get 0 get\n"
             "counttomark 2 add index /DecodeLMN get 1 get\n] put\n",
         7 * 6 + 1344},
        {"both kinds of reference in the second stage",
         srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_CIELAB, {1, 0, 0, -1, 2, -5}),
         {0.5, 0.25, 0.75},
         "/DecodeLMN [\n" + t1 + kEmptyProcedure + kEmptyProcedure + "] put\n" + kIdentityABC +
             "/DecodeABC [\ncounttomark 2 add index /DecodeLMN get 0 get\n" + t2 + "dup\n] put\n",
         7 * 3 + 1344},
    };
    for (const Case &c : cases) {
        const Rendered out = renderRecord(c.record, c.samples);
        ASSERT_TRUE(out.ok) << c.what;
        // The part before DecodeLMN is left out here, so the cases show just what the sizes or
        // exponents change.
        EXPECT_EQ(decodeEntries(out.text), c.decodeEntries) << c.what;
        EXPECT_EQ(out.blockSize, c.blockSize) << c.what;
    }
}

TEST(TableProcedure, WritesTheArrayEightToALine) {
    struct Case {
        std::vector<double> samples;
        std::string text;
    };
    const std::string eight = "0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000\n";
    // Eight and sixteen samples end exactly at a line's end and must not be followed by an empty
    // line; nine must begin a new one.
    const Case cases[] = {
        {{}, "{\n} bind\n"},
        {{0.5}, tableProcedure("0.5000\n", 0)},
        {{0, 0.25, 1},
         "{[\n0.0000 0.2500 1.0000\n] exch 2 mul dup dup cvi sub dup 0 eq\n{pop cvi get}\n"
         "{exch cvi 3 -1 roll dup 2 index get 4 1 roll exch 1 add get 2 index sub mul add}\n"
         "ifelse} bind\n"},
        {std::vector<double>(8, 0.5), tableProcedure(eight, 7)},
        {std::vector<double>(9, 0.5), tableProcedure(eight + "0.5000\n", 8)},
        {std::vector<double>(16, 0.5), tableProcedure(eight + eight, 15)},
    };
    for (const Case &c : cases) {
        const int32_t n = static_cast<int32_t>(c.samples.size());
        // Sixteen bytes more than the text, filled with a marker, so that writing beyond the end
        // can be seen.
        std::vector<char> buffer(c.text.size() + 16, '\x55');
        const int32_t length = renderTableProcedure(buffer.data(), c.samples.data(), n);
        // The string is built up to the first zero byte, so this also fails if the terminator is
        // missing or in the wrong place.
        EXPECT_EQ(std::string(buffer.data()), c.text) << n << " samples";
        EXPECT_EQ(length, static_cast<int32_t>(c.text.size())) << n << " samples";
        // The length computed without writing must agree with what is written. Neither counts the
        // zero byte.
        EXPECT_EQ(huereg::tableProcedureLength(c.samples.data(), n), length) << n << " samples";
        EXPECT_EQ(buffer[c.text.size() + 1], '\x55') << "written past the zero byte";
    }
}

TEST_F(CieDictionary, RefusesRecordsWithoutADictionary) {
    struct Case {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
    };
    // CIEXYZ uses the white twice, in WhitePoint and in the decode procedures.
    CSDRecord notFinite = srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ);
    notFinite.whitePoint[2] = std::numeric_limits<double>::quiet_NaN();
    CSDRecord negative = srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {2, 0, 0});
    // 2147483648 is one more than the largest int32_t.
    CSDRecord tooLarge = rgbExpRecord(2.2, 2.2, 2147483648.0);
    // Just above -3h, where the rounded decimals cut to -1 and would not be a digit.
    CSDRecord tinyNegativeExponent = rgbExpRecord(2.2, -0.015000000000000001, 2.2);
    // Here h is half a unit of the last of six decimals, 0.0000005, so -3h is -0.0000015. For the
    // exponent, written with two decimals, h is 0.005 and -3h is -0.015.
    CSDRecord tinyNegativeWhite = srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB);
    tinyNegativeWhite.whitePoint[0] = -1.5000000000000002e-06;
    // A TwoStage record, because that is the form whose text has the ABC matrix taken from the
    // record.
    CSDRecord tooLargeMatrix = srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {0, 0, 0, 0, 0, 0});
    tooLargeMatrix.matrixABC[8] = std::numeric_limits<double>::infinity();
    // A Cryptic record has a text in the spaces RGBExp, CIEXYZ and CIELAB, while a OneStage record
    // is written even with space 100. The chained case has the 2 + 3 + 4 = 9 samples its sizes ask
    // for, so what refuses it is channel 6 naming channel 4, which is itself a reference.
    const Case cases[] = {
        {"Cryptic/RGB", srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_RGB), {}},
        {"Cryptic/128", srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_UNKNOWN), {}},
        {"Cryptic/100", srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, 100), {}},
        {"kind 20", srgbD65RecordWithSizes(20, CSD_SPACE_RGB, {0, 0, 0}), {}},
        {"OneStage (0, -1, 2)",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {0, -1, 2}),
         {0, 1}},
        {"TwoStage chained reference",
         srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {2, 3, 4, -1, 0, -4}),
         std::vector<double>(9, 0.5)},
        {"a sample beyond the block",
         srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {1000, 0, 0}),
         {0.5}},
        {"a white that is not a number", notFinite, {}},
        {"a negative sample", negative, {0.5, -1.0}},
        {"an exponent of 2^31", tooLarge, {}},
        {"an exponent just above -3h", tinyNegativeExponent, {}},
        {"a white just above -3h", tinyNegativeWhite, {}},
        {"an infinite ABC matrix", tooLargeMatrix, {}},
    };
    for (const Case &c : cases) EXPECT_FALSE(renderRecord(c.record, c.samples).ok) << c.what;
    EXPECT_EQ(renderCIEDictionary(nullptr), nullptr);

    // A record block shorter than the fixed part is not read past either.
    HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE, 16);
    // Kind and space, the first two fields, are a pair that has a dictionary, so it is the 16
    // bytes of length that must lead to the refusal.
    auto *bytes = static_cast<int32_t *>(GlobalLock(shortBlock));
    bytes[0] = CSD_KIND_CRYPTIC;
    bytes[1] = CSD_SPACE_CIEXYZ;
    GlobalUnlock(shortBlock);
    EXPECT_FALSE(render(shortBlock).ok);
    GlobalFree(shortBlock);
}

#ifndef _WIN32
TEST_F(CieDictionary, RefusesAFreedHandleAndAFailedAllocation) {
    // Made before the fault is set, so that the allocation that fails is the one for the text and
    // not the one for the record.
    HGLOBAL block = makeRecordBlock(srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ));
    hostResetFaults();
    hostFailCall(HOST_CALL_GLOBAL_ALLOC, 1, 0);
    EXPECT_FALSE(render(block).ok);
    hostResetFaults();
    // The same block renders once the fault is gone: the failed attempt has neither spoilt nor
    // freed the record.
    EXPECT_TRUE(render(block).ok);
    GlobalFree(block);
    // Called directly with the handle just freed, and expected to give null.
    EXPECT_EQ(renderCIEDictionary(block), nullptr);
}
#endif

TEST_F(CieDictionary, SizesTheBlockByTheTextWhenTheFormulaIsTooSmall) {
    struct Case {
        const char *what;
        CSDRecord record;
        std::vector<double> samples;
        std::size_t formula;
        bool textSized;  // the text needs more than the formula gives
    };
    CSDRecord wideXyz = srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ);
    // The text grows from 195 to 197 characters, as the white stands in WhitePoint and again in
    // its decode procedure. With the zero byte that is 198, more than the 196 of the formula.
    wideXyz.whitePoint[0] = 10.0;  // one more digit in two numbers; the block had no byte spare
    CSDRecord oneWiderLab = srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB);
    // The black point is written once, so the text has 539 characters and with its zero byte fills
    // the 540 exactly.
    oneWiderLab.blackPoint[0] = 10.0;
    CSDRecord twoWiderLab = oneWiderLab;
    // A second digit makes 541 bytes, one more than the formula gives.
    twoWiderLab.blackPoint[1] = 10.0;
    // A sample of 12.5 is written 12.5000 and takes 8 bytes with its separator, where the formula
    // counts 7. The 100000 samples need at least 800000 bytes against 700735.
    CSDRecord wideTables = srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {100000, -1, -1});
    wideTables.matrixLMN[4] = 123456.5;
    const Case cases[] = {
        {"CIEXYZ with a white of 10", wideXyz, {}, 196, true},
        {"CIELAB, one digit more: the spare byte", oneWiderLab, {}, 540, false},
        {"CIELAB, two digits more", twoWiderLab, {}, 540, true},
        {"samples of 12.5", wideTables, std::vector<double>(100000, 12.5), 7 * 100000 + 735, true},
    };
    for (const Case &c : cases) {
        const Rendered out = renderRecord(c.record, c.samples);
        ASSERT_TRUE(out.ok) << c.what;
        // When the formula is too small the block has the text and its zero byte and nothing to
        // spare; otherwise the size stays that of the formula, even if less would do.
        if (c.textSized) {
            EXPECT_GT(out.text.size() + 1, c.formula) << c.what;
            EXPECT_EQ(out.blockSize, out.text.size() + 1) << c.what;
        } else {
            EXPECT_EQ(out.blockSize, c.formula) << c.what;
            EXPECT_EQ(out.text.size() + 1, c.formula) << c.what << ": fills the block exactly";
        }
        // The last six characters close the final entry, so a text cut short at the end of the
        // block would be caught.
        EXPECT_EQ(out.text.substr(out.text.size() - 6), "] put\n") << c.what;
    }
}

// ---- In the interpreter ------------------------------------------------------------------
#ifndef _WIN32

using Decode = std::function<double(double)>;

// Linear interpolation of a table as the record defines it: sample i at input i / (n - 1).
Decode interpolation(std::vector<double> table) {
    // A table without samples is the identity, like the empty procedure in the text.
    if (table.empty()) return [](double x) { return x; };
    return [table](double x) {
        const double u = x * static_cast<double>(table.size() - 1);
        const std::size_t i = static_cast<std::size_t>(u);
        const double f = u - static_cast<double>(i);
        // At input 1 the fraction is 0 and i is the last index, so table[i + 1] would be past the
        // end. With three samples u is 2 and table[2] is the answer.
        return f == 0 ? table[i] : table[i] + f * (table[i + 1] - table[i]);
    };
}

double inverseLab(double t) {
    // Both branches give 216/24389 at 6/29, so the curve has no jump where they meet.
    return t >= 6.0 / 29.0 ? t * t * t : (108.0 / 841.0) * (t - 4.0 / 29.0);
}

// One function for each decode procedure, in channel order. A record whose dictionary has no
// DecodeABC leaves abc empty, and the test then expects no lines for it.
struct ExpectedDecodes {
    std::vector<Decode> lmn, abc;
};

// What each decode procedure of the record's dictionary computes, from the record alone.
ExpectedDecodes expectedDecodes(const CSDRecord &record, const std::vector<double> &samples) {
    ExpectedDecodes expected;
    const double *w = record.whitePoint;
    if (record.kind == CSD_KIND_CRYPTIC) {
        for (int c = 0; c < 3; ++c) {
            // Copied into locals because the lambdas keep them by value and are called after this
            // function has ended.
            const double e = record.exponents[c], white = w[c];
            switch (record.space) {
                case CSD_SPACE_RGBEXP:
                    expected.lmn.push_back([e](double x) { return std::pow(x, e); });
                    break;
                case CSD_SPACE_CIEXYZ:
                    expected.lmn.push_back([white](double x) { return x * white; });
                    break;
                default:
                    expected.lmn.push_back([white](double x) { return inverseLab(x) * white; });
            }
        }
        if (record.space == CSD_SPACE_CIELAB) {
            // The constants of the DecodeABC text again, written as C++ so that they are checked
            // against what the interpreter computes.
            expected.abc = {[](double x) { return (x + 0.16) / 1.16; },
                            [](double x) { return x * 0.51 - 0.256; },
                            [](double x) { return x * 1.275 - 0.64; }};
        }
        return expected;
    }
    const int channels = record.kind == CSD_KIND_TWOSTAGE ? 6 : 3;
    int32_t sizes[kMaxTableChannels];
    // Puts the sizes of both stages into one array, so that a reference from the second stage can
    // name a channel of the first by its number.
    copyTableSizes(record, sizes);
    std::vector<std::vector<double>> tables(channels);
    // The place of the next stored table. In (6, 0, 2, -3, 5, -5) channel 1 has samples 0 to 5,
    // channel 3 has 6 and 7 and channel 5 has 8 to 12; the references move it no further.
    std::size_t next = 0;
    for (int c = 0; c < channels; ++c) {
        if (sizes[c] > 0) {
            tables[c].assign(samples.begin() + next, samples.begin() + next + sizes[c]);
            next += sizes[c];
        } else if (sizes[c] < 0) {
            // Channels are counted from 1 in a reference, so -3 means tables[2]. The table is
            // already filled because an accepted reference names an earlier channel.
            tables[c] = tables[-sizes[c] - 1];
        }
        (c < 3 ? expected.lmn : expected.abc).push_back(interpolation(tables[c]));
    }
    return expected;
}

struct InterpreterCase {
    const char *name;
    CSDRecord record;
    std::vector<double> samples;
    // How many keys the dictionary must have: 3 for CIEXYZ, 4 with MatrixLMN, 5 for CIELAB and 6
    // for two stages.
    int entries;
    double tolerance;  // half a unit of the decimals the text gives the values, and some
};

// GoogleTest finds this by its name and argument type and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const InterpreterCase &c, std::ostream *out) {
    *out << c.name;
}

// Samples with more digits than the text keeps, rising and falling.
std::vector<double> wavySamples(int n, double phase) {
    std::vector<double> samples;
    // The values stay between 0.05 and 0.95, so none is negative, which the dictionary would
    // refuse.
    for (int i = 0; i < n; ++i) samples.push_back(0.5 + 0.45 * std::sin(phase + 1.3 * i));
    return samples;
}

std::vector<double> concat(std::vector<std::vector<double>> parts) {
    std::vector<double> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr double kExact = 1e-5;                // values the text holds exactly; single reals
// Interpolating between two samples that are each off by at most half a unit gives a result off by
// no more than that, so one tolerance serves at and between the samples.
constexpr double kFourDecimals = 5e-5 + 1e-5;  // table samples written with 4 decimals

// The names become test names and so hold letters and digits only. The samples come in channel
// order, as many as the positive sizes add up to: 9 + 2 + 1 = 12 in the first table case.
const InterpreterCase kInterpreterCases[] = {
    {"RGBExpUnequal", rgbExpRecord(1.8, 2.2, 2.4), {}, 4, kExact},
    {"RGBExpEqual", rgbExpRecord(2.2, 2.2, 2.2), {}, 4, kExact},
    {"CIEXYZ", srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ), {}, 3, kExact},
    {"CIELAB", srgbD65RecordWithSizes(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB), {}, 5, kExact},
    {"OneStageOwnTables", srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {9, 2, 1}),
     concat({wavySamples(9, 0.0), {0.1, 0.9}, {0.3}}), 4, kFourDecimals},
    {"OneStageSharedTables", srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {5, -1, -1}),
     wavySamples(5, 1.0), 4, kFourDecimals},
    {"OneStageSharedPrevious", srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {3, 4, -2}),
     wavySamples(7, 2.0), 4, kFourDecimals},
    {"OneStageEmptyTables",
     srgbD65RecordWithSizes(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {0, 0, 0}),
     {},
     4,
     kExact},
    {"TwoStageExample",
     srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {2, 0, 0, 3, -4, -4}),
     {0, 1, 0, 0.5, 1},
     6,
     kExact},
    {"TwoStageFirstStageTables",
     srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {3, 2, 4, -3, -1, -2}), wavySamples(9, 3.0), 6,
     kFourDecimals},
    {"TwoStageMixedReferences",
     srgbD65RecordWithSizes(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {6, 0, 2, -3, 5, -5}), wavySamples(13, 4.0), 6,
     kFourDecimals},
};

// Runs after the dictionary text: reports the stack, the entry count, whether the color
// space takes the dictionary, and each decode procedure on the five inputs, a line each.
const char kCheckProgram[] = R"PS(
(count ) print count =
count 1 ne { quit } if
dup type /dicttype ne { (not a dictionary) = quit } if
/hueregDictionary exch def
(entries ) print hueregDictionary length =
[/CIEBasedABC hueregDictionary] setcolorspace
(accepted) =
[/DecodeLMN /DecodeABC] {
  /hueregName exch def
  hueregDictionary hueregName known {
    hueregDictionary hueregName get {
      /hueregProcedure exch def
      hueregName 20 string cvs print
      [0 0.25 0.5 0.8 1] {
        mark exch hueregProcedure
        counttomark 1 eq { ( ) print 40 string cvs print pop } { ( stack) print cleartomark } ifelse
      } forall
      () =
    } forall
  } if
} forall
(done) =
)PS";

// Must be the same numbers in the same order as the list in the check program, since results are
// matched by position. With five samples 0.25 falls on a sample and 0.8 between two, at 3.2, so
// both branches of the procedure are run.
const double kInputs[] = {0, 0.25, 0.5, 0.8, 1};

// The path of an executable `gs` on PATH, or empty.
std::string findGhostscript() {
    const char *path = std::getenv("PATH");
    // PATH may be unset, and a string cannot be made from a null pointer.
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty element of PATH stands for the current directory, which is not searched here.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/gs";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

struct InterpreterRun {
    int status = -1;     // the exit status, or -1 when the interpreter did not run to an end
    std::string output;  // standard output and error together
};

// Runs the program file in Ghostscript without a display and with file access restricted;
// the arguments go straight to the program, no shell sees them.
InterpreterRun runGhostscript(const std::string &gs, const std::string &programFile) {
    InterpreterRun run;
    int pipeEnds[2];
    // Returns with the status still -1, which the test reports as a failed run.
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions are carried out in the order they are added: both outputs must be joined to the
    // pipe before its own descriptors are closed in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // The quiet option keeps the start-up text away, so that the first line read is the program's
    // own. The batch option ends the interpreter after the file, where it would otherwise wait for
    // input.
    std::vector<std::string> args = {gs,   "-dSAFER",  "-dBATCH", "-dNOPAUSE", "-dNODISPLAY",
                                     "-q", programFile};
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the child has
    // been started. The list has to end with a null pointer.
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, gs.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the writing end open, the read loop below would never see the end of
    // the output and would wait for ever.
    close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[4096];
        // The output is read to its end before waiting for the child. The other way round, a child
        // with more output than the pipe holds would block while this process waited for it.
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // An interpreter ended by a signal has no exit status, so the -1 stays.
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

class CieDictionaryInInterpreter : public BlockCheckedTestWithParam<InterpreterCase> {};

TEST_P(CieDictionaryInInterpreter, RunsAndDecodesAsTheRecordSays) {
    const std::string gs = findGhostscript();
    // Without an interpreter the test is skipped and not passed, so the report shows that the
    // texts were not run.
    if (gs.empty()) {
        GTEST_SKIP() << "Ghostscript (gs) is not on PATH: the dictionary texts were not run "
                        "in an interpreter";
    }
    const InterpreterCase &c = GetParam();
    const Rendered dictionary = renderRecord(c.record, c.samples);
    ASSERT_TRUE(dictionary.ok);

    huereg_test::ScratchDir scratch;
    const std::string programFile = scratch.path() + "/dictionary.ps";
    {
        // The inner block closes the stream, so that the whole program is in the file before the
        // interpreter opens it.
        std::ofstream program(programFile, std::ios::binary);
        // The dictionary text leaves its dictionary on the stack, where the check program expects
        // to find it.
        program << dictionary.text << kCheckProgram;
        ASSERT_TRUE(program.good());
    }
    const InterpreterRun run = runGhostscript(gs, programFile);
    ASSERT_EQ(run.status, 0) << run.output;

    std::istringstream lines(run.output);
    std::string line;
    // A count of 1 shows that the text used up its spare copies and left nothing but the
    // dictionary. The third line is printed after setcolorspace has taken it.
    const std::string head[] = {"count 1", "entries " + std::to_string(c.entries), "accepted"};
    for (const std::string &expected : head) {
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        ASSERT_EQ(line, expected) << run.output;
    }
    const ExpectedDecodes expected = expectedDecodes(c.record, c.samples);
    // The same order in which the check program goes through the two names.
    const std::pair<const char *, const std::vector<Decode> *> arrays[] = {
        {"DecodeLMN", &expected.lmn}, {"DecodeABC", &expected.abc}};
    for (const auto &[name, decodes] : arrays) {
        for (std::size_t channel = 0; channel < decodes->size(); ++channel) {
            ASSERT_TRUE(std::getline(lines, line)) << run.output;
            std::istringstream values(line);
            std::string label;
            values >> label;
            ASSERT_EQ(label, name) << run.output;
            for (const double x : kInputs) {
                double got = 0;
                // If a procedure leaves more or fewer than one value, the check program prints the
                // word stack instead of a number and the reading fails here.
                ASSERT_TRUE(values >> got) << name << " " << channel + 1 << ": " << line;
                EXPECT_NEAR(got, (*decodes)[channel](x), c.tolerance)
                    << name << " channel " << channel + 1 << " at " << x;
            }
        }
    }
    // The program prints this last, so a further decode procedure would show up as a line in its
    // place.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "done") << "more decode procedures than the record has:\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, CieDictionaryInInterpreter,
                         ::testing::ValuesIn(kInterpreterCases),
                         [](const ::testing::TestParamInfo<InterpreterCase> &info) {
                             return std::string(info.param.name);
                         });
#else
TEST(CieDictionaryInInterpreter, RunsAndDecodesAsTheRecordSays) {
    GTEST_SKIP() << "the Ghostscript checks run on the host build: under Wine the interpreter "
                    "is not a program this test can start";
}
#endif

}  // namespace
