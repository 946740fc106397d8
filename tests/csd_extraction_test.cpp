// The chromaticities, black point and gammas taken out of an RGB record, and the matrix,
// white and gammas copied out of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "model/csd_record.h"
#include "support/colorimetry_expected.h"
#include "support/colorimetry_support.h"
#include "support/test_support.h"

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::expectValues;
using huereg_test::kExponents22;
using huereg_test::kNaN;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
using huereg_test::kSrgbChromaticities;
using huereg_test::kUntouched;
using huereg_test::kZero;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::Matrix;
using huereg_test::Outputs;
using huereg_test::powerTable;
using huereg_test::readRecord;
using huereg_test::sentinelRecord;
using huereg_test::Sizes3;
using huereg_test::Triple;

// rgbRecord gives a plain value that a test may spoil before makeRecordBlock turns it into a
// block, and extract runs the function on that block with the three outputs asked for.
class Extraction : public BlockCheckedTest {
protected:
    // A record of the given kind and space with the sRGB matrix and white and a small black.
    static CSDRecord rgbRecord(int32_t kind, int32_t space, Sizes3 sizes = {0, 0, 0}) {
        // Fields not set below, such as the exponents of a OneStage record, keep the values of
        // sentinelRecord.
        CSDRecord r = sentinelRecord();
        r.kind = kind;
        r.space = space;
        std::memcpy(r.matrixLMN, huereg_test::kSrgbMatrix, sizeof r.matrixLMN);
        std::memcpy(r.whitePoint, huereg_test::kSrgbWhite, sizeof r.whitePoint);
        // Three different values, so that swapped components are noticed.
        const double black[3] = {0.001, 0.002, 0.003};
        std::memcpy(r.blackPoint, black, sizeof black);
        std::memcpy(r.lmnTableSizes, sizes.data(), sizeof r.lmnTableSizes);
        // Three doubles make the 24 bytes. The tests expect these exponents back as 2.2, 2.0 and
        // 1.8.
        if (kind == CSD_KIND_CRYPTIC) std::memcpy(r.exponents, huereg_test::kExampleExponents, 24);
        return r;
    }

    // Checks after successes and failures alike that the function has given back its own lock. It
    // expects a count of 0, so a test that holds a lock or passes a freed handle must call
    // getRGBChromasGammas directly.
    static int32_t extract(HGLOBAL block, Outputs &out) {
        const int32_t result = getRGBChromasGammas(block, &out.chromaticities, out.black, out.gammas);
        if (block != nullptr) {
            EXPECT_EQ(lockCount(block), 0u);
        }
        return result;
    }
};

TEST_F(Extraction, GivesBackTheInputsOfABuiltRecord) {
    for (const double *exponents : {huereg_test::kExampleExponents, kExponents22}) {
        HGLOBAL record = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, exponents);
        ASSERT_NE(record, nullptr);
        // A copy from before the call, compared byte for byte at the end, since extraction must
        // not write to the record.
        const CSDRecord before = readRecord(record);
        Outputs out;
        // CSD_EXPONENTS says that the gammas are the stored exponents; a OneStage record, whose
        // gammas are fitted, gives CSD_OK instead.
        EXPECT_EQ(extract(record, out), CSD_EXPONENTS);
        // The pairs are x and y of red, green, blue and white. They have gone into a matrix and
        // back, so rounding is allowed for, while black point and exponents are compared exactly.
        const std::array<double, 8> inputs = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
        expectValues(out.pairs().data(), inputs, 1e-15, "chromaticities");
        expectValues(out.black, kZero, 0.0, "black");
        expectValues(out.gammas, Triple{exponents[0], exponents[1], exponents[2]}, 0.0, "gammas");
        const CSDRecord after = readRecord(record);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the record was changed";
        GlobalFree(record);
    }
}

TEST_F(Extraction, GivesTheSameBitsAsTheDll) {
    huereg_test::expectSharedColorimetryBits(mkCSDUsingChromsExps, getRGBChromasGammas);
}

