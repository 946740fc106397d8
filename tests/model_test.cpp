// The record's names, table-size rules and table copy-out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "model/csd_names.h"
#include "model/one_stage_tables.h"
#include "model/table_sizes.h"
#include "support/test_support.h"

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::sentinelRecord;

// A positive size is a channel's own table length, 0 means no table, and a negative size -n makes
// the channel share channel n's table, counting from 1. The length of `sizes` is also the channel
// count passed to the function, and `expected` is either the sample total or an error code.
struct SizesCase {
    std::vector<int32_t> sizes;
    int32_t expected;
};

// Shared tables add nothing to the total: in {2, 3, 4, -3, 5, -5} channel 4 shares channel 3's
// table and channel 6 shares channel 5's, so the count is 2 + 3 + 4 + 5 = 14.
TEST(CountTableSamples, FollowsTheTableRules) {
    // The limits matter as much as the plain rows: -6 in channel 6 names the channel itself, and
    // INT32_MIN has no positive counterpart in int32_t, so it must be refused as a reference too.
    const SizesCase cases[] = {
        {{4, 0, 0}, 4},
        {{0, 0, 0}, 0},  // a OneStage record without tables
        {{4, -1, -1}, 4},
        {{3, -1, 2}, 5},
        {{4, -1, -2}, CSD_ERR_VALUE},  // channel 2 has no table of its own
        {{0, -1, 2}, CSD_ERR_VALUE},   // channel 1 has no table
        {{-1, 2, 2}, CSD_ERR_VALUE},   // channel 1 never refers
        {{2, 3, -3}, CSD_ERR_VALUE},   // only an earlier channel
        {{2, 3, 4, -3, 5, -5}, 14},
        {{2, 0, 0, -1, 0, 0}, 2},                // an ABC channel may use an LMN table
        {{2, 3, 4, -1, 0, -4}, CSD_ERR_VALUE},   // references do not chain
        {{2, 0, 0, 0, 0, -6}, CSD_ERR_VALUE},
        {{2, 3, 4, 5, 6, -4}, 20},
        {{2, 3, 4, -5, 1, 1}, CSD_ERR_VALUE},    // channel 5 comes later
        {{INT32_MAX, 0, 0}, INT32_MAX},
        {{INT32_MAX, 1, 0}, CSD_ERR_VALUE},      // the count itself must fit
        {{1, 1, INT32_MIN}, CSD_ERR_VALUE},
    };
    for (const SizesCase &c : cases) {
        // The function gets a copy, so that the untouched row can show afterwards whether the
        // sizes were written to.
        std::vector<int32_t> sizes = c.sizes;
        EXPECT_EQ(countTableSamples(sizes.data(), static_cast<int32_t>(sizes.size())), c.expected)
            << ::testing::PrintToString(c.sizes);
        EXPECT_EQ(sizes, c.sizes) << "the sizes were changed";
    }
}

// The -9 entries name no channel, so they act as a trap: with three channels the result is 1 + 2 +
// 3 = 6 only if they are ignored, and with six they make the whole array invalid.
TEST(CountTableSamples, ThreeChannelsReadOnlyTheLmnStage) {
    const int32_t sizes[6] = {1, 2, 3, -9, -9, -9};
    EXPECT_EQ(countTableSamples(sizes, 3), 6);
    EXPECT_EQ(countTableSamples(sizes, 6), CSD_ERR_VALUE);
}

// The two lookups fail differently: an unknown kind gives an error and leaves the buffer alone,
// while an unknown space still writes the text "unknown".
TEST(CsdCodeToName, NamesKindsAndSpaces) {
    struct Case {
        int32_t selector, code, result;
        const char *name;  // null: the buffer is left as it was
    };
    const Case cases[] = {
        {CSD_CLASS_KIND, 17, CSD_OK, "Cryptic"},
        {CSD_CLASS_KIND, 18, CSD_OK, "OneStage"},
        {CSD_CLASS_KIND, 19, CSD_OK, "TwoStage"},
        {CSD_CLASS_KIND, 20, CSD_ERR_KIND, nullptr},
        {CSD_CLASS_KIND, 65, CSD_ERR_KIND, nullptr},
        {CSD_CLASS_SPACE, 65, CSD_OK, "RGBExp"},
        {CSD_CLASS_SPACE, 66, CSD_OK, "RGB"},
        {CSD_CLASS_SPACE, 96, CSD_OK, "CIEXYZ"},
        {CSD_CLASS_SPACE, 97, CSD_OK, "CIELAB"},
        {CSD_CLASS_SPACE, 100, CSD_SPACE_UNKNOWN, "unknown"},
        {CSD_CLASS_SPACE, 128, CSD_SPACE_UNKNOWN, "unknown"},
        {CSD_CLASS_SPACE, 18, CSD_SPACE_UNKNOWN, "unknown"},  // a kind is no space
        {0, 97, CSD_OK, "CIELAB"},  // any selector but the kind's looks up a space
    };
    for (const Case &c : cases) {
        char buffer[16];
        // A nonzero fill makes both a written terminator and an untouched byte recognizable.
        std::memset(buffer, 0x55, sizeof buffer);
        EXPECT_EQ(csdCodeToName(c.selector, c.code, buffer), c.result) << c.selector << "/" << c.code;
        if (c.name == nullptr) {
            for (char ch : buffer) EXPECT_EQ(ch, 0x55);
        } else {
            EXPECT_STREQ(buffer, c.name);
            // The terminator sits at index strlen, so the byte after it must still hold the fill;
            // for "Cryptic" that is index 8.
            EXPECT_EQ(buffer[std::strlen(c.name) + 1], 0x55) << "wrote past the name";
        }
    }
}

