// The reader steps of the store text, and records read back from the writer's text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/csd_record.h"
#include "support/render_support.h"
#include "support/test_support.h"
#include "text/descriptor_reader.h"
#include "text/descriptor_writer.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace {

using namespace std::string_literals;
using huereg_test::BlockCheckedTest;
using huereg_test::blockText;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::readRecord;
using huereg_test::readSamples;
using huereg_test::sentinelRecord;
using huereg::copyTableSizes;
using huereg::kCreatorTag;
using huereg::kDescriptionTag;
using huereg::kMaxTableChannels;
using huereg::kStoreSignature;

// Comparing bit patterns shows a difference of one unit in the last place and tells 0.0 from -0.0,
// which == takes as equal.
uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// A loaded text as the store loads it: the bytes, then a zero (unless told otherwise). The
// block is checked to be unlocked and is freed when the value goes.
class LoadedText {
public:
    // The bytes are copied by size, so zeros inside the text survive. Without the final zero the
    // requested size is just the text's length, and a step has to find the end from the block's
    // size.
    explicit LoadedText(const std::string &bytes, bool endWithZero = true) {
        const std::size_t size = bytes.size() + (endWithZero ? 1 : 0);
        handle_ = GlobalAlloc(GMEM_MOVEABLE, size);
        auto *out = static_cast<char *>(GlobalLock(handle_));
        std::memcpy(out, bytes.data(), bytes.size());
        if (endWithZero) out[bytes.size()] = '\0';
        GlobalUnlock(handle_);
    }
    ~LoadedText() {
        // The check needs a live handle, so it comes before the free.
        EXPECT_EQ(lockCount(handle_), 0u) << "a step left the text locked";
        GlobalFree(handle_);
    }
    LoadedText(const LoadedText &) = delete;
    LoadedText &operator=(const LoadedText &) = delete;

    HGLOBAL handle() const { return handle_; }
    // Every byte of the block, the zeros included.
    std::string bytes() const {
        const auto *in = static_cast<const char *>(GlobalLock(handle_));
        // Built with an explicit size because readNameToken writes zeros into the text; blockText
        // would stop at the first of them. With the default constructor argument the last byte is
        // the final zero, so tests take size() - 1 as the text's end.
        std::string all(in, GlobalSize(handle_));
        GlobalUnlock(handle_);
        return all;
    }

private:
    HGLOBAL handle_;
};

// A value no allocation gives, to show whether a step wrote the record place.
HGLOBAL const kUntouchedPlace = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A5A50));

// A record step's outcome; the record block is checked to be unlocked.
struct BodyRead {
    int32_t result;
    // Still kUntouchedPlace when the step refused before writing the place, null when the
    // allocation failed, and otherwise a block that the test must free, also when the result is an
    // error.
    HGLOBAL record;
    // Where the step left the text position; it starts from the position given to readBody.
    int32_t position;
};

// The kind alone picks the step: Cryptic goes to readCrypticBody, any other value to
// readTableBody. The space is handed on unchecked, so tests can pass codes that the step has to
// refuse. A position other than 0 lets a test go on after it has read the two names.
BodyRead readBody(const LoadedText &text, int32_t kind, int32_t space, int32_t position = 0) {
    BodyRead read{0, kUntouchedPlace, position};
    read.result = kind == CSD_KIND_CRYPTIC
                      ? readCrypticBody(text.handle(), &read.position, &read.record, kind, space)
                      : readTableBody(text.handle(), &read.position, &read.record, kind, space);
    // Null and the marker are no blocks, so the lock count is asked just for a real handle.
    if (read.record != nullptr && read.record != kUntouchedPlace) {
        EXPECT_EQ(lockCount(read.record), 0u) << "the record was left locked";
    }
    return read;
}

constexpr const char *kPointsAndMatrix = huereg_test::kSrgbD65PointsAndMatrix;

// The numbers of a text as the reader reads them, for comparing whole fields.
std::vector<double> numbersOf(const std::string &numbers, int32_t count) {
    // Expected values go through readDecimals itself, so they carry the same rounding as the
    // fields under test. A literal can differ in the last bit, as 0.3 does in the first test
    // below.
    LoadedText text(numbers);
    std::vector<double> values(static_cast<std::size_t>(count));
    int32_t position = 0;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(readDecimals(text.handle(), &position, count, values.data()), CSD_OK) << numbers;
    return values;
}

// As vectors, whole fields compare with one EXPECT_EQ, which also prints the elements when they
// differ.
std::vector<double> field(const double *values, int count) { return {values, values + count}; }

// A new record starts zeroed: the bytes a step did not write stay 0 (on the host a fresh
// block would hold 0xA5 bytes otherwise).
bool untouched(HGLOBAL block, std::size_t from, std::size_t to) {
    // The range takes in `from` and leaves out `to`; the block must hold at least `to` bytes.
    const auto *bytes = static_cast<const unsigned char *>(GlobalLock(block));
    bool all = true;
    for (std::size_t i = from; i < to; ++i) all = all && bytes[i] == 0;
    GlobalUnlock(block);
    return all;
}

class TextReader : public BlockCheckedTest {};

// ---- Numbers ---------------------------------------------------------------------------

TEST_F(TextReader, NumbersAreSumsOfDigitTermsNotRoundedConversions) {
    struct Case {
        const char *text;
        uint64_t bits;
    };
    // The bits follow from adding digit times weight. For "0.3" that is 0.1 * 3 =
    // 0.30000000000000004. For "0.7500" it is 0.1 * 7 = 0.7000000000000001 plus five times the
    // weight 0.1 * 0.1, which ends one unit above 0.75. A lone point counts as a number and gives
    // 0.
    const Case cases[] = {
        {"0.7500", 0x3FE8000000000001},    // one unit above 0.75
        {"0.3", 0x3FD3333333333334},       // one unit above the double nearest 0.3
        {"0.0156", 0x3F8FF2E48E8A71E0},
        {"2.40", bitsOf(2.4)},
        {"1.000000", bitsOf(1.0)},
        {"0.000000", bitsOf(0.0)},
        {"0.950500", bitsOf(0.9505)},
        {"12.5000", bitsOf(12.5)},
        {".5", bitsOf(0.5)},
        {"5.", bitsOf(5.0)},
        {".", bitsOf(0.0)},
    };
    for (const Case &c : cases) {
        LoadedText text(c.text);
        // None of the cases gives -1, so a place that was not written shows up.
        double value = -1.0;
        int32_t position = 0;
        EXPECT_EQ(readDecimals(text.handle(), &position, 1, &value), CSD_OK) << c.text;
        EXPECT_EQ(bitsOf(value), c.bits) << c.text;
        EXPECT_EQ(position, static_cast<int32_t>(std::strlen(c.text))) << c.text;
    }
    // Every place and digit of fractions up to 24 places long: the sum of digit terms, each
    // weight 0.1 multiplied on, bit for bit.
    for (int places = 1; places <= 24; ++places) {
        for (int first = 0; first <= 9; ++first) {
            std::string number = "7.";
            double expected = 7.0, weight = 0.1;
            for (int place = 0; place < places; ++place) {
                // Steps of 3 modulo 10 pass through all ten digits before one repeats: first = 4
                // gives 4, 7, 0, 3, 6, 9, 2, 5, 8, 1.
                const int digit = (first + 3 * place) % 10;
                number += static_cast<char>('0' + digit);
                // The order of the operations is part of what is tested. Summing the fraction on
                // its own, or taking each weight from a power function, can round differently and
                // fail the bit comparison.
                expected = expected + weight * digit;
                weight = weight * 0.1;
            }
            EXPECT_EQ(bitsOf(numbersOf(number, 1)[0]), bitsOf(expected)) << number;
        }
    }
}