TEST_F(Extraction, FitsEachChannelOfAOneStageRecordOnItsOwnSamples) {
    const std::vector<double> t22 = powerTable(256, 2.2);
    // The 17 samples stand at inputs i / 16, so sample 8 is at 0.5 and holds 0.5 to the power 2.4;
    // the ratio of the logarithms is 2.4. The other samples are not numbers, so the test fails if
    // the fit reads any of them.
    std::vector<double> t24(17, kNaN);
    t24[8] = std::pow(0.5, 2.4);
    // The same at three samples: the middle one, index 1, is at input 0.5.
    const std::vector<double> short24 = {0.0, std::pow(0.5, 2.4), 1.0};
    // Tables lie in the block one after another in channel order, and channels without a table or
    // with a reference take no room.
    auto join = [](std::vector<double> a, const std::vector<double> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        Sizes3 sizes;
        std::vector<double> samples;
        Triple gammas;
    };
    const double g22 = huereg_test::kGammaTableFit;
    // A channel without a table has gamma 1, and a reference takes the gamma of the channel it
    // names: in (3, 256, -2) the third channel gets the fit of the second, whose samples begin at
    // index 3.
    const Case cases[] = {
        {{0, 0, 0}, {}, {1.0, 1.0, 1.0}},
        {{256, -1, -1}, t22, {g22, g22, g22}},
        {{256, 0, 17}, join(t22, t24), {g22, 1.0, 2.4}},  // channel 3 at samples 256 to 272
        {{3, 256, -2}, join(short24, t22), {2.4, g22, g22}},
    };
    for (const Case &c : cases) {
        // The space is CSD_SPACE_UNKNOWN here and CSD_SPACE_RGB in other tests: a OneStage record
        // is accepted with either.
        HGLOBAL record = makeRecordBlock(rgbRecord(CSD_KIND_ONESTAGE, CSD_SPACE_UNKNOWN, c.sizes), c.samples);
        Outputs out;
        EXPECT_EQ(extract(record, out), CSD_OK);
        // No tolerance: the fit has to give these very doubles.
        expectValues(out.gammas, c.gammas, 0.0, "gammas");
        expectValues(out.black, Triple{0.001, 0.002, 0.003}, 0.0, "black");
        expectValues(out.pairs().data(),
                     std::array<double, 8>{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}, 1e-15,
                     "chromaticities");
        GlobalFree(record);
    }
}

TEST_F(Extraction, AnswersNullOutputsWithoutComputingThem) {
    // Without gammas every accepted record gives CSD_EXPONENTS, a OneStage one too.
    HGLOBAL oneStage = makeRecordBlock(rgbRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {1, 0, 0}), {0.5});
    HGLOBAL cryptic = makeRecordBlock(rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP));
    for (HGLOBAL record : {oneStage, cryptic}) {
        Outputs out;
        EXPECT_EQ(getRGBChromasGammas(record, &out.chromaticities, out.black, nullptr), CSD_EXPONENTS);
        EXPECT_EQ(out.black[0], 0.001);
        EXPECT_NE(out.chromaticities.xr, kUntouched);
        // With nothing to write, the call still answers whether the record is one it accepts.
        EXPECT_EQ(getRGBChromasGammas(record, nullptr, nullptr, nullptr), CSD_EXPONENTS);
        EXPECT_EQ(lockCount(record), 0u);
    }
    // Without chromaticities a matrix with a zero column is no failure.
    CSDRecord zeroColumn = rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    // Elements 3 to 5 are X, Y and Z of green. Their sum is 0, so x = X / sum does not exist,
    // which matters when chromaticities are asked for and not otherwise.
    for (int i = 3; i < 6; ++i) zeroColumn.matrixLMN[i] = 0.0;
    HGLOBAL zero = makeRecordBlock(zeroColumn);
    Outputs out;
    EXPECT_EQ(getRGBChromasGammas(zero, nullptr, out.black, out.gammas), CSD_EXPONENTS);
    expectValues(out.gammas, Triple{2.2, 2.0, 1.8}, 0.0, "gammas");
    for (HGLOBAL block : {oneStage, cryptic, zero}) GlobalFree(block);
}

