// The formatting operations and the body text writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/csd_record.h"
#include "support/render_support.h"
#include "support/test_support.h"
#include "text/descriptor_writer.h"
#include "text/emit.h"
#include "text/text_plan.h"

#ifndef _WIN32
#include <atomic>
#include <thread>
#endif

namespace {

using huereg_test::blockText;
using huereg_test::BlockCheckedTest;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::sentinelRecord;

using huereg_test::Rendered;
using huereg_test::srgbD65Record;

// These five lines hold the white point, the black point and the three matrix rows. Each line has
// three numbers with six decimals, 27 characters with its newline, so the block adds 135
// characters to the text sizes expected below.
constexpr const char *kPointsAndMatrix = huereg_test::kSrgbD65PointsAndMatrix;

Rendered render(HGLOBAL record) { return huereg_test::renderBlock(renderDescriptorText, record); }

// Fixes the renderer to renderDescriptorText. Tests of renderStoreBody call the huereg_test
// version with the renderer as its first argument. The default of no samples suits records whose
// sizes claim no table of their own.
Rendered renderRecord(const CSDRecord &record, const std::vector<double> &samples = {}) {
    return huereg_test::renderRecord(renderDescriptorText, record, samples);
}

// Tests that allocate records and rendered texts as global memory blocks use this fixture; the
// ones that write into arrays on the stack are plain TESTs.
class DescriptorWriter : public BlockCheckedTest {};

TEST_F(DescriptorWriter, WritesTheCrypticRgbExpExample) {
    CSDRecord record = srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    record.exponents[0] = 1.8;
    record.exponents[1] = 2.2;
    record.exponents[2] = 2.4;
    HGLOBAL block = makeRecordBlock(record);
    // Snapshot of the whole block, not only of the record's fields, so that a change to any byte
    // shows up after rendering. The range takes one lock for its begin and one for its end, so two
    // unlocks must follow before the writer sees the block.
    const std::vector<unsigned char> before(static_cast<const unsigned char *>(GlobalLock(block)),
                                            static_cast<const unsigned char *>(GlobalLock(block)) +
                                                GlobalSize(block));
    GlobalUnlock(block);
    GlobalUnlock(block);

    const Rendered out = render(block);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.text, std::string("Cryptic RGBExp\n") + kPointsAndMatrix + "1.80 2.20 2.40\n");
    // 15 characters of header, 135 of points and matrix and 15 of exponents make 165. The block is
    // larger than the text needs: its size comes from a fixed 183 for this form, not from the
    // length.
    EXPECT_EQ(out.text.size(), 165u);
    EXPECT_EQ(out.blockSize, 183u);

    const auto *after = static_cast<const unsigned char *>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(after, before.data(), before.size()), 0) << "the record was changed";
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST_F(DescriptorWriter, WritesTheOneStageExampleWithASharedTable) {
    CSDRecord record = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    // A positive size is a channel's own sample count, and -1 makes the second channel use the
    // first one's table. The record therefore carries 9 + 2 = 11 samples, and the descriptor text
    // writes the -1 as it stands and the shared table only once.
    const int32_t sizes[3] = {9, -1, 2};
    std::memcpy(record.lmnTableSizes, sizes, sizeof sizes);
    const Rendered out = renderRecord(
        record, {0, 0.015625, 0.0625, 0.140625, 0.25, 0.390625, 0.5625, 0.765625, 1, 0, 1});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.text, std::string("OneStage RGB\n9 -1 2\n") + kPointsAndMatrix +
                            "0.0000 0.0156 0.0625 0.1406 0.2500 0.3906 0.5625 0.7656\n"
                            "1.0000\n"
                            "0.0000 1.0000\n");
    // 13 for the header, 7 for the sizes, 135 for points and matrix and 11 * 7 for the samples
    // make 232. The block size follows 7 * samples + 183, here 77 + 183 = 260.
    EXPECT_EQ(out.text.size(), 232u);
    EXPECT_EQ(out.blockSize, 260u);
}

