// The builders of records from chromaticities, exponents and tables, and the core builder
// from a matrix: every form with its defaults, the calls they refuse, the white's tolerance
// and running out of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "colorimetry/csd_builders.h"
#include "support/builder_cases.h"
#include "support/colorimetry_expected.h"
#include "support/colorimetry_support.h"
#include "support/test_support.h"

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::BuildFunction;
using huereg_test::FailureCase;
using huereg_test::FormCase;
using huereg_test::kCollinear;
using huereg_test::kDefaultMatrix;
using huereg_test::kDefaultWhite;
using huereg_test::kExponents22;
using huereg_test::kNaN;
using huereg_test::kNearlyCollinear;
using huereg_test::kSixDecimals;
using huereg_test::kSrgbChromaticities;
using huereg_test::kSrgbMatrix6;
using huereg_test::kSrgbWhite6;
using huereg_test::kZero;
using huereg_test::luminanceMatrix;
using huereg_test::Matrix;
using huereg_test::Sizes3;
using huereg_test::Triple;

// The black point of a table record whose first samples are (0, 0.5, 0): half the green
// column of the sRGB matrix.
const Triple kSrgbGreenHalf = {0.178792, 0.357584, 0.059597};

// The lambdas capture nothing, so the data they use must be static: they are called after this
// function has returned. Rows without a make member have no handle-returning call to check. The
// byte counts are 232 for a record without samples plus 8 for each sample, so two samples give 248
// and three give 256.
std::vector<FormCase> formCases() {
    // Three numbers for each primary, its X, Y and Z. The Y values 0.2, 0.7 and 0.1 add up to 1,
    // without which the core builder would refuse the matrix.
    static const Matrix someLMN = {0.4, 0.2, 0.0, 0.4, 0.7, 0.1, 0.15, 0.1, 0.75};
    // Channel 1 has two samples, channel 2 has no table and channel 3 shares the table of channel
    // 1, since -k names channel k counted from 1. Two samples are stored, not four.
    static const int32_t twoZeroRef[3] = {2, 0, -1};
    static const double twoSamples[2] = {0.1, 1.0};
    // With one sample to a channel, the three values of halfGreen are the first samples of red,
    // green and blue in turn.
    static const int32_t ones[3] = {1, 1, 1};
    static const double halfGreen[3] = {0.0, 0.5, 0.0};
    // The first entry alone selects the exponent form. As sizes, 99 would ask for samples that are
    // not there and -99 would name no channel, so the row fails if the other two entries are read.
    static const int32_t marker[3] = {CSD_EXPONENT_FORM, 99, -99};
    // The sums over the three primaries: X is 0.4 + 0.4 + 0.15 = 0.95, Y is 0.2 + 0.7 + 0.1 = 1
    // and Z is 0 + 0.1 + 0.75 = 0.85.
    const Triple someLMNWhite = {0.95, 1.0, 0.85};

    return {
        {.name = "exponent form, nothing given",
         .build = [](HGLOBAL *record) { return buildCSDUsingChromsExps(record, nullptr, nullptr); },
         .make = [] { return mkCSDUsingChromsExps(nullptr, 0, nullptr); },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_RGBEXP,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .exponents = Triple{2.4, 2.4, 2.4}, .bytes = 232},
        {.name = "exponent form from sRGB primaries",
         .build = [](HGLOBAL *record) {
             // The make call of this row passes 12345 where the others pass 0 and expects the same
             // record, so that argument must leave no trace in it.
             return buildCSDUsingChromsExps(record, &kSrgbChromaticities, kExponents22);
         },
         .make = [] { return mkCSDUsingChromsExps(&kSrgbChromaticities, 12345, kExponents22); },
         .result = CSD_OK, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_RGBEXP,
         .white = kSrgbWhite6, .black = kZero, .matrix = kSrgbMatrix6, .tolerance = kSixDecimals,
         .exponents = Triple{2.2, 2.2, 2.2}, .bytes = 232},
        {.name = "exponent form from primaries without exponents",
         .build = [](HGLOBAL *record) {
             // One missing input is enough for CSD_DEFAULTED: the primaries are given, but the
             // exponents fall back to 2.4.
             return buildCSDUsingChromsExps(record, &kSrgbChromaticities, nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_RGBEXP,
         .white = kSrgbWhite6, .black = kZero, .matrix = kSrgbMatrix6, .tolerance = kSixDecimals,
         .exponents = Triple{2.4, 2.4, 2.4}, .bytes = 232},
        {.name = "exponent form through the table builder's marker",
         .build = [](HGLOBAL *record) {
             // With the marker in the sizes, the last argument is read as three exponents and not
             // as table samples.
             return buildCSDUsingChromsTables(record, &kSrgbChromaticities, marker, kExponents22);
         },
         .make = [] { return mkCSDUsingChromsTables(&kSrgbChromaticities, 0, marker, kExponents22); },
         .result = CSD_OK, .kind = CSD_KIND_CRYPTIC, .space = CSD_SPACE_RGBEXP,
         .white = kSrgbWhite6, .black = kZero, .matrix = kSrgbMatrix6, .tolerance = kSixDecimals,
         .exponents = Triple{2.2, 2.2, 2.2}, .bytes = 232},
        {.name = "table form without sizes",
         .build = [](HGLOBAL *record) {
             // Leaving out the sizes means three empty tables and still gives CSD_OK; it is not
             // reported as a default, unlike missing chromaticities or exponents.
             return buildCSDUsingChromsTables(record, &kSrgbChromaticities, nullptr, nullptr);
         },
         .make = [] { return mkCSDUsingChromsTables(&kSrgbChromaticities, 0, nullptr, nullptr); },
         .result = CSD_OK, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = kSrgbWhite6, .black = kZero, .matrix = kSrgbMatrix6, .tolerance = kSixDecimals,
         .lmnSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "table form without chromaticities or sizes",
         .build = [](HGLOBAL *record) {
             return buildCSDUsingChromsTables(record, nullptr, nullptr, nullptr);
         },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = kDefaultWhite, .black = kZero, .matrix = kDefaultMatrix,
         .lmnSizes = Sizes3{0, 0, 0}, .bytes = 232},
        {.name = "table form, a shared table, default matrix",
         .build = [](HGLOBAL *record) {
             // The black point is built from the first sample of each channel: 0.1, 0 for the
             // channel without a table, and 0.1 again through the reference. That is why its Y is
             // 0 while X and Z are a tenth of the white's.
             return buildCSDUsingChromsTables(record, nullptr, twoZeroRef, twoSamples);
         },
         .make = [] { return mkCSDUsingChromsTables(nullptr, 0, twoZeroRef, twoSamples); },
         .result = CSD_DEFAULTED, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = kDefaultWhite, .black = Triple{0.09505, 0.0, 0.1089}, .matrix = kDefaultMatrix,
         .tolerance = 1e-16, .lmnSizes = Sizes3{2, 0, -1}, .samples = {0.1, 1.0}, .bytes = 248},
        {.name = "table form, black point from the first samples",
         .build = [](HGLOBAL *record) {
             // Half of the green primary and nothing of the others, so a builder that mixed up
             // channels or rows of the matrix would give another black point.
             return buildCSDUsingChromsTables(record, &kSrgbChromaticities, ones, halfGreen);
         },
         .result = CSD_OK, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = kSrgbWhite6, .black = kSrgbGreenHalf, .matrix = kSrgbMatrix6,
         .tolerance = kSixDecimals, .lmnSizes = Sizes3{1, 1, 1}, .samples = {0.0, 0.5, 0.0},
         .bytes = 256},
        {.name = "core builder, given matrix",
         .build = [](HGLOBAL *record) {
             // The white is not passed in but summed from the matrix, hence a tolerance of 1e-15
             // for the rounding of the sums.
             return buildCSDFromMatrix(record, someLMN.data(), nullptr, nullptr);
         },
         .result = CSD_OK, .kind = CSD_KIND_ONESTAGE, .space = CSD_SPACE_RGB,
         .white = someLMNWhite, .black = kZero, .matrix = someLMN, .tolerance = 1e-15,
         .lmnSizes = Sizes3{0, 0, 0}, .bytes = 232},
    };
}

class Builders : public BlockCheckedTest {};

TEST_F(Builders, BuildEveryFormWithItsDefaults) { huereg_test::expectForms(formCases()); }

// A null second function means that the row checks the result code alone. Rows about the record
// place ignore their parameter and pass null themselves.
std::vector<FailureCase> failureCases() {
    // Channel 1 has no channel before it, so its -1 refers to itself.
    static const int32_t sizesRefusedFirst[3] = {-1, 0, 0};
    // Channel 3 refers to channel 1, which has no table to share.
    static const int32_t sizesRefusedLast[3] = {0, 0, -1};
    // Channel 3 refers to channel 2, which is itself a reference. Chains are refused; sharing one
    // table among three channels is written (2, -1, -1).
    static const int32_t sizesChained[3] = {2, -1, -2};
    static const int32_t threeSamples[3] = {3, 0, 0};
    static const double samples[3] = {0.0, 0.5, 1.0};
    // An error of one millionth in the white's Y must already be too much.
    static const Matrix offWhite = luminanceMatrix(1.000001);
    // A red whose y is so small (subnormal) that its X = x / y * Y overflows to infinity,
    // while the luminances still add up to 1.
    static const CSDChromaticities overflowingRed = {0.64, 1e-310, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    // The luminances 0, 1 and 0 add up to 1, so the check of the white's Y has nothing to object
    // to and the infinite X has to be found by itself.
    static const Matrix infiniteX = {std::numeric_limits<double>::infinity(), 0, 0, 0, 1, 0, 0, 0, 1.089};
    // The rows also fix the order of the checks: collinear primaries with a null record place give
    // CSD_ERR_VALUE, while good primaries with a null place give CSD_ERR_HANDLE.
    return {
        {"a primary whose X overflows",
         [](HGLOBAL *record) { return buildCSDUsingChromsExps(record, &overflowingRed, nullptr); },
         [] { return mkCSDUsingChromsExps(&overflowingRed, 0, nullptr); }, CSD_ERR_VALUE},
        {"core builder, an infinite X",
         [](HGLOBAL *record) { return buildCSDFromMatrix(record, infiniteX.data(), nullptr, nullptr); },
         nullptr, CSD_ERR_VALUE},
        {"collinear primaries, exponents",
         [](HGLOBAL *record) { return buildCSDUsingChromsExps(record, &kCollinear, nullptr); },
         [] { return mkCSDUsingChromsExps(&kCollinear, 0, nullptr); }, CSD_ERR_VALUE},
        {"collinear primaries, tables",
         [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, &kCollinear, nullptr, nullptr); },
         [] { return mkCSDUsingChromsTables(&kCollinear, 0, nullptr, nullptr); }, CSD_ERR_VALUE},
        {"collinear primaries come before a null record place",
         [](HGLOBAL *) { return buildCSDUsingChromsExps(nullptr, &kCollinear, nullptr); }, nullptr,
         CSD_ERR_VALUE},
        {"nearly collinear primaries: the white is off",
         [](HGLOBAL *record) { return buildCSDUsingChromsExps(record, &kNearlyCollinear, nullptr); },
         [] { return mkCSDUsingChromsExps(&kNearlyCollinear, 0, nullptr); }, CSD_ERR_VALUE},
        {"sizes (-1, 0, 0)",
         [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, nullptr, sizesRefusedFirst, samples); },
         [] { return mkCSDUsingChromsTables(nullptr, 0, sizesRefusedFirst, samples); }, CSD_ERR_VALUE},
        {"sizes (0, 0, -1)",
         [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, nullptr, sizesRefusedLast, samples); },
         nullptr, CSD_ERR_VALUE},
        {"sizes (2, -1, -2)",
         [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, nullptr, sizesChained, samples); },
         nullptr, CSD_ERR_VALUE},
        {"sizes (3, 0, 0) without samples",
         [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, nullptr, threeSamples, nullptr); },
         nullptr, CSD_ERR_VALUE},
        {"core builder, white Y 1.000001",
         [](HGLOBAL *record) { return buildCSDFromMatrix(record, offWhite.data(), nullptr, nullptr); },
         nullptr, CSD_ERR_VALUE},
        {"core builder, null record place",
         [](HGLOBAL *) { return buildCSDFromMatrix(nullptr, nullptr, nullptr, nullptr); }, nullptr,
         CSD_ERR_HANDLE},
        {"exponents, null record place",
         [](HGLOBAL *) { return buildCSDUsingChromsExps(nullptr, &kSrgbChromaticities, nullptr); },
         nullptr, CSD_ERR_HANDLE},
        {"tables, null record place",
         [](HGLOBAL *) { return buildCSDUsingChromsTables(nullptr, nullptr, nullptr, nullptr); }, nullptr,
         CSD_ERR_HANDLE},
    };
}