TEST_F(Extraction, StopsAtThePrimaryOrWhiteThatHasNoChromaticity) {
    struct Case {
        const char *what;
        // Spoils a fresh copy of the good record, so that one case cannot affect the next.
        std::function<void(CSDRecord &)> change;
        int32_t result;
        int pairsWritten;  // of the four: red, green, blue, white
    };
    // The matrix holds red in elements 0 to 2, green in 3 to 5 and blue in 6 to 8. A bad element 7
    // therefore stops at blue, with two pairs written. A negative white passes although a negative
    // primary does not. Infinities of both signs in one primary add up to not a number.
    const Case cases[] = {
        {"second column zero", [](CSDRecord &r) { for (int i = 3; i < 6; ++i) r.matrixLMN[i] = 0.0; },
         CSD_ERR_VALUE, 1},
        {"first column negative", [](CSDRecord &r) { for (int i = 0; i < 3; ++i) r.matrixLMN[i] = -0.1; },
         CSD_ERR_VALUE, 0},
        {"third column not a number", [](CSDRecord &r) { r.matrixLMN[7] = kNaN; }, CSD_ERR_VALUE, 2},
        {"white zero", [](CSDRecord &r) { for (double &v : r.whitePoint) v = 0.0; }, CSD_ERR_VALUE, 3},
        {"white not a number", [](CSDRecord &r) { r.whitePoint[2] = kNaN; }, CSD_ERR_VALUE, 3},
        {"white negative", [](CSDRecord &r) { for (double &v : r.whitePoint) v = -1.0; }, CSD_OK, 4},
        {"second column infinite", [](CSDRecord &r) { r.matrixLMN[4] = kInfinity; }, CSD_ERR_VALUE, 1},
        {"first column of both infinities", [](CSDRecord &r) { r.matrixLMN[0] = kInfinity, r.matrixLMN[1] = -kInfinity; },
         CSD_ERR_VALUE, 0},
        {"white infinite", [](CSDRecord &r) { r.whitePoint[0] = kInfinity; }, CSD_ERR_VALUE, 3},
        {"white negative infinite", [](CSDRecord &r) { r.whitePoint[1] = -kInfinity; }, CSD_ERR_VALUE, 3},
    };
    for (const Case &c : cases) {
        CSDRecord record = rgbRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
        c.change(record);
        HGLOBAL block = makeRecordBlock(record);
        Outputs out;
        EXPECT_EQ(extract(block, out), c.result) << c.what;
        const std::array<double, 8> pairs = out.pairs();
        for (int i = 0; i < 8; ++i) {
            // Two values make a pair: with one pair written, values 0 and 1 have changed and 2 to
            // 7 still hold kUntouched.
            EXPECT_EQ(pairs[i] != kUntouched, i < 2 * c.pairsWritten) << c.what << ": value " << i;
        }
        // The black point and gammas come first.
        expectValues(out.black, Triple{0.001, 0.002, 0.003}, 0.0, c.what);
        // Gamma 1 comes from the empty tables. These outputs are filled even when the result is
        // CSD_ERR_VALUE, so a caller must go by the result and not by what has been written.
        expectValues(out.gammas, Triple{1.0, 1.0, 1.0}, 0.0, c.what);
        if (c.pairsWritten == 4) {
            // The negative white is (-1, -1, -1) with the sum -3, and -1 / -3 is 1/3 for both x
            // and y.
            EXPECT_EQ(pairs[6], 1.0 / 3);
            EXPECT_EQ(pairs[7], 1.0 / 3);
        }
        GlobalFree(block);
    }
}