TEST_F(DescriptorWriter, BreaksTableBlocksIntoLinesOfEight) {
    struct Case {
        int32_t samples;
        const char *tableText;
    };
    // The counts sit around the line length of eight. 8 and 16 must end with one newline and no
    // empty line after it, while 9 must put its last sample on a line of its own.
    const Case cases[] = {
        {1, "0.5000\n"},
        {8, "0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000\n"},
        {9, "0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000\n0.5000\n"},
        {16,
         "0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000\n"
         "0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000 0.5000\n"},
    };
    for (const Case &c : cases) {
        CSDRecord record = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
        record.lmnTableSizes[0] = c.samples;
        // Channels of size 0 have no table and add nothing to the text, not even an empty line, so
        // the table text below comes from the first channel alone.
        record.lmnTableSizes[1] = 0;
        record.lmnTableSizes[2] = 0;
        const Rendered out = renderRecord(record, std::vector<double>(c.samples, 0.5));
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.text, "OneStage RGB\n" + std::to_string(c.samples) + " 0 0\n" +
                                kPointsAndMatrix + c.tableText);
        EXPECT_EQ(out.blockSize, 7u * c.samples + 183u);
    }
}

TEST_F(DescriptorWriter, WritesEachFormsSections) {
    // Cryptic CIEXYZ ends after the two points. The matrix in the record is not written for it,
    // unlike for Cryptic RGBExp.
    CSDRecord xyz = srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ);
    const Rendered points = renderRecord(xyz);
    ASSERT_TRUE(points.ok);
    EXPECT_EQ(points.text,
              "Cryptic CIEXYZ\n0.950470 1.000000 1.088830\n0.000000 0.000000 0.000000\n");

    CSDRecord lab = srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB);
    EXPECT_EQ(renderRecord(lab).text.substr(0, 15), "Cryptic CIELAB\n");

    CSDRecord shared = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t sharedSizes[3] = {3, -1, -1};
    std::memcpy(shared.lmnTableSizes, sharedSizes, sizeof sharedSizes);
    EXPECT_EQ(renderRecord(shared, {0, 0.5, 1}).text,
              std::string("OneStage RGB\n3 -1 -1\n") + kPointsAndMatrix + "0.0000 0.5000 1.0000\n");

    // OneStage takes a space code without a name of its own and writes it as "unknown". The same
    // code in a Cryptic record is refused, as RefusesRecordsWithoutAText checks.
    CSDRecord unknown = srgbD65Record(CSD_KIND_ONESTAGE, 100);
    const int32_t noTables[3] = {0, 0, 0};
    std::memcpy(unknown.lmnTableSizes, noTables, sizeof noTables);
    EXPECT_EQ(renderRecord(unknown).text,
              std::string("OneStage unknown\n0 0 0\n") + kPointsAndMatrix);

    // TwoStage: six sizes, the ABC matrix after the LMN matrix, LMN tables before ABC tables.
    CSDRecord two = srgbD65Record(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(two.matrixABC, identity, sizeof identity);
    const int32_t allZero[6] = {0, 0, 0, 0, 0, 0};
    std::memcpy(two.lmnTableSizes, allZero, sizeof allZero);
    const std::string abc = "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
                            "0.000000 0.000000 1.000000\n";
    const Rendered bare = renderRecord(two);
    EXPECT_EQ(bare.text, "TwoStage RGB\n0 0 0 0 0 0\n" + std::string(kPointsAndMatrix) + abc);
    EXPECT_EQ(bare.blockSize, 288u);

    // A negative size -n names channel n, counted from 1 through the three LMN and then the three
    // ABC channels. Here -1 is the first LMN channel and -5 the second ABC channel, which has one
    // sample. Only the positive sizes bring samples: 2 + 1 = 3, written as the LMN table and then
    // the ABC table.
    const int32_t twoSizes[6] = {2, 0, -1, 0, 1, -5};
    std::memcpy(two.lmnTableSizes, twoSizes, sizeof twoSizes);
    const Rendered tables = renderRecord(two, {0.25, 0.75, 0.5});
    EXPECT_EQ(tables.text, "TwoStage RGB\n2 0 -1 0 1 -5\n" + std::string(kPointsAndMatrix) +
                               abc + "0.2500 0.7500\n0.5000\n");
    // TwoStage uses a larger constant than the other forms, 288 instead of 183, since its text
    // also has the ABC matrix and three more sizes. With 3 samples the block takes 21 + 288 = 309
    // bytes.
    EXPECT_EQ(tables.blockSize, 7u * 3 + 288u);
}