TEST_F(TextReader, NumbersNeedAPointAndNoSeparator) {
    struct Case {
        std::string text;
        // How many numbers are asked for; zero or less succeeds without reading or writing.
        int32_t count;
        int32_t result;
        std::vector<double> values;  // what the places hold afterwards
        // Where the position stands afterwards; after a failure that is the character that stopped
        // the read.
        int32_t position;
    };
    const double kept = 7.0;  // a place the step must not reach
    // A point may begin a number as well as sit inside it. In "0.5.25" the second point ends 0.5
    // and starts .25, so two numbers need no separator. A number without a point fails, but its
    // place is written first: "0.5x" stores 0.5, then 0.0 for the number that found no digit. The
    // 400 nines are consumed together with ".5", hence position 402, before the infinite value is
    // refused and the second number is left unread.
    const Case cases[] = {
        {"0.5.25", 2, CSD_OK, {0.5, 0.25, kept}, 6},
        {"0.5 7.", 2, CSD_OK, {0.5, 7.0, kept}, 6},       // ends right after a point
        {"0.5x", 2, -1, {0.5, 0.0, kept}, 3},
        {"0.5\t0.25", 2, -1, {0.5, 0.0, kept}, 3},        // tab is no whitespace
        {"5 0.5", 1, -1, {5.0, kept, kept}, 1},           // no point: its digits stay stored
        {"123", 2, -1, {123.0, kept, kept}, 3},           // the end of the text
        {"-0.5", 1, -1, {0.0, kept, kept}, 0},            // no sign
        {"1e5", 1, -1, {1.0, kept, kept}, 1},             // no exponent
        {"0.\xB5\xB5", 2, -1, {0.0, 0.0, kept}, 2},       // high bytes are no digits
        {"", 1, -1, {0.0, kept, kept}, 0},
        {"0.5 0.25", 0, CSD_OK, {kept, kept, kept}, 0},   // nothing to read
        {"0.5 0.25", -3, CSD_OK, {kept, kept, kept}, 0},
        {"0.5\0" "0.25"s, 2, -1, {0.5, 0.0, kept}, 3},     // nothing past the zero
        {std::string(400, '9') + ".5 0.25", 2, -1, {HUGE_VAL, kept, kept}, 402},  // beyond a double
    };
    for (const Case &c : cases) {
        LoadedText text(c.text);
        // There are three places while the cases ask for two at most, so a write past the count
        // changes a 7.0.
        std::vector<double> values(3, kept);
        int32_t position = 0;
        EXPECT_EQ(readDecimals(text.handle(), &position, c.count, values.data()), c.result)
            << c.text;
        EXPECT_EQ(values, c.values) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST_F(TextReader, AnyRunOfLfCrAndBlanksSeparatesNumbers) {
    // The plain form sets the expected doubles. The other layouts must give exactly the same ones,
    // which holds when separators have no influence on the sums.
    const std::vector<double> oneLine = numbersOf("0.950470 1.000000 1.088830", 3);
    EXPECT_EQ(numbersOf("0.950470\r\n1.000000\r\n\r\n   1.088830 \n", 3), oneLine);
    EXPECT_EQ(numbersOf("0.950470  \n\n  1.000000\n1.088830", 3), oneLine);
}

// ---- Header lines ----------------------------------------------------------------------

TEST_F(TextReader, HeaderLinesTestTheirTagAndGiveTheRest) {
    struct Case {
        const char *tag;  // null: the signature line
        std::string text;
        int32_t result;
        // What the buffer holds on success, without the line end and with trailing blanks kept.
        const char *out;  // null: the buffer is left as it was
        int32_t position;
    };
    const std::string signature = kStoreSignature;
    // Positions count the tag, the text and the whole run of separators after it. The signature
    // has 39 characters with its final blank, so "0.006" and one LF end at 39 + 5 + 1 = 45, and
    // "1.5" with two CR LF pairs and two blanks at 39 + 3 + 4 + 2 = 48. A zero byte ends the line
    // and is not skipped: "ab" stops at 11 + 2 = 13. A tag that does not match in full, blank
    // included, leaves position and buffer alone.
    const Case cases[] = {
        {nullptr, signature + "0.006\n% creator: x\n", CSD_OK, "0.006", 45},
        {nullptr, signature + "1.5\r\n\r\n  % creator", CSD_OK, "1.5", 48},
        {nullptr, signature, CSD_OK, "", 39},
        {nullptr, "% velmo-current-color-space-descriptor 0.006\n", CSD_ERR_IO, nullptr, 0},
        {nullptr, "% Velmo-Current-Color-Space-Descriptor\n0.006\n", CSD_ERR_IO, nullptr, 0},
        {nullptr, "% Velmo-Current", CSD_ERR_IO, nullptr, 0},
        {nullptr, "% Velmo-Current\0-Color-Space-Descriptor 0.006\n"s, CSD_ERR_IO, nullptr, 0},
        {nullptr, "", CSD_ERR_IO, nullptr, 0},
        {kCreatorTag, "% creator:  two blanks\n", CSD_OK, " two blanks", 23},
        {kCreatorTag, "% creator: trailing  \n", CSD_OK, "trailing  ", 22},
        {kCreatorTag, "% creator: crlf\r\n% description", CSD_OK, "crlf", 17},
        {kCreatorTag, "% creator: \n", CSD_OK, "", 12},
        {kCreatorTag, "% creator: a\tb \xE9\n", CSD_OK, "a\tb \xE9", 17},
        {kCreatorTag, "% creator: ab\0cd\n"s, CSD_OK, "ab", 13},
        {kCreatorTag, "% creator:\n", CSD_ERR_IO, nullptr, 0},
        {kCreatorTag, "% description: x\n", CSD_ERR_IO, nullptr, 0},
        {kDescriptionTag, "% description: Monitor 1\n\n  \r\nCryptic", CSD_OK, "Monitor 1", 30},
    };
    for (const Case &c : cases) {
        // The buffer is optional: without one, the result and the position must come out the same.
        for (bool withBuffer : {true, false}) {
            LoadedText text(c.text);
            char buffer[64];
            // Filled with '#' and ended by a zero, an unwritten buffer reads as exactly 63 '#'
            // characters.
            std::memset(buffer, '#', sizeof buffer);
            buffer[sizeof buffer - 1] = '\0';
            char *out = withBuffer ? buffer : nullptr;
            int32_t position = 0;
            const int32_t result = c.tag == nullptr
                                       ? readSignatureLine(text.handle(), &position, out)
                                       : readTaggedLine(text.handle(), &position, c.tag, out);
            EXPECT_EQ(result, c.result) << c.text;
            EXPECT_EQ(position, c.position) << c.text;
            if (withBuffer) {
                EXPECT_STREQ(buffer, c.out != nullptr ? c.out : std::string(63, '#').c_str())
                    << c.text;
            }
        }
    }
}

TEST_F(TextReader, HeaderTextsAreCutAt255CharactersAndTheLineIsSkippedWhole) {
    // The lengths lie just below, at and just above the limit, and far beyond it.
    for (std::size_t length : {254u, 255u, 256u, 1000u}) {
        const std::string line(length, 'a');
        for (const char *tag : {static_cast<const char *>(nullptr), kDescriptionTag}) {
            const std::string head = tag == nullptr ? kStoreSignature : tag;
            LoadedText text(head + line + "\nNext");
            // Larger than the longest line, so that a copy that was not cut would land inside the
            // buffer and be reported by the checks below.
            std::vector<char> buffer(1100, '#');
            int32_t position = 0;
            const int32_t result =
                tag == nullptr ? readSignatureLine(text.handle(), &position, buffer.data())
                               : readTaggedLine(text.handle(), &position, tag, buffer.data());
            // Must stop here on failure: an unwritten buffer holds no zero, and reading it as a
            // string would run past its end.
            ASSERT_EQ(result, CSD_OK) << length;
            const std::size_t kept = length < 255 ? length : 255;
            EXPECT_EQ(std::string(buffer.data()), line.substr(0, kept)) << length;
            // The text's zero belongs at index `kept`, and the next byte must still be the
            // filling. For 1000 characters, kept is 255, the zero is at 255 and index 256 is
            // checked.
            EXPECT_EQ(buffer[kept + 1], '#') << "written past the cut, length " << length;
            // The skip covers the characters that were cut as well: a line of 1000 ends 1001 after
            // the tag, at "Next".
            EXPECT_EQ(position, static_cast<int32_t>(head.size() + length + 1)) << length;
        }
    }
}

// ---- Names -----------------------------------------------------------------------------

TEST_F(TextReader, NamesAreLookedUpWholeAndEndedInPlace) {
    struct Case {
        std::string text;
        // The code of the kind or space, or -1 for a name the reader does not know.
        int32_t code;
        int32_t position;
        std::string after;  // the block afterwards, its final zero included
    };
    // The first separator after a name becomes a zero, and the position moves past the whole run.
    // In "OneStage\r\n  RGB" the CR at 8 turns into a zero, the LF and the blanks stay, and the
    // position is 12. At the end of the text nothing is skipped, so "TwoStage" stays at 8. Case
    // matters, and a longer word such as "RGBExpX" does not match by its beginning; an unknown
    // name is still ended and skipped. A leading blank gives the empty name, so the step before
    // has to skip separators.
    const Case cases[] = {
        {"Cryptic RGBExp\n", 17, 8, "Cryptic\0RGBExp\n\0"s},
        {"OneStage\r\n  RGB", 18, 12, "OneStage\0\n  RGB\0"s},
        {"RGB \n", 66, 5, "RGB\0\n\0"s},
        {"TwoStage", 19, 8, "TwoStage\0"s},       // stays on the text's zero
        {"CIELAB\0CIEXYZ"s, 97, 6, "CIELAB\0CIEXYZ\0"s},
        {"RGBExpX 1", -1, 8, "RGBExpX\0" "1\0"s},
        {"rgb", -1, 3, "rgb\0"s},
        {"unknown\n", -1, 8, "unknown\0\0"s},
        {"\tRGB", -1, 4, "\tRGB\0"s},             // a tab belongs to the name
        {" RGB", -1, 1, "\0RGB\0"s},              // the empty name
        {"", -1, 0, "\0"s},
    };
    for (const Case &c : cases) {
        LoadedText text(c.text);
        int32_t position = 0;
        EXPECT_EQ(readNameToken(text.handle(), &position), c.code) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        // Comparing the whole block shows that nothing but the character right after the name was
        // overwritten.
        EXPECT_EQ(text.bytes(), c.after) << c.text;
    }
}

// ---- Table sizes -----------------------------------------------------------------------

TEST_F(TextReader, TableSizesAreDigitRunsWithoutSigns) {
    struct Case {
        int32_t kind;
        const char *text;
        // The sum of the sizes, which is the number of samples, or CSD_ERR_IO when the sizes are
        // refused.
        int32_t result;
        std::vector<int32_t> sizes;  // -7: not written
        int32_t position;
    };
    // OneStage reads three sizes and TwoStage six; other kinds read none and give 0. The sum must
    // fit in 32 bits with a sign: 715827882 twice plus 715827883 is exactly INT32_MAX and passes,
    // one more is refused. A single size beyond the range is stored as INT32_MAX. Because
    // "02147483647" stores the same value and is accepted, the result has to be tested and not the
    // stored size.
    const Case cases[] = {
        {CSD_KIND_ONESTAGE, "4 0 0\n0.5", 4, {4, 0, 0, -7, -7, -7}, 6},
        {CSD_KIND_ONESTAGE, "9 -1 2\n", 9, {9, 0, 0, -7, -7, -7}, 2},  // stops on the sign
        {CSD_KIND_ONESTAGE, "", 0, {0, 0, 0, -7, -7, -7}, 0},
        {CSD_KIND_TWOSTAGE, "1\n2\r\n3\n4\n5\n60\n.", 75, {1, 2, 3, 4, 5, 60}, 14},
        {CSD_KIND_TWOSTAGE, "2 0 0 0 3 0 ", 5, {2, 0, 0, 0, 3, 0}, 12},
        {CSD_KIND_CRYPTIC, "4 0 0", 0, {-7, -7, -7, -7, -7, -7}, 0},
        {20, "4 0 0", 0, {-7, -7, -7, -7, -7, -7}, 0},
        {CSD_KIND_ONESTAGE, "999999999 0 0", 999999999, {999999999, 0, 0, -7, -7, -7}, 13},
        {CSD_KIND_ONESTAGE, "715827882 715827882 715827883", INT32_MAX,
         {715827882, 715827882, 715827883, -7, -7, -7}, 29},
        // Beyond the reader's arithmetic: refused, all sizes still read.
        {CSD_KIND_ONESTAGE, "715827882 715827882 715827884", CSD_ERR_IO,
         {715827882, 715827882, 715827884, -7, -7, -7}, 29},
        {CSD_KIND_ONESTAGE, "2147483648 1 1", CSD_ERR_IO, {INT32_MAX, 1, 1, -7, -7, -7}, 14},
        // Sizes are read by their value: leading zeros are no overflow.
        {CSD_KIND_ONESTAGE, "0000000004 00 0000000000000000000001", 5, {4, 0, 1, -7, -7, -7}, 36},
        {CSD_KIND_ONESTAGE, "1234567890 1 1", 1234567892, {1234567890, 1, 1, -7, -7, -7}, 14},
        {CSD_KIND_ONESTAGE, "02147483647 0 0", INT32_MAX, {INT32_MAX, 0, 0, -7, -7, -7}, 15},
        {CSD_KIND_TWOSTAGE, "0 0 0 0 0 99999999999999999999", CSD_ERR_IO,
         {0, 0, 0, 0, 0, INT32_MAX}, 30},
    };
    for (const Case &c : cases) {
        LoadedText text(c.text);
        // Six places for each kind, so a OneStage read that wrote an ABC size would replace a -7.
        std::vector<int32_t> sizes(6, -7);
        int32_t position = 0;
        EXPECT_EQ(readTableSizes(text.handle(), &position, c.kind, sizes.data()), c.result)
            << c.text;
        EXPECT_EQ(sizes, c.sizes) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

// ---- Cryptic bodies --------------------------------------------------------------------

TEST_F(TextReader, CrypticBodiesReadTheFieldsOfTheirSpace) {
    // RGBExp takes 18 numbers from the text: three for the white point, three for the black point,
    // nine for the matrix and three exponents.
    LoadedText rgbExp(std::string(kPointsAndMatrix) + "1.80 2.20 2.40\n");
    const BodyRead exp = readBody(rgbExp, CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    ASSERT_EQ(exp.result, CSD_OK);
    EXPECT_EQ(GlobalSize(exp.record), 224u);
    // The final line end is skipped too, which leaves the position on the text's zero.
    EXPECT_EQ(exp.position, static_cast<int32_t>(rgbExp.bytes().size() - 1));
    const CSDRecord record = readRecord(exp.record);
    EXPECT_EQ(record.kind, CSD_KIND_CRYPTIC);
    EXPECT_EQ(record.space, CSD_SPACE_RGBEXP);
    const std::vector<double> numbers = numbersOf(std::string(kPointsAndMatrix) + "1.80 2.20 2.40", 18);
    EXPECT_EQ(field(record.whitePoint, 3), field(&numbers[0], 3));
    EXPECT_EQ(field(record.blackPoint, 3), field(&numbers[3], 3));
    EXPECT_EQ(field(record.matrixLMN, 9), field(&numbers[6], 9));
    EXPECT_EQ(field(record.exponents, 3), std::vector<double>({1.8, 2.2, 2.4}));
    // The block belongs to the caller; the fixture would report it as leaked on the host.
    GlobalFree(exp.record);

    for (int32_t space : {CSD_SPACE_CIEXYZ, CSD_SPACE_CIELAB}) {
        LoadedText points("0.9505 1. 1.089\n0. 0. .5\n0.5");  // what follows is not read
        const BodyRead read = readBody(points, CSD_KIND_CRYPTIC, space);
        ASSERT_EQ(read.result, CSD_OK);
        // The first line takes 16 characters with its LF and the second 9, so the position stands
        // on the "0.5" that belongs to no field.
        EXPECT_EQ(read.position, 25);
        const CSDRecord xyz = readRecord(read.record);
        EXPECT_EQ(xyz.space, space);
        EXPECT_EQ(field(xyz.whitePoint, 3), std::vector<double>({0.9505, 1.0, 1.089}));
        EXPECT_EQ(field(xyz.blackPoint, 3), std::vector<double>({0.0, 0.0, 0.5}));
        // From the matrix to the end of the fixed part nothing is written for these two spaces, as
        // they store just the two points.
        EXPECT_TRUE(untouched(read.record, offsetof(CSDRecord, matrixLMN), 224));
        GlobalFree(read.record);
    }
}

TEST_F(TextReader, CrypticBodyFailuresLeaveTheirBlockInThePlace) {
    // A space without a Cryptic form: the block holds only kind and space; nothing is read.
    for (int32_t space : {CSD_SPACE_RGB, CSD_SPACE_UNKNOWN, 100, CSD_KIND_ONESTAGE}) {
        LoadedText text(kPointsAndMatrix);
        // The refusal still hands over a block with the kind and space filled in, so a caller has
        // something to free after CSD_ERR_KIND. The last code in the list is that of a kind, which
        // must not pass as a space either.
        const BodyRead read = readBody(text, CSD_KIND_CRYPTIC, space);
        EXPECT_EQ(read.result, CSD_ERR_KIND) << space;
        EXPECT_EQ(read.position, 0);
        // The calls below need a real handle, so neither the marker nor null may get past this
        // point.
        ASSERT_NE(read.record, kUntouchedPlace);
        ASSERT_NE(read.record, nullptr);
        EXPECT_EQ(GlobalSize(read.record), 224u);
        EXPECT_EQ(readRecord(read.record).kind, CSD_KIND_CRYPTIC);
        EXPECT_EQ(readRecord(read.record).space, space);
        EXPECT_TRUE(untouched(read.record, offsetof(CSDRecord, whitePoint), 224));
        GlobalFree(read.record);
    }

    // A number missing: what came before it is kept; the text's end stops the read.
    LoadedText shortText("0.5 0.25 1.0\n0.0 0.0 0.0\n0.4 0.2 0.01 7");
    // The 7 is the fourth of the nine matrix numbers. It has no point, so reading fails there, but
    // its digits are already stored: matrixLMN[3] holds 7, and the five elements after it keep
    // their zeros.
    const BodyRead read = readBody(shortText, CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    EXPECT_EQ(read.result, CSD_ERR_IO);
    ASSERT_NE(read.record, nullptr);
    const CSDRecord partial = readRecord(read.record);
    EXPECT_EQ(field(partial.whitePoint, 3), std::vector<double>({0.5, 0.25, 1.0}));
    EXPECT_EQ(partial.matrixLMN[3], 7.0);
    EXPECT_TRUE(untouched(read.record, offsetof(CSDRecord, matrixLMN) + 4 * sizeof(double),
                          224));
    GlobalFree(read.record);
}

// ---- Table bodies ----------------------------------------------------------------------

TEST_F(TextReader, OneStageBodiesSizeTheirBlockBySamples) {
    // The text's order is sizes, white and black point, matrix, samples. The sizes 4 0 0 put all
    // four samples into the first table.
    LoadedText four("4 0 0\n"s + kPointsAndMatrix + "0.0000 0.2500\n0.5000 1.0000\n");
    const BodyRead read = readBody(four, CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    ASSERT_EQ(read.result, CSD_OK);
    // The fixed part of 224 bytes plus 8 for each of the four samples.
    EXPECT_EQ(GlobalSize(read.record), 256u);
    const CSDRecord record = readRecord(read.record);
    EXPECT_EQ(record.kind, CSD_KIND_ONESTAGE);
    EXPECT_EQ(record.space, CSD_SPACE_RGB);
    EXPECT_EQ(std::vector<int32_t>(record.lmnTableSizes, record.lmnTableSizes + 3),
              std::vector<int32_t>({4, 0, 0}));
    const std::vector<double> numbers = numbersOf(kPointsAndMatrix, 15);
    EXPECT_EQ(field(record.whitePoint, 3), field(&numbers[0], 3));
    EXPECT_EQ(field(record.matrixLMN, 9), field(&numbers[6], 9));
    EXPECT_EQ(readSamples(read.record, 4), std::vector<double>({0.0, 0.25, 0.5, 1.0}));
    // Neither the place at 128 nor the ABC sizes belong to a OneStage record.
    EXPECT_TRUE(untouched(read.record, offsetof(CSDRecord, exponents),
                          offsetof(CSDRecord, lmnTableSizes)));
    EXPECT_TRUE(untouched(read.record, offsetof(CSDRecord, abcTableSizes), 224));
    GlobalFree(read.record);

    // Tables without samples are valid: the block is the fixed part alone, and the text may end
    // after the matrix.
    LoadedText none("0 0 0\n"s + kPointsAndMatrix);
    const BodyRead bare = readBody(none, CSD_KIND_ONESTAGE, CSD_SPACE_CIEXYZ);
    ASSERT_EQ(bare.result, CSD_OK);
    EXPECT_EQ(GlobalSize(bare.record), 224u);
    GlobalFree(bare.record);
}

TEST_F(TextReader, TwoStageBodiesReadSixSizesTheAbcMatrixAndBothStagesTables) {
    // The first three sizes belong to the LMN tables and the last three to the ABC tables. The
    // sizes 1 0 2 and 0 0 1 ask for 1 + 2 + 1 = 4 samples, which follow the ABC matrix in the same
    // order without a gap for the empty tables.
    LoadedText text("1\n0\n2\n0\n0\n1\n"s + kPointsAndMatrix +
                    "1. 0. 0.\n0. 1. 0.\n0. 0. 1.\n.5\n.25 .5\n1.\n");
    const BodyRead read = readBody(text, CSD_KIND_TWOSTAGE, CSD_SPACE_CIELAB);
    ASSERT_EQ(read.result, CSD_OK);
    EXPECT_EQ(GlobalSize(read.record), 224u + 8 * 4);
    const CSDRecord record = readRecord(read.record);
    EXPECT_EQ(record.kind, CSD_KIND_TWOSTAGE);
    EXPECT_EQ(record.space, CSD_SPACE_CIELAB);
    int32_t sizes[kMaxTableChannels];
    // Puts the sizes of both stages into one row, LMN first, so that they compare with the text's
    // six numbers.
    copyTableSizes(record, sizes);
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 6), std::vector<int32_t>({1, 0, 2, 0, 0, 1}));
    EXPECT_EQ(field(record.matrixABC, 9), std::vector<double>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(readSamples(read.record, 4), std::vector<double>({0.5, 0.25, 0.5, 1.0}));
    GlobalFree(read.record);
}

TEST_F(TextReader, TableBodiesThatEndEarlyGiveIoWithTheirBlock) {
    struct Case {
        const char *what;
        int32_t kind;
        std::string text;
        int32_t result;
        // Depends on the sizes alone, not on how many numbers the text goes on to give.
        std::size_t blockSize;
    };
    const std::string abc = "1. 0. 0.\n0. 1. 0.\n0. 0. 1.\n";
    // The block is sized before the numbers are read: "2 0 0" gives 224 + 16 = 240 bytes whether
    // or not the second sample is there. A text that stops inside its last number is complete,
    // since the end closes a number like a separator does. The 20 characters taken from the ABC
    // matrix hold seven of its nine numbers.
    const Case cases[] = {
        // A shared table's size stops the sizes on its sign; the white point then fails.
        {"shared table", CSD_KIND_ONESTAGE, "9 -1 2\n" + std::string(kPointsAndMatrix), CSD_ERR_IO,
         224 + 8 * 9},
        {"ends after the names", CSD_KIND_ONESTAGE, "", CSD_ERR_IO, 224},
        {"ends before the last sample", CSD_KIND_ONESTAGE,
         "2 0 0\n" + std::string(kPointsAndMatrix) + "0.5 ", CSD_ERR_IO, 240},
        {"ends inside the last sample", CSD_KIND_ONESTAGE,
         "2 0 0\n" + std::string(kPointsAndMatrix) + "0.5 0.75", CSD_OK, 240},
        {"ends before the ABC matrix", CSD_KIND_TWOSTAGE,
         "0 0 0 0 0 0\n" + std::string(kPointsAndMatrix), CSD_ERR_IO, 224},
        {"ends inside the ABC matrix", CSD_KIND_TWOSTAGE,
         "0 0 0 0 0 0\n" + std::string(kPointsAndMatrix) + abc.substr(0, 20), CSD_ERR_IO, 224},
    };
    for (const Case &c : cases) {
        LoadedText text(c.text);
        const BodyRead read = readBody(text, c.kind, CSD_SPACE_RGB);
        EXPECT_EQ(read.result, c.result) << c.what;
        ASSERT_NE(read.record, kUntouchedPlace) << c.what;
        ASSERT_NE(read.record, nullptr) << c.what;
        EXPECT_EQ(GlobalSize(read.record), c.blockSize) << c.what;
        // A failed read leaves its block to the caller as well.
        GlobalFree(read.record);
    }
}

TEST_F(TextReader, OversizedTableSizesAreRefusedBeforeAnyAllocation) {
    struct Case {
        int32_t kind;
        std::string text;
        bool endWithZero = true;
    };
    // A sample takes at least one character, a lone point, so a text cannot hold more samples than
    // it has characters left. Four samples against "..." are refused for that reason, and so is
    // "..", zero, "..", where the count ends at the zero. For 268435428 samples the block would
    // need 224 + 8 * 268435428 = 2147483648 bytes, one more than INT32_MAX.
    const Case cases[] = {
        {CSD_KIND_ONESTAGE, "1234567890 0 0\n" + std::string(kPointsAndMatrix)},
        {CSD_KIND_ONESTAGE, "999999999 999999999 999999999\n"},   // the sum overflows
        {CSD_KIND_TWOSTAGE, "0 0 0 0 4294967297 0\n"},            // wraps to 1 in 32 bits
        {CSD_KIND_ONESTAGE, "268435428 0 0\n"},                   // a block beyond 2^31 bytes
        {CSD_KIND_ONESTAGE, "100000000 0 0\n0.5 0.5"},            // far more than the text
        {CSD_KIND_ONESTAGE, "4 0 0\n..."},                        // one more than the text
        {CSD_KIND_ONESTAGE, "4 0 0\n...", false},                 // the block ends the text
        {CSD_KIND_ONESTAGE, "4 0 0\n..\0.."s},                    // the first zero ends it
    };
    for (const Case &c : cases) {
        LoadedText text(c.text, c.endWithZero);
#ifndef _WIN32
        // Counted after the text's own block was made, so an equal count later means that the step
        // allocated nothing it kept.
        const std::size_t blocks = hostGlobalBlockCount();
#endif
        const BodyRead read = readBody(text, c.kind, CSD_SPACE_RGB);
        EXPECT_EQ(read.result, CSD_ERR_IO) << c.text;
        // The marker still being there shows that the refusal came before the place was written;
        // there is no block to free.
        EXPECT_EQ(read.record, kUntouchedPlace) << c.text;
#ifndef _WIN32
        EXPECT_EQ(hostGlobalBlockCount(), blocks) << c.text;
#endif
    }

    // As many samples as characters left is not refused up front (each could be a point),
    // whether a zero or the block's end ends the text.
    for (const bool endWithZero : {true, false}) {
        // Three samples against three characters pass the size test, so a block of 248 bytes is
        // made. Reading then fails because the three points are used up by the white point and
        // nothing is left for the black point.
        LoadedText exact("3 0 0\n...", endWithZero);
        const BodyRead read = readBody(exact, CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
        EXPECT_EQ(read.result, CSD_ERR_IO);
        ASSERT_NE(read.record, kUntouchedPlace);
        EXPECT_EQ(GlobalSize(read.record), 224u + 8 * 3);
        GlobalFree(read.record);
    }
}

#ifndef _WIN32
TEST_F(TextReader, RecordStepsWithoutMemoryPutNullInThePlace) {
    // Both texts are loaded before the fault is set, as LoadedText allocates a block itself and
    // would take the failure meant for the step.
    LoadedText crypticText(std::string(kPointsAndMatrix) + "1.80 2.20 2.40\n");
    LoadedText tableText("1 0 0\n"s + kPointsAndMatrix + "0.5\n");
    for (int32_t kind : {CSD_KIND_CRYPTIC, CSD_KIND_ONESTAGE}) {
        const LoadedText &text = kind == CSD_KIND_CRYPTIC ? crypticText : tableText;
        hostResetFaults();
        // Makes the next allocation fail, once; in readBody that is the record's block.
        hostFailCall(HOST_CALL_GLOBAL_ALLOC, 1, 0);
        const BodyRead read = readBody(text, kind, CSD_SPACE_RGBEXP);
        hostResetFaults();
        EXPECT_EQ(read.result, CSD_ERR_NOMEM) << kind;
        // Null replaces the marker, so a caller can tell a failed allocation from sizes that were
        // refused, and has nothing to free.
        EXPECT_EQ(read.record, nullptr) << kind;
    }
}
#endif

// ---- The loaded text as a whole ---------------------------------------------------------

TEST_F(TextReader, ReadsAStoreTextStepByStepWithCrLfAndBlankLines) {
    LoadedText text(std::string(kStoreSignature) +
                    "0.006\r\n% creator: Calibrator\r\n\r\n% description: Monitor 1\r\n"
                    "  Cryptic   CIEXYZ\r\n0.950500 1.000000 1.089000\r\n"
                    "0.000000 0.000000 0.000000\r");  // the file's last LF is the zero
    // Room for the 255 characters that a header step keeps at most, and the zero.
    char version[256], creator[256], description[256];
    int32_t position = 0;
    // Each step leaves the position on the first character of the next part, so the calls have to
    // follow the order of the text: signature, creator, description, kind, space, body.
    ASSERT_EQ(readSignatureLine(text.handle(), &position, version), CSD_OK);
    ASSERT_EQ(readTaggedLine(text.handle(), &position, kCreatorTag, creator), CSD_OK);
    ASSERT_EQ(readTaggedLine(text.handle(), &position, kDescriptionTag, description), CSD_OK);
    EXPECT_STREQ(version, "0.006");
    EXPECT_STREQ(creator, "Calibrator");
    EXPECT_STREQ(description, "Monitor 1");
    // Two statements and not two arguments of one call, whose order of evaluation C++ leaves open:
    // the kind has to be read first.
    const int32_t kind = readNameToken(text.handle(), &position);
    const int32_t space = readNameToken(text.handle(), &position);
    ASSERT_EQ(kind, CSD_KIND_CRYPTIC);
    ASSERT_EQ(space, CSD_SPACE_CIEXYZ);
    HGLOBAL record = nullptr;
    ASSERT_EQ(readCrypticBody(text.handle(), &position, &record, kind, space), CSD_OK);
    // The body also skips the last CR and stops on the zero, so the whole text was used.
    EXPECT_EQ(position, static_cast<int32_t>(text.bytes().size() - 1));
    const CSDRecord read = readRecord(record);
    EXPECT_EQ(field(read.whitePoint, 3), std::vector<double>({0.9505, 1.0, 1.089}));
    EXPECT_EQ(field(read.blackPoint, 3), std::vector<double>({0.0, 0.0, 0.0}));
    GlobalFree(record);
}

TEST_F(TextReader, NoStepReadsPastTheEndOfABlockWithoutAZero) {
    // The block ends right after its last character; the sanitizer build sees any read past.
    {
        // There is no byte after the name to turn into a zero, so the step must find the name
        // without ending it in place.
        LoadedText text("RGB", false);
        int32_t position = 0;
        EXPECT_EQ(readNameToken(text.handle(), &position), CSD_SPACE_RGB);
        EXPECT_EQ(position, 3);
    }
    {
        // Twelve characters that begin with a known name of six: the comparison has to take in the
        // whole word and still stop at the block's end.
        LoadedText text("CIELABCIELAB", false);
        int32_t position = 0;
        EXPECT_EQ(readNameToken(text.handle(), &position), -1);
    }
    {
        LoadedText text(std::string(kStoreSignature) + "0.006", false);
        char version[16];
        int32_t position = 0;
        EXPECT_EQ(readSignatureLine(text.handle(), &position, version), CSD_OK);
        EXPECT_STREQ(version, "0.006");
    }
    {
        LoadedText text("4 0 0\n0.55", false);
        int32_t sizes[3];
        int32_t position = 0;
        // The sizes and their separators take six characters. The result 4 is their sum and says
        // nothing about how many samples follow.
        EXPECT_EQ(readTableSizes(text.handle(), &position, CSD_KIND_ONESTAGE, sizes), 4);
        double values[2] = {-1.0, -1.0};
        // The first number ends with the block at 6 + 4 = 10. The second finds no character, so
        // the step fails without moving on.
        EXPECT_EQ(readDecimals(text.handle(), &position, 2, values), -1);
        EXPECT_EQ(values[0], numbersOf("0.55", 1)[0]);
        EXPECT_EQ(position, 10);
    }
    {
        std::string points = "0 0 0";
        // With the sizes 0 0 0 the body needs exactly 3 + 3 + 9 = 15 numbers, each a lone point
        // here. The last point is the last byte of the text, so success depends on accepting the
        // end right after it.
        for (int i = 0; i < 15; ++i) points += " .";
        LoadedText text(points, false);
        const BodyRead read = readBody(text, CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
        EXPECT_EQ(read.result, CSD_OK);
        GlobalFree(read.record);
    }
}

TEST_F(TextReader, ATextThatCannotBeLockedReadsAsEmpty) {
    int32_t position = 0;
    double value = -1.0;
    int32_t sizes[3] = {-7, -7, -7};
    // With a null handle the steps give what they give for an empty text in the tests above:
    // header lines fail, a name is unknown, sizes are 0 and a number fails after storing 0.
    EXPECT_EQ(readSignatureLine(nullptr, &position, nullptr), CSD_ERR_IO);
    EXPECT_EQ(readTaggedLine(nullptr, &position, kCreatorTag, nullptr), CSD_ERR_IO);
    EXPECT_EQ(readNameToken(nullptr, &position), -1);
    EXPECT_EQ(readTableSizes(nullptr, &position, CSD_KIND_ONESTAGE, sizes), 0);
    EXPECT_EQ(readDecimals(nullptr, &position, 1, &value), -1);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(value, 0.0);
    // Starts as null, which GlobalFree takes without harm should the step leave the place alone.
    HGLOBAL record = nullptr;
    EXPECT_EQ(readCrypticBody(nullptr, &position, &record, CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ),
              CSD_ERR_IO);
    GlobalFree(record);
}

TEST_F(TextReader, FreeStoreTextFreesTheBlock) {
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(text, nullptr);
#ifndef _WIN32
    // Counted with the text's block included, so one less afterwards is that block.
    const std::size_t blocks = hostGlobalBlockCount();
#endif
    EXPECT_EQ(freeStoreText(text), CSD_OK);
#ifndef _WIN32
    EXPECT_EQ(hostGlobalBlockCount(), blocks - 1);
#endif
}

// ---- Round trip through the writer -------------------------------------------------------

struct RoundTripCase {
    const char *what;
    int32_t kind, space;
    // Empty for Cryptic, three sizes for OneStage, six for TwoStage with the LMN sizes first.
    std::vector<int32_t> sizes;
    // Left empty in the table of cases; the test fills it with as many samples as the sizes add up
    // to.
    std::vector<double> samples;
};

// Starts from sentinel bytes and fills the fields of the case's kind. The rest keeps 0xA5, so a
// writer that took a field of another kind would print a value that does not belong there.
CSDRecord valuedRecord(const RoundTripCase &c) {
    CSDRecord record = sentinelRecord();
    record.kind = c.kind;
    record.space = c.space;
    // Values in [0, 10) with more digits than the writer keeps.
    auto fill = [](double *values, int count, double seed) {
        for (int i = 0; i < count; ++i) {
            // Takes off whole tens: the ninth matrix element is 9 * 1.1283791671 = 10.1554125039
            // and becomes 0.1554125039.
            const double v = seed * (i + 1);
            values[i] = v - 10.0 * static_cast<int>(v / 10.0);
        }
    };
    fill(record.whitePoint, 3, 0.3183098861);
    fill(record.blackPoint, 3, 0.0012345678);
    fill(record.matrixLMN, 9, 1.1283791671);
    if (c.kind == CSD_KIND_CRYPTIC) fill(record.exponents, 3, 2.7182818285);
    if (c.kind == CSD_KIND_TWOSTAGE) fill(record.matrixABC, 9, 0.5772156649);
    // Sizes 0 to 2 go to the LMN tables and 3 to 5 to the ABC tables: c.sizes[4] lands in
    // abcTableSizes[1].
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        (i < 3 ? record.lmnTableSizes[i] : record.abcTableSizes[i - 3]) = c.sizes[i];
    }
    return record;
}

// Within what the writer keeps of a value of `decimals` decimals: half a unit of the last.
void expectWithin(const double *read, const double *written, int count, int decimals,
                  const char *what) {
    // Six decimals allow 0.0000005. The factor and the added 1e-12 leave room for the rounding of
    // the reader's sums, which would otherwise fail a value that lies right at half a unit.
    const double half = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + 1e-12;
    for (int i = 0; i < count; ++i) EXPECT_NEAR(read[i], written[i], half) << what << " #" << i;
}

TEST_F(TextReader, RecordsWrittenByTheWriterReadBackFieldByField) {
    std::vector<double> ramp(21);
    // 21 samples from 0 to 1 along a power of 2.2, most of them with more decimals than the four
    // that are compared.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::pow(i / 20.0, 2.2);
    const RoundTripCase cases[] = {
        {"Cryptic/RGBExp", CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP, {}, {}},
        {"Cryptic/CIEXYZ", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, {}},
        {"Cryptic/CIELAB", CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB, {}, {}},
        {"OneStage/RGB", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {21, 0, 3}, {}},
        {"OneStage/unknown", CSD_KIND_ONESTAGE, 100, {0, 0, 0}, {}},
        {"TwoStage/CIEXYZ", CSD_KIND_TWOSTAGE, CSD_SPACE_CIEXYZ, {8, 1, 0, 0, 9, 2}, {}},
    };
    // Taken by value, because the samples are added to the copy.
    for (RoundTripCase c : cases) {
        int32_t count = 0;
        for (int32_t size : c.sizes) count += size;
        for (int32_t i = 0; i < count; ++i) {
            // Starts over after 21 samples: the sizes 21, 0 and 3 need 24, and the last three
            // repeat the ramp's beginning.
            c.samples.push_back(ramp[static_cast<std::size_t>(i) % ramp.size()]);
        }
        const CSDRecord written = valuedRecord(c);
        HGLOBAL source = makeRecordBlock(written, c.samples);
        HGLOBAL body = renderDescriptorText(source);
        ASSERT_NE(body, nullptr) << c.what;
        // The text is copied into a block of its own, so the writer's block and the source can go
        // before the reading starts. It begins with the kind's name, without header lines.
        LoadedText text(blockText(body));
        GlobalFree(body);
        GlobalFree(source);

        int32_t position = 0;
        const int32_t kind = readNameToken(text.handle(), &position);
        int32_t space = readNameToken(text.handle(), &position);
        if (space < 0) space = CSD_SPACE_UNKNOWN;  // as the store maps an unknown name
        ASSERT_EQ(kind, c.kind) << c.what;
        const BodyRead read = readBody(text, kind, space, position);
        ASSERT_EQ(read.result, CSD_OK) << c.what;
        // The reader must use up all that the writer wrote; characters left over would mean that
        // the two disagree on the fields.
        EXPECT_EQ(read.position, static_cast<int32_t>(text.bytes().size() - 1)) << c.what;

        const CSDRecord back = readRecord(read.record);
        EXPECT_EQ(back.kind, c.kind) << c.what;
        // The reader knows no name for what is written for code 100, so the number itself does not
        // come back.
        EXPECT_EQ(back.space, c.space == 100 ? CSD_SPACE_UNKNOWN : c.space) << c.what;
        expectWithin(back.whitePoint, written.whitePoint, 3, 6, c.what);
        expectWithin(back.blackPoint, written.blackPoint, 3, 6, c.what);
        // CIEXYZ and CIELAB store the two points alone, so the matrix of the source has nothing to
        // be compared with.
        const bool pointsOnly = c.kind == CSD_KIND_CRYPTIC && c.space != CSD_SPACE_RGBEXP;
        if (!pointsOnly) expectWithin(back.matrixLMN, written.matrixLMN, 9, 6, c.what);
        if (c.kind == CSD_KIND_CRYPTIC && !pointsOnly) {
            // Exponents are compared to two decimals, samples further down to four and the points
            // and matrices to six.
            expectWithin(back.exponents, written.exponents, 3, 2, c.what);
        }
        if (c.kind == CSD_KIND_TWOSTAGE) {
            expectWithin(back.matrixABC, written.matrixABC, 9, 6, c.what);
        }
        if (c.kind != CSD_KIND_CRYPTIC) {
            int32_t writtenSizes[kMaxTableChannels], readSizes[kMaxTableChannels];
            copyTableSizes(written, writtenSizes);
            copyTableSizes(back, readSizes);
            // A OneStage record has no ABC sizes, so the comparison stops after the three LMN
            // sizes.
            const int channels = c.kind == CSD_KIND_TWOSTAGE ? 6 : 3;
            EXPECT_EQ(std::vector<int32_t>(readSizes, readSizes + channels),
                      std::vector<int32_t>(writtenSizes, writtenSizes + channels))
                << c.what;
            EXPECT_EQ(GlobalSize(read.record), 224u + 8 * c.samples.size()) << c.what;
            // Without samples there is no vector content to point at, and the block size above has
            // covered the case.
            if (count > 0) {
                const std::vector<double> samples = readSamples(read.record, count);
                expectWithin(samples.data(), c.samples.data(), count, 4, c.what);
            }
        }
        GlobalFree(read.record);
    }
}

TEST_F(TextReader, ASharedTableDoesNotReadBack) {
    RoundTripCase c{"OneStage 9 -1 2", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {9, -1, 2}, {}};
    // The 11 samples are those of the first and third table, 9 + 2; the size -1 adds none.
    HGLOBAL source = makeRecordBlock(valuedRecord(c), std::vector<double>(11, 0.5));
    HGLOBAL body = renderDescriptorText(source);
    ASSERT_NE(body, nullptr);
    LoadedText text(blockText(body));
    GlobalFree(body);
    GlobalFree(source);
    int32_t position = 0;
    EXPECT_EQ(readNameToken(text.handle(), &position), CSD_KIND_ONESTAGE);
    EXPECT_EQ(readNameToken(text.handle(), &position), CSD_SPACE_RGB);
    // The names read normally, and the failure comes in the body: the sizes stop at the sign of
    // -1, and the white point, which starts there, takes no sign.
    const BodyRead read = readBody(text, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, position);
    EXPECT_EQ(read.result, CSD_ERR_IO);
    // The block was made for the nine samples counted before the sign and has to be freed in spite
    // of the error.
    GlobalFree(read.record);
}

}  // namespace