// A value that is not finite in any field that an output is computed from refuses the record,
// so that success never hands out an infinity or not a number; a field no output asked for
// needs no check.
TEST_F(Extraction, RefusesEveryValueThatIsNotFiniteInWhatItHandsOut) {
    struct Field {
        const char *name;
        int32_t kind;
        // Points at the value to spoil, either in the record or among the samples. The lambdas
        // capture nothing, so they convert to this plain function pointer.
        double *(*place)(CSDRecord &, std::vector<double> &);
    };
    // The kind has to be one whose outputs use the field: exponents are read from a Cryptic
    // record, samples from a OneStage one.
    const Field fields[] = {
        {"matrix element", CSD_KIND_CRYPTIC, [](CSDRecord &r, std::vector<double> &) { return &r.matrixLMN[5]; }},
        {"white", CSD_KIND_CRYPTIC, [](CSDRecord &r, std::vector<double> &) { return &r.whitePoint[2]; }},
        {"black point", CSD_KIND_ONESTAGE, [](CSDRecord &r, std::vector<double> &) { return &r.blackPoint[1]; }},
        {"exponent", CSD_KIND_CRYPTIC, [](CSDRecord &r, std::vector<double> &) { return &r.exponents[2]; }},
        {"fitted sample", CSD_KIND_ONESTAGE, [](CSDRecord &, std::vector<double> &t) { return &t[1]; }},
    };
    for (const Field &field : fields) {
        for (const double value : {kInfinity, -kInfinity, kNaN}) {
            // A Cryptic record counts as RGB with CSD_SPACE_RGBEXP; with CSD_SPACE_RGB the answer
            // would be CSD_ERR_NOTRGB and the bad value would never be reached.
            CSDRecord record = rgbRecord(field.kind, field.kind == CSD_KIND_CRYPTIC ? CSD_SPACE_RGBEXP : CSD_SPACE_RGB,
                                         {3, 0, 0});
            // Of three samples the fit uses the middle one, index 1, which is the one the last
            // field spoils.
            std::vector<double> samples = {0.0, 0.25, 1.0};
            *field.place(record, samples) = value;
            HGLOBAL block = makeRecordBlock(record, samples);
            Outputs out;
            EXPECT_EQ(extract(block, out), CSD_ERR_VALUE) << field.name << " " << value;
            // An output may have been written before the refusal, so either the old marker or a
            // finite number is right here.
            for (const double gamma : out.gammas) EXPECT_TRUE(gamma == kUntouched || std::isfinite(gamma)) << field.name;
            for (const double black : out.black) EXPECT_TRUE(black == kUntouched || std::isfinite(black)) << field.name;
            for (const double pair : out.pairs()) EXPECT_TRUE(pair == kUntouched || std::isfinite(pair)) << field.name;
            GlobalFree(block);
        }
    }
    // The black point and the gammas are refused before anything is written; a record whose
    // bad value is in no output asked for is no failure.
    CSDRecord infiniteBlack = rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    infiniteBlack.blackPoint[0] = kInfinity;
    HGLOBAL block = makeRecordBlock(infiniteBlack);
    Outputs out;
    EXPECT_EQ(extract(block, out), CSD_ERR_VALUE);
    // The exponents themselves are good, but the infinite black point stops the call before the
    // gammas are stored.
    expectValues(out.gammas, Triple{kUntouched, kUntouched, kUntouched}, 0.0, "gammas");
    // The same record succeeds once the black point is not asked for.
    EXPECT_EQ(getRGBChromasGammas(block, &out.chromaticities, nullptr, out.gammas), CSD_EXPONENTS);
    GlobalFree(block);
}

TEST_F(Extraction, RefusesWhatIsNoRgbRecordWithNothingWritten) {
    struct Case {
        const char *what;
        int32_t kind, space;
        Sizes3 sizes;
        std::size_t samples;  // in the block
        int32_t result;
    };
    // Kind and space decide between CSD_ERR_NOTRGB and the rest. The rows with bad references have
    // as many samples as their positive sizes need, so a shortage is not what refuses them. In (2,
    // 3, -3) channel 3 names itself. In the last row 4 samples need 32 bytes and the block has 16.
    const Case cases[] = {
        {"TwoStage", CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, {0, 0, 0}, 0, CSD_ERR_NOTRGB},
        {"Cryptic CIEXYZ", CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, {0, 0, 0}, 0, CSD_ERR_NOTRGB},
        {"Cryptic RGB", CSD_KIND_CRYPTIC, CSD_SPACE_RGB, {0, 0, 0}, 0, CSD_ERR_NOTRGB},
        {"another kind", 20, CSD_SPACE_RGBEXP, {0, 0, 0}, 0, CSD_ERR_NOTRGB},
        {"OneStage, channel 1 refers", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {-1, 0, 0}, 1, CSD_ERR_VALUE},
        {"OneStage, refers to no table", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {0, -1, 2}, 2, CSD_ERR_VALUE},
        {"OneStage, refers to a later channel", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {2, 3, -3}, 5,
         CSD_ERR_VALUE},
        {"OneStage, samples beyond the block", CSD_KIND_ONESTAGE, CSD_SPACE_RGB, {4, 0, 0}, 2,
         CSD_ERR_VALUE},
    };
    for (const Case &c : cases) {
        HGLOBAL block = makeRecordBlock(rgbRecord(c.kind, c.space, c.sizes),
                                        std::vector<double>(c.samples, 0.25));
        Outputs out;
        EXPECT_EQ(extract(block, out), c.result) << c.what;
        // Unlike a missing chromaticity, these refusals come before the first output is written.
        EXPECT_TRUE(out.untouched()) << c.what;
        GlobalFree(block);
    }
}