TEST_F(DescriptorWriter, RefusesRecordsWithoutAText) {
    struct Case {
        const char *what;
        int32_t kind, space;
        std::vector<int32_t> sizes;
        double firstWhite;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A reference must name a channel that has samples of its own. In the first bad set -1 names
    // an empty channel, and in the second -4 names a channel that is itself a reference. The large
    // white point gains half a unit of the sixth decimal when rounded, which lifts it to 2^31, one
    // more than a 32-bit integer part can hold.
    const Case cases[] = {
        {"Cryptic/RGB", CSD_KIND_CRYPTIC, CSD_SPACE_RGB, {}, 0.5},
        {"Cryptic/unknown", CSD_KIND_CRYPTIC, 100, {}, 0.5},
        {"Cryptic/128", CSD_KIND_CRYPTIC, CSD_SPACE_UNKNOWN, {}, 0.5},
        {"kind 20", 20, CSD_SPACE_RGB, {}, 0.5},
        {"kind 0", 0, CSD_SPACE_RGB, {}, 0.5},
        {"bad sizes", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {0, -1, 2}, 0.5},
        {"bad TwoStage sizes", CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {1, 0, 0, -1, 0, -4}, 0.5},
        {"NaN", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, nan},
        {"infinity", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, inf},
        {"2^31 once rounded", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, 2147483647.9999996},
        {"-3h and below", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, -0.000002},
        {"-1", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {}, -1.0},
    };
    // Both renderers must refuse the same records. The two samples supplied cover the positive
    // sizes in the table, so a refusal there is not caused by a block that is too short.
    for (const Case &c : cases) {
        CSDRecord record = srgbD65Record(c.kind, c.space);
        record.whitePoint[0] = c.firstWhite;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            (i < 3 ? record.lmnTableSizes[i] : record.abcTableSizes[i - 3]) = c.sizes[i];
        EXPECT_FALSE(renderRecord(record, {0.5, 0.5}).ok) << c.what;
        EXPECT_FALSE(huereg_test::renderRecord(renderStoreBody, record, {0.5, 0.5}).ok) << c.what;
    }
    EXPECT_EQ(renderDescriptorText(nullptr), nullptr);
    EXPECT_EQ(renderStoreBody(nullptr), nullptr);

    // A block shorter than the samples its sizes imply is not read past.
    CSDRecord large = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    // The size claims 1000 samples but the block is built with one. The writer has to compare what
    // the sizes imply with the size of the block before it reads a sample.
    const int32_t sizes[3] = {1000, 0, 0};
    std::memcpy(large.lmnTableSizes, sizes, sizeof sizes);
    EXPECT_FALSE(renderRecord(large, {0.5}).ok);
}

TEST_F(DescriptorWriter, KeepsValuesAtTheEdgesOfTheFormat) {
    CSDRecord record = srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ);
    // h is half a unit of the last decimal, 0.0000005 here. Adding it gives -0.0000009, which
    // scaled by a million is -0.9 and cuts to 0, so the text shows zeros without a minus sign.
    record.whitePoint[0] = -0.0000014;          // above -3h: all digits zero
    record.whitePoint[1] = 2147483647.4;        // the largest integer part
    record.whitePoint[2] = -0.0;
    const Rendered out = renderRecord(record);
    ASSERT_TRUE(out.ok);
    // Skips the 15 characters of "Cryptic CIEXYZ\n" and takes the 36 of the white point line.
    EXPECT_EQ(out.text.substr(15, 36), "0.000000 2147483647.400000 0.000000\n");
}