// Case, trailing blanks, prefixes and extensions all count as differences, and "unknown" does not
// map back to a code. No match, an empty name and null each give -1.
TEST(CsdNameToCode, MatchesWholeNamesExactly) {
    struct Case {
        const char *name;
        int32_t code;
    };
    const Case cases[] = {
        {"Cryptic", 17}, {"OneStage", 18}, {"TwoStage", 19}, {"RGBExp", 65}, {"RGB", 66},
        {"CIEXYZ", 96},  {"CIELAB", 97},   {"rgb", -1},      {"RGB ", -1},   {"", -1},
        {"unknown", -1}, {"RGBE", -1},     {"Crypti", -1},   {nullptr, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(csdNameToCode(c.name), c.code) << (c.name ? c.name : "(null)");
    }
}

class GetOneStageTables : public BlockCheckedTest {
protected:
    // `sizes` needs at least as many entries as lmnTableSizes, because the memcpy takes the whole
    // field's bytes. The samples are not checked against the sizes, which lets a test build a
    // block that is too short. The caller frees the block.
    HGLOBAL makeOneStage(std::vector<int32_t> sizes, std::vector<double> samples, int32_t kind = CSD_KIND_ONESTAGE) {
        CSDRecord record = sentinelRecord();
        record.kind = kind;
        record.space = CSD_SPACE_RGB;
        std::memcpy(record.lmnTableSizes, sizes.data(), sizeof record.lmnTableSizes);
        return makeRecordBlock(record, samples);
    }
};

TEST_F(GetOneStageTables, CopiesSizesAndSamplesWithinTheCapacity) {
    const std::vector<double> samples = {0.0, 0.5, 1.0, 0.25, 0.75};
    HGLOBAL block = makeOneStage({3, -1, 2}, samples);
    int32_t sizes[3] = {7, 7, 7};
    // The sixth element lies beyond the stated capacity of 5 and shows an overrun if its -9.0
    // changes.
    std::vector<double> out(6, -9.0);
    EXPECT_EQ(getOneStageTables(block, sizes, out.data(), 5), CSD_OK);
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 3), (std::vector<int32_t>{3, -1, 2}));
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 5), samples);
    EXPECT_EQ(out[5], -9.0);
    // The lock taken to read the block must be released on success and on failure alike.
    EXPECT_EQ(lockCount(block), 0u);

    // One place short: the sizes tell the caller what to allocate, no sample is written.
    int32_t sizes2[3] = {7, 7, 7};
    std::vector<double> out2(4, -9.0);
    EXPECT_EQ(getOneStageTables(block, sizes2, out2.data(), 4), CSD_ERR_FAIL);
    EXPECT_EQ(std::vector<int32_t>(sizes2, sizes2 + 3), (std::vector<int32_t>{3, -1, 2}));
    EXPECT_EQ(out2, std::vector<double>(4, -9.0));
    EXPECT_EQ(lockCount(block), 0u);
    GlobalFree(block);
}

TEST_F(GetOneStageTables, RefusesWhatIsNoValidOneStageRecord) {
    struct Case {
        int32_t kind;
        std::vector<int32_t> sizes;
        int32_t result;
    };
    // The last row asks for 3 samples, which fits the output capacity of 4, so the refusal can
    // only come from the block's own length.
    const Case cases[] = {
        {CSD_KIND_CRYPTIC, {1, 0, 0}, CSD_ERR_KIND},
        {CSD_KIND_TWOSTAGE, {1, 0, 0}, CSD_ERR_KIND},
        {CSD_KIND_ONESTAGE, {0, -1, 2}, CSD_ERR_VALUE},
        {CSD_KIND_ONESTAGE, {3, 0, 0}, CSD_ERR_VALUE},  // the block holds 2 samples: not read past
    };
    for (const Case &c : cases) {
        HGLOBAL block = makeOneStage(c.sizes, {0.5, 0.5}, c.kind);
        int32_t sizes[3] = {7, 7, 7};
        double out[4] = {-9, -9, -9, -9};
        EXPECT_EQ(getOneStageTables(block, sizes, out, 4), c.result);
        // Unlike a capacity that is too small, an invalid record must not even have its sizes
        // copied out.
        EXPECT_EQ(sizes[0], 7);
        EXPECT_EQ(out[0], -9.0);
        EXPECT_EQ(lockCount(block), 0u);
        GlobalFree(block);
    }
    int32_t sizes[3];
    double out[1];
    EXPECT_EQ(getOneStageTables(nullptr, sizes, out, 1), CSD_ERR_HANDLE);
}

}  // namespace