TEST_F(Builders, RefuseWhatGivesNoRecordAndLeaveNothingBehind) {
    huereg_test::expectFailures(failureCases());
}

// A good build comes first on purpose. If a builder kept its matrix or handle between calls, the
// refused calls that follow could hand it out in place of null.
TEST_F(Builders, KeepNothingFromAnEarlierCall) {
    HGLOBAL good = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, kExponents22);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(mkCSDUsingChromsExps(&kCollinear, 0, kExponents22), nullptr);
    EXPECT_EQ(mkCSDUsingChromsExps(&kNearlyCollinear, 0, kExponents22), nullptr);
    // Freed last, so that the first record is still alive while the two refusals run.
    GlobalFree(good);
}

// The lambda fits the core builder to the two arguments the shared check supplies; null sizes and
// samples keep tables out of the question.
TEST_F(Builders, TakeAWhiteFromAMatrixOnlyWithinTheTolerance) {
    huereg_test::expectWhiteFromMatrixWithinTolerance([](HGLOBAL *record, const double *matrix) {
        return buildCSDFromMatrix(record, matrix, nullptr, nullptr);
    });
}

#ifndef _WIN32
TEST_F(Builders, GiveAllocWhenNoBlockIsToBeHad) {
    // The table of forms shows both of these inputs to be accepted, so the allocation is the one
    // thing left that can fail.
    const BuildFunction builds[] = {
        [](HGLOBAL *record) { return buildCSDUsingChromsExps(record, &kSrgbChromaticities, nullptr); },
        [](HGLOBAL *record) { return buildCSDUsingChromsTables(record, nullptr, nullptr, nullptr); },
    };
    huereg_test::expectAllocWhenNoBlockIsToBeHad(builds);
}
#endif

// Sizes whose samples no block could hold are refused like a failed allocation, before any
// copy; on a 32-bit build the block size would otherwise wrap round to a small block.
TEST_F(Builders, GiveAllocForMoreSamplesThanABlockHolds) {
#ifdef _WIN64
    // GTEST_SKIP returns from the test, so nothing below it runs on such a build.
    GTEST_SKIP() << "a 64-bit Windows process may be given a block of 2^31 samples: whether it is "
                    "depends on the machine's memory, not on the library";
#endif
    // INT32_MAX samples of 8 bytes and the 232 bytes of the record come to 17179869408 bytes. Cut
    // to 32 bits that is 224, less than a record without samples.
    const int32_t lmnHuge[3] = {INT32_MAX, 0, 0};
    // There is one sample behind the pointer, so a builder that began to copy before refusing the
    // size would read past it.
    const double sample = 0.0;
    // Starts as null so that a handle stored in spite of the failure would show.
    HGLOBAL record = nullptr;
    EXPECT_EQ(buildCSDUsingChromsTables(&record, nullptr, lmnHuge, &sample), CSD_ERR_ALLOC);
    EXPECT_EQ(record, nullptr);
}

}  // namespace