// Just above -3h the rounded value's integer part still cuts to 0, but its scaled fraction
// may cut to -1, which has no digit: such a record is refused, while a value whose scaled
// fraction cuts to 0 is written as zeros. Each case is the value nearest zero on its side
// of that line, for each field's decimals, with -3h itself below them.
TEST_F(DescriptorWriter, WritesTinyNegativesAsZerosOnlyWhileTheirDecimalsCutToZero) {
    struct Case {
        double value;
        // Selects the field under test as well as its precision: 6 puts the value in the white
        // point, 2 in the exponents and 4 in the single table sample.
        int32_t decimals;
        const char *text;  // the value as written, or null when the record is refused
    };
    const Case cases[] = {
        {-1.5000000000000005e-06, 6, nullptr},  // -3h
        {-1.5000000000000002e-06, 6, nullptr},
        {-1.5e-06, 6, "0.000000"},
        {-0.0000001, 6, "0.000000"},
        {-0.015000000000000003, 2, nullptr},  // -3h
        {-0.015000000000000001, 2, nullptr},
        {-0.014999999999999999, 2, "0.00"},
        {-0.00015000000000000004, 4, nullptr},  // -3h
        {-0.00015000000000000001, 4, "0.0000"},
    };
    for (const Case &c : cases) {
        // The white point's X (6 decimals), the first exponent (2) or the one sample (4).
        CSDRecord record = srgbD65Record(c.decimals == 4 ? CSD_KIND_ONESTAGE : CSD_KIND_CRYPTIC,
                                         c.decimals == 6 ? CSD_SPACE_CIEXYZ : CSD_SPACE_RGBEXP);
        std::vector<double> samples;
        const std::string text = c.text ? c.text : "";
        std::string line;
        if (c.decimals == 6) {
            record.whitePoint[0] = c.value;
            // The leading newline ties the value to the start of a line, so that a minus sign or
            // an extra digit before it would not match. The unchanged Y and Z keep the black point
            // line from matching instead.
            line = "\n" + text + " 1.000000 1.088830\n";
        } else if (c.decimals == 2) {
            record.exponents[0] = c.value;
            record.exponents[1] = record.exponents[2] = 1.0;
            line = "\n" + text + " 1.00 1.00\n";
        } else {
            const int32_t oneTable[3] = {1, 0, 0};
            std::memcpy(record.lmnTableSizes, oneTable, sizeof oneTable);
            samples = {c.value};
            line = "\n" + text + "\n";
        }
        const Rendered out = renderRecord(record, samples);
        // For a refused value the test ends here, because its expected line was built from an
        // empty string and means nothing.
        ASSERT_EQ(out.ok, c.text != nullptr) << c.value << " with " << c.decimals << " decimals";
        if (c.text != nullptr) {
            EXPECT_NE(out.text.find(line), std::string::npos) << out.text;
        }
    }
}