TEST_F(Extraction, AnswersHandlesThatGiveNoRecord) {
    Outputs out;
    EXPECT_EQ(extract(nullptr, out), CSD_ERR_HANDLE);
    EXPECT_TRUE(out.untouched());

    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);  // a block of no bytes cannot be locked
    ASSERT_NE(empty, nullptr);
    // The case rests on this: were the block lockable, the answer would not have to be
    // CSD_ERR_HANDLE.
    ASSERT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(extract(empty, out), CSD_ERR_HANDLE);
    EXPECT_TRUE(out.untouched());
    GlobalFree(empty);

    HGLOBAL tooShort = GlobalAlloc(GMEM_MOVEABLE, 200);  // lockable, but no whole record
    ASSERT_NE(tooShort, nullptr);
    auto *bytes = static_cast<unsigned char *>(GlobalLock(tooShort));
    const CSDRecord record = rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    // The first 200 bytes of a good record, kind and space among them, so its length is all that
    // is wrong with it.
    std::memcpy(bytes, &record, 200);
    GlobalUnlock(tooShort);
    EXPECT_EQ(extract(tooShort, out), CSD_ERR_VALUE);
    EXPECT_TRUE(out.untouched());
    GlobalFree(tooShort);

#ifndef _WIN32
    // Windows may give a freed handle to the next block; the host layer refuses it.
    HGLOBAL freed = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, kExponents22);
    ASSERT_NE(freed, nullptr);
    GlobalFree(freed);
    // Called directly, because extract would go on to ask for the lock count of a freed handle.
    EXPECT_EQ(getRGBChromasGammas(freed, &out.chromaticities, out.black, out.gammas),
              CSD_ERR_HANDLE);
    EXPECT_TRUE(out.untouched());
#endif
}

TEST_F(Extraction, LeavesTheLocksOfItsCallerAsTheyWere) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, kExponents22);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(lockCount(record), 0u) << "a new record is handed out unlocked";
    ASSERT_NE(GlobalLock(record), nullptr);
    Outputs out;
    // A marker: if the locking inside the call changed the caller's last error, another value
    // would be found below.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getRGBChromasGammas(record, &out.chromaticities, out.black, out.gammas),
              CSD_EXPONENTS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(lockCount(record), 1u);
    SetLastError(ERROR_FILE_NOT_FOUND);
    // GlobalUnlock returns FALSE both when the last lock goes and when there was none. The last
    // error tells them apart, which is why it is set to something else first.
    EXPECT_FALSE(GlobalUnlock(record));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the caller's lock was the last";
    GlobalFree(record);
}

TEST(GetPrimaryChromas, WritesThePairsUpToTheFirstPrimaryWithoutOne) {
    double pairs[6];
    std::fill(std::begin(pairs), std::end(pairs), kUntouched);
    EXPECT_EQ(getPrimaryChromas(huereg_test::kSrgbMatrix, pairs), CSD_OK);
    expectValues(pairs, std::array<double, 6>{0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 1e-15, "pairs");
    Matrix m = std::to_array(huereg_test::kSrgbMatrix);
    // The zeros make blue, the last primary, the one without a chromaticity, so the four values of
    // red and green are still written.
    m[6] = m[7] = m[8] = 0.0;
    std::fill(std::begin(pairs), std::end(pairs), kUntouched);
    EXPECT_EQ(getPrimaryChromas(m.data(), pairs), CSD_ERR_VALUE);
    EXPECT_NE(pairs[3], kUntouched);
    EXPECT_EQ(pairs[4], kUntouched);
    EXPECT_EQ(pairs[5], kUntouched);
}

TEST(GetCSDMatrixAndGammas, CopiesTheMatrixAndWhiteItIsAskedFor) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, huereg_test::kExampleExponents);
    double matrix[9], white[3];
    EXPECT_EQ(getCSDMatrixAndGammas(record, matrix, white, nullptr, nullptr), CSD_EXPONENTS);
    // The matrix is copied out and not computed again, so the bits must agree and no tolerance is
    // given.
    huereg_test::expectSameBits(matrix, huereg_test::kSrgbMatrix, 9, "matrix");
    huereg_test::expectSameBits(white, huereg_test::kSrgbWhite, 3, "white");
    EXPECT_EQ(getCSDMatrixAndGammas(record, nullptr, nullptr, nullptr, nullptr), CSD_EXPONENTS);
    EXPECT_EQ(lockCount(record), 0u);
    GlobalFree(record);
}

}  // namespace