// The store's body: a channel that uses another channel's table gets that table's size and
// a copy of it, LMN-stage tables used by ABC-stage channels included.
TEST_F(DescriptorWriter, StoreBodyWritesSharedTablesAsCopies) {
    CSDRecord one = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    const int32_t oneSizes[3] = {9, -1, 2};
    std::memcpy(one.lmnTableSizes, oneSizes, sizeof oneSizes);
    const Rendered copies = huereg_test::renderRecord(
        renderStoreBody, one,
        {0, 0.015625, 0.0625, 0.140625, 0.25, 0.390625, 0.5625, 0.765625, 1, 0, 1});
    ASSERT_TRUE(copies.ok);
    const std::string nine = "0.0000 0.0156 0.0625 0.1406 0.2500 0.3906 0.5625 0.7656\n1.0000\n";
    // The sizes 9 -1 2 become 9 9 2, and the nine samples are written twice. A reader of the
    // store's body thus never meets a negative size and needs no lookup between channels.
    EXPECT_EQ(copies.text, std::string("OneStage RGB\n9 9 2\n") + kPointsAndMatrix + nine + nine +
                               "0.0000 1.0000\n");
    EXPECT_GT(copies.blockSize, copies.text.size());

    CSDRecord two = srgbD65Record(CSD_KIND_TWOSTAGE, CSD_SPACE_RGB);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(two.matrixABC, identity, sizeof identity);
    // The third LMN channel and the first ABC channel both refer to the first table, and the last
    // channel refers to the fifth. Resolved, the sizes read 2 0 2 2 1 1, so three samples in the
    // record become eight in the text.
    const int32_t twoSizes[6] = {2, 0, -1, -1, 1, -5};
    std::memcpy(two.lmnTableSizes, twoSizes, sizeof twoSizes);
    const Rendered twoCopies = huereg_test::renderRecord(renderStoreBody, two, {0.25, 0.75, 0.5});
    ASSERT_TRUE(twoCopies.ok);
    EXPECT_EQ(twoCopies.text,
              "TwoStage RGB\n2 0 2 2 1 1\n" + std::string(kPointsAndMatrix) +
                  "1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
                  "0.000000 0.000000 1.000000\n"
                  "0.2500 0.7500\n0.2500 0.7500\n0.2500 0.7500\n0.5000\n0.5000\n");
    EXPECT_GT(twoCopies.blockSize, twoCopies.text.size());

    // Without references the store's body is the descriptor text, block size included.
    struct Case {
        CSDRecord record;
        std::vector<double> samples;
    };
    CSDRecord own = one;
    // The copied record differs from the earlier one only in its sizes: an empty channel takes the
    // place of the reference. The sample count stays 9 + 2 = 11; the TwoStage record below needs 1
    // + 2 + 3 + 1 = 7.
    const int32_t ownSizes[3] = {9, 0, 2};
    std::memcpy(own.lmnTableSizes, ownSizes, sizeof ownSizes);
    CSDRecord twoOwn = two;
    const int32_t twoOwnSizes[6] = {1, 2, 0, 0, 3, 1};
    std::memcpy(twoOwn.lmnTableSizes, twoOwnSizes, sizeof twoOwnSizes);
    CSDRecord rgbExp = srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    for (double &e : rgbExp.exponents) e = 2.2;
    const Case cases[] = {
        {rgbExp, {}},
        {srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB), {}},
        {own, std::vector<double>(11, 0.125)},
        {twoOwn, std::vector<double>(7, 0.875)},
    };
    for (const Case &c : cases) {
        const Rendered text = renderRecord(c.record, c.samples);
        const Rendered body = huereg_test::renderRecord(renderStoreBody, c.record, c.samples);
        // Both must have rendered before they are compared, or two refusals could pass as equal
        // texts.
        ASSERT_TRUE(text.ok && body.ok);
        EXPECT_EQ(body.text, text.text);
        EXPECT_EQ(body.blockSize, text.blockSize);
    }
}

TEST_F(DescriptorWriter, SizesTheBlockByTheTextWhenTheFormulaIsTooSmall) {
    // Six-digit sizes and values of 10 and more: every sample takes 8 characters.
    CSDRecord record = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    record.whitePoint[0] = 123456.5;
    const int32_t sizes[3] = {100000, -1, -1};
    std::memcpy(record.lmnTableSizes, sizes, sizeof sizes);
    // "12.5000" and its separator take 8 characters where the formula allows 7 per sample. It
    // would give 700183 bytes, while the samples alone need 800000, so the block must be sized by
    // the text plus its terminating zero.
    const Rendered out = renderRecord(record, std::vector<double>(100000, 12.5));
    ASSERT_TRUE(out.ok);
    EXPECT_GT(out.blockSize, 7u * 100000 + 183u);
    EXPECT_EQ(out.blockSize, out.text.size() + 1);
    EXPECT_EQ(out.text.substr(13, 22), "100000 -1 -1\n123456.50");
    EXPECT_EQ(out.text.substr(out.text.size() - 16), "12.5000 12.5000\n");
}

#ifndef _WIN32
// Built only off Windows. The variable still holds the old handle value after GlobalFree, and the
// writer has to find that no block stands behind it and return null, as it does for a null handle.
TEST_F(DescriptorWriter, RefusesAFreedHandle) {
    HGLOBAL block = makeRecordBlock(srgbD65Record(CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ));
    GlobalFree(block);
    EXPECT_EQ(renderDescriptorText(block), nullptr);
}

TEST_F(DescriptorWriter, RendersOnSeveralThreadsAtOnce) {
    CSDRecord record = srgbD65Record(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
    // The first two channels own 64 samples each and the third refers to the first, so the record
    // holds 128 samples and rendering also passes through a reference.
    const int32_t sizes[3] = {64, 64, -1};
    std::memcpy(record.lmnTableSizes, sizes, sizeof sizes);
    HGLOBAL block = makeRecordBlock(record, std::vector<double>(128, 0.25));
    const std::string expected = render(block).text;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // The threads share one record block, so its locks overlap, but each frees the texts it
        // rendered. Differences are only counted here and checked after the join. The captures are
        // references to locals, which stay valid because the threads are joined before the block
        // is freed.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                HGLOBAL text = renderDescriptorText(block);
                if (blockText(text) != expected) ++mismatches;
                GlobalFree(text);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    GlobalFree(block);
}
#endif

// One value through emitNumberList, as the writer writes it.
std::string number(double value, int32_t k) {
    char buffer[64];
    // One value, one per line and empty surrounding texts leave just the number. The returned
    // length must agree with strlen, which shows that the terminating zero is written but not
    // counted.
    const int32_t length = emitNumberList(buffer, "", "", &value, k, 1, 1, "", "");
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(buffer));
    return buffer;
}

TEST(NumberFormat, RoundsByHalfAUnitThenCuts) {
    struct Case {
        double value;
        int32_t k;
        const char *text;
    };
    // Half a unit of the last decimal is added and the rest cut off. For 0.15625 with four
    // decimals that is 0.1563 exactly, while 0.015625 becomes 0.015675 and is cut to 0.0156. A
    // carry may lengthen the integer part, as in 9.9999996, and with no decimals the point is
    // still written.
    const Case cases[] = {
        {0.9999996, 6, "1.000000"}, {0.99996, 4, "1.0000"},   {2.4, 2, "2.40"},
        {0.15625, 4, "0.1563"},     {0.125, 2, "0.13"},       {-0.0000004, 6, "0.000000"},
        {-0.0000001, 6, "0.000000"}, {0.0, 6, "0.000000"},    {1.0, 4, "1.0000"},
        {0.95047, 6, "0.950470"},   {0.0193339, 6, "0.019334"}, {9.9999996, 6, "10.000000"},
        {0.015625, 4, "0.0156"},    {12345.678, 0, "12346."}, {0.5, 9, "0.500000000"},
    };
    for (const Case &c : cases) EXPECT_EQ(number(c.value, c.k), c.text) << c.value << " k=" << c.k;
}

// Every count of decimals has its own digit code; integer parts of several digits and a
// negative one go through the general integer path.
TEST(NumberFormat, WritesEveryCountOfDecimals) {
    const char *expected[] = {"0.", "0.1", "0.12", "0.123", "0.1235", "0.12346", "0.123457",
                              "0.1234568", "0.12345679", "0.123456789"};
    for (int32_t k = 0; k <= 9; ++k) EXPECT_EQ(number(0.123456789, k), expected[k]) << "k=" << k;
    EXPECT_EQ(number(98765.4321, 4), "98765.4321");
    EXPECT_EQ(number(1000000007.25, 2), "1000000007.25");
    EXPECT_EQ(number(10.0, 6), "10.000000");
    // Half a unit is added to negative values too: -5 + 0.5 = -4.5, and the cut goes toward zero,
    // leaving -4.
    EXPECT_EQ(number(-5.0, 0), "-4.");  // no text the reader takes, but as "%i." writes it

    char buffer[16];
    for (int32_t k = 1; k <= 9; ++k) {
        // emitFraction adds no half unit, so each result is a plain prefix of the digits. Four
        // decimals give 9876, where a rounded number would end in 7.
        EXPECT_EQ(emitFraction(buffer, 0.987654321, k), k);
        EXPECT_EQ(std::string(buffer), std::string("987654321").substr(0, k)) << "k=" << k;
    }
}

// Arguments outside what the operations are made for write nothing outside the text.
TEST(NumberFormat, KeepsOutOfRangeArgumentsInsideTheBuffer) {
    char buffer[64];
    const double values[3] = {0.5, 1.5, 2.5};
    // Text is written from offset 8, so the filler bytes in front of it reveal a write before the
    // destination.
    std::memset(buffer, 0x55, sizeof buffer);
    // A negative count acts as an empty list: only the head and the tail appear.
    EXPECT_EQ(emitNumberList(buffer + 8, "H", "", values, 1, -2, 3, "\n", "T"), 2);
    EXPECT_STREQ(buffer + 8, "HT");
    EXPECT_EQ(buffer[7], 0x55);
    // Zero values per line acts as one, so each value gets its own line end.
    EXPECT_EQ(emitNumberList(buffer + 8, "", "", values, 1, 2, 0, "\n", ""), 8);
    EXPECT_STREQ(buffer + 8, "0.5\n1.5\n");
    // Decimals are held to the range 0 to 9: 12 writes nine digits, and -1 below writes none,
    // turning 0.5 into "1." by rounding.
    EXPECT_EQ(emitNumberList(buffer + 8, "", "", values, 12, 1, 1, "", ""), 11);
    EXPECT_STREQ(buffer + 8, "0.500000000");
    EXPECT_EQ(emitNumberList(buffer + 8, "", "", values, -1, 1, 1, "", ""), 2);
    EXPECT_STREQ(buffer + 8, "1.");
    EXPECT_EQ(emitFraction(buffer + 8, 0.25, -3), 0);
    EXPECT_EQ(buffer[8], '\0');

    const int32_t sizes[1] = {7};
    std::memset(buffer, 0x55, sizeof buffer);
    // An empty line of integers writes only the terminating zero. There is no last separator to
    // turn into a newline, so the byte before the destination must stay as it was.
    EXPECT_EQ(emitIntegerLine(buffer + 8, sizes, 0), 0);
    EXPECT_EQ(buffer[8], '\0');
    EXPECT_EQ(buffer[7], 0x55) << "written before the destination";
}

TEST(NumberFormat, ListsValuesPerLine) {
    char buffer[128];
    const double values[5] = {0.5, 1.5, 2.5, 3.5, 4.5};
    // Head and tail appear once around the list, while the line prefix and line end surround each
    // group of values. A short last group is closed like a full one. The length is 1 + 10 + 10 + 6
    // + 1 = 28.
    EXPECT_EQ(emitNumberList(buffer, "H", "<", values, 1, 5, 2, ">\n", "T"), 28);
    EXPECT_STREQ(buffer, "H<0.5 1.5>\n<2.5 3.5>\n<4.5>\nT");
    EXPECT_EQ(emitNumberList(buffer, "head", "<", values, 1, 0, 3, "\n", "tail"), 8);
    EXPECT_STREQ(buffer, "headtail");
    emitNumberList(buffer, "", "- ", values, 0, 2, 1, ";", "");
    EXPECT_STREQ(buffer, "- 1.;- 2.;");
}

TEST(FormattingOperations, AppendAndCount) {
    char buffer[64];
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(emitTexts(buffer, "ab", "", "c"), 3);
    EXPECT_STREQ(buffer, "abc");
    // The smallest 32-bit integer has no positive counterpart in its type, so its digits cannot be
    // had by simply negating it.
    EXPECT_EQ(emitInteger(buffer, "[", -2147483647 - 1, "]"), 13);
    EXPECT_STREQ(buffer, "[-2147483648]");
    EXPECT_EQ(emitInteger(buffer, "", 0, "."), 2);
    EXPECT_STREQ(buffer, "0.");

    std::memset(buffer, 0x55, sizeof buffer);
    // With no decimals only the terminating zero is written, so the second byte keeps its filler.
    // The integer part is ignored whatever its value.
    EXPECT_EQ(emitFraction(buffer, 3.999, 0), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 0x55);
    EXPECT_EQ(emitFraction(buffer, 7.05, 3), 3);
    EXPECT_STREQ(buffer, "049");  // cut, not rounded: 7.05 is a little below 7.05
    // Leading zeros of the fraction must be kept; without the padding 0.000123 would read as 123.
    EXPECT_EQ(emitFraction(buffer, 0.000123, 6), 6);
    EXPECT_STREQ(buffer, "000123");

    const int32_t sizes[6] = {9, -1, 2, 0, 123456, -5};
    EXPECT_EQ(emitIntegerLine(buffer, sizes, 6), 19);
    EXPECT_STREQ(buffer, "9 -1 2 0 123456 -5\n");
    EXPECT_EQ(emitIntegerLine(buffer, sizes, 1), 2);
    EXPECT_STREQ(buffer, "9\n");
}

// A plan keeps its own copies of the integers and short lists it writes: values changed or
// gone after the planning change nothing in the text. Only the samples stay the caller's.
TEST(TextPlan, WritesTheValuesAsTheyWereWhenPlanned) {
    huereg::TextPlan plan;
    double samples[9] = {0.125, 0.25, 0.5, 0.75, 1, 1, 1, 1, 1};
    {
        int32_t sizes[6] = {2, -1, 3, 0, 7, -2};
        double point[3] = {0.5, 0.25, 0.125};
        huereg::planIntegerLine(plan, sizes, 6);
        huereg::planNumbers(plan, {"[", "", point, 3, 3, 3, "\n", "]"});
        huereg::planInteger(plan, "n=", sizes[4], ";");
        // The list is given as decimals, count and values per line: two decimals, four samples,
        // two to a line. The plan refers to the array itself, so it has to outlive the writing.
        huereg::planSamples(plan, {"", "", samples, 2, 4, 2, "\n", ""});
        for (int32_t &size : sizes) size = 99;
        for (double &value : point) value = 9.5;
    }
    // The first sample now prints as 0.50. Had the plan copied it, 0.125 would round to 0.13.
    samples[0] = 0.5;  // the samples are read when the text is written
    const std::string expected = "2 -1 3 0 7 -2\n[0.500 0.250 0.125\n]n=7;0.50 0.25\n0.50 0.75\n";
    EXPECT_EQ(huereg::measurePlan(plan), static_cast<int64_t>(expected.size()));
    char text[128];
    EXPECT_EQ(huereg::writePlan(plan, text), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(text, expected);

    const huereg::TextPlan copy = plan;  // the copies travel with the plan
    // Piece 1 is the list of three numbers, planned after the integer line. Changing it in the
    // original after the copy was made shows that the two plans do not share these values.
    plan.pieces[1].ownNumbers[0] = 9.5;
    std::memset(text, 0, sizeof text);
    huereg::writePlan(copy, text);
    EXPECT_EQ(text, expected);
}

// A list or a line longer than a piece's copy is no text: nothing is rendered.
TEST(TextPlan, RefusesListsLongerThanAPieceHolds) {
    // One element more than a piece holds, so that even the oversized list describes values that
    // exist.
    const double values[huereg::kPieceNumbers + 1] = {};
    const int32_t integers[huereg::kPieceIntegers + 1] = {};
    huereg::TextPlan numbers;
    huereg::planNumbers(numbers, {"", "", values, 2, huereg::kPieceNumbers, 3, "\n", ""});
    EXPECT_FALSE(numbers.overflowed);
    // The list before this one fits exactly and is accepted. One value more marks the whole plan:
    // measuring gives -1 and rendering gives null, so the earlier list is not written as a partial
    // text.
    huereg::planNumbers(numbers, {"", "", values, 2, huereg::kPieceNumbers + 1, 3, "\n", ""});
    EXPECT_TRUE(numbers.overflowed);
    EXPECT_EQ(huereg::measurePlan(numbers), -1);
    EXPECT_EQ(huereg::renderPlan(numbers), nullptr);
    huereg::TextPlan line;
    huereg::planIntegerLine(line, integers, huereg::kPieceIntegers + 1);
    EXPECT_TRUE(line.overflowed);
    EXPECT_EQ(huereg::renderPlan(line), nullptr);
}

}  // namespace
