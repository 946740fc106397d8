// Matrices from primaries, the record builders, and the extraction of chromaticities and
// gammas, with the gamma fit's trials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "colorimetry/chroma_matrix.h"
#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "colorimetry/gamma_fit.h"
#include "colorimetry/named_builders.h"
#include "model/csd_record.h"
#include "support/colorimetry_expected.h"
#include "support/test_support.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::bitsOf;
using huereg_test::kSrgbChromaticities;
using huereg_test::lockCount;
using huereg_test::makeRecordBlock;
using huereg_test::powerTable;
using huereg_test::readRecord;
using huereg_test::readSamples;
using huereg_test::sentinelRecord;

using Triple = std::array<double, 3>;
using Matrix = std::array<double, 9>;
using Sizes3 = std::array<int32_t, 3>;

// Used both as bad input and as filler in places that must not be read, since a NaN that is used
// spoils the result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands in every output place before a call, to show what the call wrote.
constexpr double kUntouched = -12345.0;

// The green and blue pairs of sRGB exchanged, so that the columns of its matrix must change places
// too.
constexpr CSDChromaticities kSwappedGreenBlue = {0.64, 0.33, 0.15, 0.06, 0.30, 0.60, 0.3127, 0.3290};
// The third point is the midpoint of the first two, and all the values are exact in binary, so the
// triangle's area comes out as exactly zero: 0.0625 + 0.03125 - 0.09375.
constexpr CSDChromaticities kCollinear = {0.5, 0.25, 0.25, 0.5, 0.375, 0.375, 0.3127, 0.3290};
// Points on the line x = y whose decimals are not exact in binary. Rounding leaves an area that is
// not quite zero, so mkMatrixUsingChroms accepts them while the builders refuse the white that
// results.
constexpr CSDChromaticities kNearlyCollinear = {0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.3127, 0.3290};

// The sRGB example matrix and its white, to six decimals.
constexpr Matrix kSrgbMatrix6 = {0.412391, 0.212639, 0.019331, 0.357584, 0.715169,
                                 0.119195, 0.180481, 0.072192, 0.950532};
// The sums of the matrix's X, Y and Z rows, for example 0.412391 + 0.357584 + 0.180481 = 0.950456.
constexpr Triple kSrgbWhite6 = {0.950456, 1.0, 1.089058};
// Half a unit of the sixth decimal, the furthest a value can lie from its own rounding to six
// decimals.
constexpr double kSixDecimals = 5e-7;

// The white expected in records built without chromaticities, a white or a matrix.
constexpr Triple kDefaultWhite = {0.9505, 1.0, 1.089};
// The default white on the diagonal, so that channels (1, 1, 1) map to exactly that white.
constexpr Matrix kDefaultMatrix = {0.9505, 0, 0, 0, 1.0, 0, 0, 0, 1.089};
constexpr Triple kZero = {0.0, 0.0, 0.0};

// Compares as many values as the expected array holds, so a pointer to a longer array is checked
// on its beginning alone. A tolerance of 0 means equality, not a very small margin.
template <std::size_t N>
void expectValues(const double *actual, const std::array<double, N> &expected, double tolerance,
                  const std::string &what) {
    for (std::size_t i = 0; i < N; ++i) {
        if (tolerance == 0.0) {
            EXPECT_EQ(actual[i], expected[i]) << what << "[" << i << "]";
        } else {
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
        }
    }
}

// Fills the matrix with kUntouched before the call and returns it even after a failure, so that
// callers can see how far the function got.
Matrix matrixOf(const CSDChromaticities &chromaticities, int32_t expectedResult = CSD_OK) {
    Matrix m;
    m.fill(kUntouched);
    EXPECT_EQ(mkMatrixUsingChroms(&chromaticities, m.data()), expectedResult);
    return m;
}

// ---- Primaries to matrix -----------------------------------------------------------------

TEST(MkMatrixUsingChroms, GivesTheSrgbMatrixWithItsWhiteAtLuminanceOne) {
    const Matrix m = matrixOf(kSrgbChromaticities);
    expectValues(m.data(), kSrgbMatrix6, kSixDecimals, "m");
    // The Y elements of the three columns add up to 1 within rounding.
    EXPECT_NEAR(m[1] + m[4] + m[7], 1.0, 1e-15);
    double white[3];
    getMatrixWhite(m.data(), white);
    expectValues(white, kSrgbWhite6, kSixDecimals, "white");
    // Exact, because getMatrixWhite puts 1 there itself; the test ReadsNoYElement shows that it
    // leaves the Y elements alone.
    EXPECT_EQ(white[1], 1.0);
}

TEST(MkMatrixUsingChroms, KeepsEachColumnUnderItsOwnPrimaryWhateverTheirOrder) {
    const Matrix listed = matrixOf(kSrgbChromaticities);
    const Matrix swapped = matrixOf(kSwappedGreenBlue);
    for (int i = 0; i < 3; ++i) {
        // Red keeps its place while green and blue trade theirs. The margin allows for sums
        // rounded in another order.
        EXPECT_NEAR(swapped[i], listed[i], 1e-15) << "red " << i;
        EXPECT_NEAR(swapped[3 + i], listed[6 + i], 1e-15) << "blue " << i;
        EXPECT_NEAR(swapped[6 + i], listed[3 + i], 1e-15) << "green " << i;
    }
}

TEST(MkMatrixUsingChroms, RefusesChromaticitiesThatGiveNoMatrix) {
    struct Case {
        const char *what;
        CSDChromaticities chromaticities;
        // How many whole columns, counted from red, are filled in before the function gives up.
        int columnsWritten;
    };
    const Case cases[] = {
        {"collinear primaries", kCollinear, 0},
        {"white with y = 0", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.0}, 0},
        {"red with y = 0", {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 / 3, 1.0 / 3}, 0},
        {"green with y = 0", {0.64, 0.33, 0.30, 0.0, 0.15, 0.06, 0.3127, 0.3290}, 1},
        {"blue with y = 0", {0.64, 0.33, 0.30, 0.60, 0.15, 0.0, 0.3127, 0.3290}, 2},
        {"white y not a number", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, kNaN}, 0},
        {"primary x not a number", {kNaN, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}, 0},
    };
    for (const Case &c : cases) {
        const Matrix m = matrixOf(c.chromaticities, CSD_ERR_VALUE);
        for (int i = 0; i < 9; ++i) {
            // With columnsWritten at 1, elements 0 to 2 must have changed and 3 to 8 must still
            // hold the filler.
            if (i < 3 * c.columnsWritten) {
                EXPECT_NE(m[i], kUntouched) << c.what << ": element " << i << " not written";
            } else {
                EXPECT_EQ(m[i], kUntouched) << c.what << ": element " << i << " written";
            }
        }
    }
    // The red column that comes before a green primary with y = 0.
    const Matrix m = matrixOf({0.64, 0.33, 0.30, 0.0, 0.15, 0.06, 0.3127, 0.3290}, CSD_ERR_VALUE);
    // The red column is complete and correct although the call failed: its Y is 0.719089, and X is
    // that times 0.64 / 0.33. The three-element expected array keeps the comparison off the filler
    // behind it.
    expectValues(m.data(), std::array<double, 3>{1.394597, 0.719089, 0.065372}, kSixDecimals, "red");
}

TEST(MkPrimaryColumn, RefusesAPrimaryWhoseYIsZeroOrNotANumber) {
    // Both zeros and NaN are tried, since NaN passes a simple comparison with zero.
    for (double y : {0.0, -0.0, kNaN}) {
        double X = kUntouched, Y = kUntouched, Z = kUntouched;
        EXPECT_EQ(mkPrimaryColumn(1.0, -0.07, 0.64, y, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290, &X,
                                  &Y, &Z),
                  CSD_ERR_VALUE);
        EXPECT_EQ(X, kUntouched);
        EXPECT_EQ(Y, kUntouched);
        EXPECT_EQ(Z, kUntouched);
    }
}

TEST(MkMatrixUsingChroms, AcceptsNearlyCollinearPrimariesWithHugeColumns) {
    // matrixOf expects CSD_OK by default, so this line also checks that the near-degenerate
    // primaries are accepted.
    const Matrix m = matrixOf(kNearlyCollinear);
    double largest = 0.0;
    for (double v : m) largest = std::max(largest, std::fabs(v));
    EXPECT_GT(largest, 1e6);
}

TEST(ApplyMatrixLMN, GivesTheRowSumsOfOnesAndZeroForZero) {
    const Matrix m = matrixOf(kSrgbChromaticities);
    double out[3];
    const double ones[3] = {1.0, 1.0, 1.0};
    applyMatrixLMN(ones, m.data(), out);
    // The terms are added as red plus blue, then green, and equality holds the function to that
    // order to the last bit.
    EXPECT_EQ(out[0], (m[0] + m[6]) + m[3]);
    EXPECT_EQ(out[1], (m[1] + m[7]) + m[4]);
    EXPECT_EQ(out[2], (m[2] + m[8]) + m[5]);
    applyMatrixLMN(kZero.data(), m.data(), out);
    expectValues(out, kZero, 0.0, "zero");

    // The output may be the input: the green primary's column at half strength.
    double channels[3] = {0.0, 0.5, 0.0};
    // Works in place, so the function has to read all three channels before it writes any. Half of
    // green gives half of elements 3 to 5.
    applyMatrixLMN(channels, m.data(), channels);
    expectValues(channels, Triple{m[3] * 0.5, m[4] * 0.5, m[5] * 0.5}, 0.0, "in place");
}

TEST(GetMatrixWhite, ReadsNoYElement) {
    double white[3] = {kUntouched, kUntouched, kUntouched};
    const Matrix zero{};
    getMatrixWhite(zero.data(), white);
    expectValues(white, Triple{0.0, 1.0, 0.0}, 0.0, "zero matrix");
    // Any use of a Y element would turn a result into NaN; the columns' X values add up to 9 and
    // their Z values to 12.
    const Matrix noY = {1, kNaN, 2, 3, kNaN, 4, 5, kNaN, 6};
    getMatrixWhite(noY.data(), white);
    expectValues(white, Triple{9.0, 1.0, 12.0}, 0.0, "Y not read");
}

// ---- Construction ------------------------------------------------------------------------

// One form of the builders: how it is called, and every field it sets.
struct FormCase {
    std::string name;
    // Calls the builder that writes its handle to a slot and returns a result code.
    std::function<int32_t(HGLOBAL *)> build;
    std::function<HGLOBAL()> make;  // the handle-returning form of the same call, if any
    // CSD_DEFAULTED when the builder had to supply something itself, CSD_OK otherwise. Leaving out
    // the tables does not count as a default, nor does a white taken from a given matrix.
    int32_t result;
    int32_t kind, space;
    Triple white, black;
    Matrix matrix;
    double tolerance;  // for white, black and matrix; 0: exact
    // The optional members are left empty where a form has no such field to check, and expectForm
    // then skips them.
    std::optional<Triple> exponents;
    std::optional<Matrix> matrixABC;
    std::optional<Sizes3> lmnSizes, abcSizes;
    std::vector<double> samples;
    // The exact block size: 232 bytes for the record and 8 for each sample, so two samples give
    // 248 and four give 264.
    std::size_t bytes;
};

// Returns void because ASSERT_NE needs it. A failed assertion leaves this function but not the
// calling test, so callers still have to check the handle for null.
void expectForm(HGLOBAL block, const FormCase &c) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(block, nullptr);
    // A builder must undo each lock it takes while filling in the block, or the caller would
    // receive it locked.
    EXPECT_EQ(lockCount(block), 0u);
    EXPECT_EQ(GlobalSize(block), c.bytes);
    const CSDRecord r = readRecord(block);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.space, c.space);
    expectValues(r.whitePoint, c.white, c.tolerance, "white");
    // Where the expected luminance is exactly 1 the record must hold exactly 1, even if the case
    // allows a tolerance for the other components.
    if (c.white[1] == 1.0) {
        EXPECT_EQ(r.whitePoint[1], 1.0);
    }
    expectValues(r.blackPoint, c.black, c.tolerance, "black");
    expectValues(r.matrixLMN, c.matrix, c.tolerance, "matrixLMN");
    if (c.exponents) expectValues(r.exponents, *c.exponents, 0.0, "exponents");
    if (c.matrixABC) expectValues(r.matrixABC, *c.matrixABC, 0.0, "matrixABC");
    if (c.lmnSizes) {
        EXPECT_EQ(std::to_array(r.lmnTableSizes), *c.lmnSizes);
    }
    if (c.abcSizes) {
        EXPECT_EQ(std::to_array(r.abcTableSizes), *c.abcSizes);
    }
    // Samples are compared for equality, as they are copied into the block and not computed.
    if (!c.samples.empty()) {
        EXPECT_EQ(readSamples(block, static_cast<int>(c.samples.size())), c.samples);
    }
}

// Half of the sRGB green column, the black point expected when the first samples of the tables are
// 0, 0.5 and 0.
const Triple kSrgbGreenHalf = {0.178792, 0.357584, 0.059597};
const double kExponents22[3] = {2.2, 2.2, 2.2};

// The cases outlive this function, so the lambdas may use only static arrays or copies. The static
// locals need no capture; white and black are captured by value, which copies the whole arrays.
// Capturing by reference would leave the lambdas with dangling references.
std::vector<FormCase> formCases() {
    // A luminance of 0.5 shows that a white given by the caller is stored as it is, neither scaled
    // to 1 nor refused.
    const double white[3] = {0.9642, 0.5, 0.8249};
    const double black[3] = {0.01, 0.02, 0.03};
    // Its columns add up to (0.95, 1.0, 0.85), a white of luminance 1, so the builders can take
    // their white from it.
    static const Matrix someLMN = {0.4, 0.2, 0.0, 0.4, 0.7, 0.1, 0.15, 0.1, 0.75};
    static const Matrix someABC = {2, 0, 0, 0, 3, 0, 0, 0, 4};
    // Channel 1 has two samples, channel 2 has no table, and channel 3 uses the table of channel
    // 1. The first samples are then 0.1, 0 and 0.1, which the default matrix turns into the black
    // point (0.09505, 0, 0.1089).
    static const int32_t twoZeroRef[3] = {2, 0, -1};
    static const double twoSamples[2] = {0.1, 1.0};
    // One sample for each channel, so each sample is also the first of its table and goes into the
    // black point.
    static const int32_t ones[3] = {1, 1, 1};
    static const double halfGreen[3] = {0.0, 0.5, 0.0};
    // The first entry alone selects the exponent form; 99 and -99 would make no sense as sizes and
    // must be ignored.
    static const int32_t marker[3] = {CSD_EXPONENT_FORM, 99, -99};
    // Six sizes: three for the LMN tables and then three for the ABC tables. Here just the last
    // ABC channel has samples, four of them.
    static const int32_t abcOnly[6] = {0, 0, 0, 0, 0, 4};
    // A reference from the first channel, which has none before it. buildCSDUsingChromsTables
    // refuses these sizes, whereas buildCSDBySpaceName stores them.
    static const int32_t brokenFirst[6] = {-1, 0, 0, 0, 0, 0};
    // The negative entries refer to tables and bring no samples of their own, so the block holds 2
    // + 1 = 3 samples and takes 232 + 24 = 256 bytes.
    static const int32_t lmnAndAbc[6] = {2, -1, 0, 1, -4, 0};
    static const double fourSamples[4] = {0.0, 0.25, 0.5, 1.0};
    static const double threeSamples[3] = {0.5, 0.75, 0.125};
    const Matrix srgb = kSrgbMatrix6;
    const Triple srgbWhite = kSrgbWhite6;
    // The matrix expected when a white is given without a matrix: that white on the diagonal.
    const Matrix whiteDiagonal = {0.9642, 0, 0, 0, 0.5, 0, 0, 0, 0.8249};
    // The matrixABC expected in a TwoStage record when the caller gives ABC tables but no matrix
    // for them.
    const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Triple someLMNWhite = {0.95, 1.0, 0.85};

    return {
        {"exponent form, nothing given",
         [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, nullptr, nullptr); },
         [] { return mkCSDUsingChromsExps(nullptr, 0, nullptr); }, CSD_DEFAULTED, CSD_KIND_CRYPTIC,
         CSD_SPACE_RGBEXP, kDefaultWhite, kZero, kDefaultMatrix, 0.0, Triple{2.4, 2.4, 2.4},
         std::nullopt, std::nullopt, std::nullopt, {}, 232},
        {"exponent form from sRGB primaries",
         [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, &kSrgbChromaticities, kExponents22); },
         [] { return mkCSDUsingChromsExps(&kSrgbChromaticities, 12345, kExponents22); }, CSD_OK,
         CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP, srgbWhite, kZero, srgb, kSixDecimals,
         Triple{2.2, 2.2, 2.2}, std::nullopt, std::nullopt, std::nullopt, {}, 232},
        {"exponent form from primaries without exponents",
         [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, &kSrgbChromaticities, nullptr); },
         nullptr, CSD_DEFAULTED, CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP, srgbWhite, kZero, srgb,
         kSixDecimals, Triple{2.4, 2.4, 2.4}, std::nullopt, std::nullopt, std::nullopt, {}, 232},
        {"exponent form through the table builder's marker",
         [](HGLOBAL *slot) {
             // With the marker in the sizes, the last argument is read as three exponents and not
             // as samples, and the record equals the one from buildCSDUsingChromsExps.
             return buildCSDUsingChromsTables(slot, &kSrgbChromaticities, marker, kExponents22);
         },
         [] { return mkCSDUsingChromsTables(&kSrgbChromaticities, 0, marker, kExponents22); }, CSD_OK,
         CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP, srgbWhite, kZero, srgb, kSixDecimals,
         Triple{2.2, 2.2, 2.2}, std::nullopt, std::nullopt, std::nullopt, {}, 232},
        {"table form without sizes",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, &kSrgbChromaticities, nullptr, nullptr); },
         [] { return mkCSDUsingChromsTables(&kSrgbChromaticities, 0, nullptr, nullptr); }, CSD_OK,
         CSD_KIND_ONESTAGE, CSD_SPACE_RGB, srgbWhite, kZero, srgb, kSixDecimals, std::nullopt,
         std::nullopt, Sizes3{0, 0, 0}, std::nullopt, {}, 232},
        {"table form without chromaticities or sizes",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, nullptr, nullptr); },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, std::nullopt, {}, 232},
        {"table form, a shared table, default matrix",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, twoZeroRef, twoSamples); },
         [] { return mkCSDUsingChromsTables(nullptr, 0, twoZeroRef, twoSamples); }, CSD_DEFAULTED,
         CSD_KIND_ONESTAGE, CSD_SPACE_RGB, kDefaultWhite, Triple{0.09505, 0.0, 0.1089},
         kDefaultMatrix, 1e-16, std::nullopt, std::nullopt, Sizes3{2, 0, -1}, std::nullopt,
         {0.1, 1.0}, 248},
        {"table form, black point from the first samples",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, &kSrgbChromaticities, ones, halfGreen); },
         nullptr, CSD_OK, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, srgbWhite, kSrgbGreenHalf, srgb,
         kSixDecimals, std::nullopt, std::nullopt, Sizes3{1, 1, 1}, std::nullopt,
         {0.0, 0.5, 0.0}, 256},
        {"core builder, given matrix",
         [](HGLOBAL *slot) { return buildCSDFromMatrix(slot, someLMN.data(), nullptr, nullptr); },
         nullptr, CSD_OK, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, someLMNWhite, kZero, someLMN, 1e-15,
         std::nullopt, std::nullopt, Sizes3{0, 0, 0}, std::nullopt, {}, 232},
        {"by name, nothing but the name",
         [](HGLOBAL *slot) {
             // A name alone is enough: white, black and matrix are all defaulted, and the result
             // code says so.
             return buildCSDBySpaceName(slot, "CIELAB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         [] { return mkCSDBySpaceName("CIELAB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_CIELAB, kDefaultWhite, kZero, kDefaultMatrix,
         0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, a text that is no name",
         [](HGLOBAL *slot) {
             // Names are matched with their case. A name that is not recognised still gives a
             // record, with its space unknown, and not an error.
             return buildCSDBySpaceName(slot, "cielab", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_UNKNOWN, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, no name",
         [](HGLOBAL *slot) {
             // A null name is treated like an unrecognised one.
             return buildCSDBySpaceName(slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_UNKNOWN, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, a kind's name",
         [](HGLOBAL *slot) {
             // The names of kinds are recognised as well, so the space field ends up holding a
             // kind's number.
             return buildCSDBySpaceName(slot, "OneStage", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_KIND_ONESTAGE, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, a white with Y 0.5 and no matrices",
         [white](HGLOBAL *slot) {
             // The matrix is built from the given white. The black point still has to be
             // defaulted, hence CSD_DEFAULTED.
             return buildCSDBySpaceName(slot, "RGB", white, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, Triple{0.9642, 0.5, 0.8249}, kZero,
         whiteDiagonal, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, everything of a OneStage record given",
         [white, black](HGLOBAL *slot) {
             // The white (0.9642, 0.5, 0.8249) and the matrix, whose columns add up to (0.95, 1.0,
             // 0.85), disagree. Both are stored as given: the sum is not checked when the caller
             // supplies the white.
             return buildCSDBySpaceName(slot, "RGB", white, black, someLMN.data(), nullptr, nullptr, nullptr);
         },
         nullptr, CSD_OK, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, Triple{0.9642, 0.5, 0.8249},
         Triple{0.01, 0.02, 0.03}, someLMN, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0},
         Sizes3{0, 0, 0}, {}, 232},
        {"by name, white from matrixLMN",
         [black](HGLOBAL *slot) {
             // Without a white the columns of the matrix are added up to get one. This counts as
             // derived and not defaulted, so the result is CSD_OK.
             return buildCSDBySpaceName(slot, "RGB", nullptr, black, someLMN.data(), nullptr, nullptr, nullptr);
         },
         nullptr, CSD_OK, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, someLMNWhite, Triple{0.01, 0.02, 0.03},
         someLMN, 1e-15, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"by name, an ABC table makes it TwoStage",
         [](HGLOBAL *slot) {
             // A size in the second group of three is enough to make the kind TwoStage, and the
             // missing matrixABC becomes the identity.
             return buildCSDBySpaceName(slot, "CIEXYZ", nullptr, nullptr, nullptr, nullptr, abcOnly, fourSamples);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_TWOSTAGE, CSD_SPACE_CIEXYZ, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, identity, Sizes3{0, 0, 0}, Sizes3{0, 0, 4},
         {0.0, 0.25, 0.5, 1.0}, 264},
        {"by name, a given matrixABC makes it TwoStage without tables",
         [white, black](HGLOBAL *slot) {
             // The second matrix alone decides the kind; no ABC table is needed for TwoStage.
             return buildCSDBySpaceName(slot, "RGB", white, black, someLMN.data(), someABC.data(), nullptr,
                                        nullptr);
         },
         nullptr, CSD_OK, CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, Triple{0.9642, 0.5, 0.8249},
         Triple{0.01, 0.02, 0.03}, someLMN, 0.0, std::nullopt, someABC, Sizes3{0, 0, 0},
         Sizes3{0, 0, 0}, {}, 232},
        {"by name, tables of both stages",
         [](HGLOBAL *slot) {
             // The black point stays zero although the first LMN sample is 0.5. This builder does
             // not derive it from the samples as buildCSDUsingChromsTables does.
             return buildCSDBySpaceName(slot, "RGB", nullptr, nullptr, nullptr, nullptr, lmnAndAbc, threeSamples);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_TWOSTAGE, CSD_SPACE_RGB, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, identity, Sizes3{2, -1, 0}, Sizes3{1, -4, 0},
         {0.5, 0.75, 0.125}, 256},
        {"by name, sizes stored unchecked",
         [](HGLOBAL *slot) {
             // The sizes go into the record as they are. None of them is positive, so no samples
             // are needed and the null pointer does no harm.
             return buildCSDBySpaceName(slot, "RGB", nullptr, nullptr, nullptr, nullptr, brokenFirst, nullptr);
         },
         nullptr, CSD_DEFAULTED, CSD_KIND_ONESTAGE, CSD_SPACE_RGB, kDefaultWhite, kZero,
         kDefaultMatrix, 0.0, std::nullopt, std::nullopt, Sizes3{-1, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"Cryptic CIEXYZ, no points",
         [](HGLOBAL *slot) { return buildCrypticCIEXYZ(slot, nullptr, nullptr); }, nullptr,
         CSD_DEFAULTED, CSD_KIND_CRYPTIC, CSD_SPACE_CIEXYZ, kDefaultWhite, kZero, kDefaultMatrix,
         0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0}, Sizes3{0, 0, 0}, {}, 232},
        {"Cryptic CIELAB, both points",
         [white, black](HGLOBAL *slot) { return buildCrypticCIELAB(slot, white, black); }, nullptr,
         CSD_DEFAULTED, CSD_KIND_CRYPTIC, CSD_SPACE_CIELAB, Triple{0.9642, 0.5, 0.8249},
         Triple{0.01, 0.02, 0.03}, whiteDiagonal, 0.0, std::nullopt, std::nullopt, Sizes3{0, 0, 0},
         Sizes3{0, 0, 0}, {}, 232},
    };
}

// Its tests free each block they obtain, as the fixture looks for blocks left behind.
class Builders : public BlockCheckedTest {};

TEST_F(Builders, BuildEveryFormWithItsDefaults) {
    for (const FormCase &c : formCases()) {
        HGLOBAL block = nullptr;
        EXPECT_EQ(c.build(&block), c.result) << c.name;
        expectForm(block, c);
        // expectForm may have stopped at a null handle and returned here, so the handle is tested
        // before it is freed.
        if (block != nullptr) {
            EXPECT_EQ(freeCSD(block), nullptr) << c.name;
        }
        // An empty std::function, from the nullptr in the table, means that the case has no
        // handle-returning form to try.
        if (c.make) {
            HGLOBAL made = c.make();
            expectForm(made, c);
            if (made != nullptr) GlobalFree(made);
        }
    }
}

// A failing builder leaves the slot as it was and no block behind (the fixture checks).
struct FailureCase {
    std::string name;
    // Must return the error and leave its slot alone. The null-slot cases ignore the slot they are
    // passed and give the builder nullptr.
    std::function<int32_t(HGLOBAL *)> build;
    // Can report a failure only by a null handle, so the reason is checked through build.
    std::function<HGLOBAL()> make;
    int32_t result;
};

// The default matrix with another Y on its diagonal. Its white therefore has luminance y, and X
// and Z are those of the default white.
Matrix luminanceMatrix(double y) { return {0.9505, 0, 0, 0, y, 0, 0, 0, 1.089}; }

std::vector<FailureCase> failureCases() {
    // Channel 1 has no earlier channel whose table it could use.
    static const int32_t sizesRefusedFirst[3] = {-1, 0, 0};
    // Channel 3 refers to channel 1, which has no table.
    static const int32_t sizesRefusedLast[3] = {0, 0, -1};
    // Channel 3 refers to channel 2, which itself only refers to channel 1. A reference must lead
    // straight to a channel with its own samples.
    static const int32_t sizesChained[3] = {2, -1, -2};
    // These are sizes, not samples: one table of three samples, passed below with a null sample
    // pointer.
    static const int32_t threeSamples[3] = {3, 0, 0};
    static const int32_t abcOnly[6] = {0, 0, 0, 0, 0, 4};
    static const double samples[3] = {0.0, 0.5, 1.0};
    // Off by 1e-6, about a thousand times more than the builders tolerate.
    static const Matrix offWhite = luminanceMatrix(1.000001);
    static const Matrix nanWhite = luminanceMatrix(kNaN);
    // The order of the checks is part of what these cases fix: collinear primaries with a null
    // slot give CSD_ERR_VALUE, so the matrix is worked out before the slot is looked at. With
    // usable arguments the null slot gives CSD_ERR_HANDLE.
    std::vector<FailureCase> cases = {
        {"collinear primaries, exponents",
         [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, &kCollinear, nullptr); },
         [] { return mkCSDUsingChromsExps(&kCollinear, 0, nullptr); }, CSD_ERR_VALUE},
        {"collinear primaries, tables",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, &kCollinear, nullptr, nullptr); },
         [] { return mkCSDUsingChromsTables(&kCollinear, 0, nullptr, nullptr); }, CSD_ERR_VALUE},
        {"collinear primaries come before a null slot",
         [](HGLOBAL *) { return buildCSDUsingChromsExps(nullptr, &kCollinear, nullptr); }, nullptr,
         CSD_ERR_VALUE},
        {"nearly collinear primaries: the white is off",
         [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, &kNearlyCollinear, nullptr); },
         [] { return mkCSDUsingChromsExps(&kNearlyCollinear, 0, nullptr); }, CSD_ERR_VALUE},
        {"sizes (-1, 0, 0)",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, sizesRefusedFirst, samples); },
         [] { return mkCSDUsingChromsTables(nullptr, 0, sizesRefusedFirst, samples); }, CSD_ERR_VALUE},
        {"sizes (0, 0, -1)",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, sizesRefusedLast, samples); },
         nullptr, CSD_ERR_VALUE},
        {"sizes (2, -1, -2)",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, sizesChained, samples); },
         nullptr, CSD_ERR_VALUE},
        {"sizes (3, 0, 0) without samples",
         [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, threeSamples, nullptr); },
         nullptr, CSD_ERR_VALUE},
        {"core builder, white Y 1.000001",
         [](HGLOBAL *slot) { return buildCSDFromMatrix(slot, offWhite.data(), nullptr, nullptr); },
         nullptr, CSD_ERR_VALUE},
        {"by name, ABC table without samples",
         [](HGLOBAL *slot) {
             // Four samples are called for and none are supplied. Sizes may go unchecked in this
             // builder, but a positive size still needs a sample pointer.
             return buildCSDBySpaceName(slot, "RGB", nullptr, nullptr, nullptr, nullptr, abcOnly, nullptr);
         },
         [] { return mkCSDBySpaceName("RGB", nullptr, nullptr, nullptr, nullptr, abcOnly, nullptr); },
         CSD_ERR_VALUE},
        {"by name, white from a matrix whose Y is not a number",
         [](HGLOBAL *slot) {
             // The white must come from the matrix here, and its NaN luminance fails the tolerance
             // test.
             return buildCSDBySpaceName(slot, "RGB", nullptr, nullptr, nanWhite.data(), nullptr, nullptr, nullptr);
         },
         nullptr, CSD_ERR_VALUE},
        {"core builder, null slot",
         [](HGLOBAL *) { return buildCSDFromMatrix(nullptr, nullptr, nullptr, nullptr); }, nullptr,
         CSD_ERR_HANDLE},
        {"exponents, null slot",
         [](HGLOBAL *) { return buildCSDUsingChromsExps(nullptr, &kSrgbChromaticities, nullptr); },
         nullptr, CSD_ERR_HANDLE},
        {"tables, null slot",
         [](HGLOBAL *) { return buildCSDUsingChromsTables(nullptr, nullptr, nullptr, nullptr); }, nullptr,
         CSD_ERR_HANDLE},
        {"by name, null slot",
         [](HGLOBAL *) {
             // Just the name would do for a record, as the forms above show, so the null slot is
             // the sole cause of the error.
             return buildCSDBySpaceName(nullptr, "RGB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         nullptr, CSD_ERR_HANDLE},
        {"Cryptic CIEXYZ, null slot", [](HGLOBAL *) { return buildCrypticCIEXYZ(nullptr, nullptr, nullptr); },
         nullptr, CSD_ERR_HANDLE},
        {"Cryptic CIELAB, null slot", [](HGLOBAL *) { return buildCrypticCIELAB(nullptr, nullptr, nullptr); },
         nullptr, CSD_ERR_HANDLE},
    };
    return cases;
}

TEST_F(Builders, RefuseWhatGivesNoRecordAndLeaveNothingBehind) {
    // A value that is neither null nor a real handle. It tells a slot left alone from one set to
    // null, and it must not be passed to any memory function.
    HGLOBAL const unwritten = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(0x5A5A));
    for (const FailureCase &c : failureCases()) {
        // Set anew for each case, so that one builder's stray write cannot affect the next check.
        HGLOBAL slot = unwritten;
        EXPECT_EQ(c.build(&slot), c.result) << c.name;
        EXPECT_EQ(slot, unwritten) << c.name;
        if (c.make) {
            EXPECT_EQ(c.make(), nullptr) << c.name;
        }
    }
}

// A successful call comes first, so a handle remembered from it would show up as a non-null result
// of the failing ones.
TEST_F(Builders, KeepNothingFromAnEarlierCall) {
    HGLOBAL good = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, kExponents22);
    ASSERT_NE(good, nullptr);
    // Fails in the matrix computation, while the nearly collinear primaries on the next line get
    // past that and fail on their white.
    EXPECT_EQ(mkCSDUsingChromsExps(&kCollinear, 0, kExponents22), nullptr);
    EXPECT_EQ(mkCSDUsingChromsExps(&kNearlyCollinear, 0, kExponents22), nullptr);
    GlobalFree(good);
}

// The accepted band is 1e-9 on either side of 1: an offset of 0.9e-9 passes and 1.1e-9 does not.
// NaN and infinity are refused too.
TEST_F(Builders, TakeAWhiteFromAMatrixOnlyWithinTheTolerance) {
    struct Case {
        double luminance;
        bool accepted;
    };
    const Case cases[] = {
        {1.0 + 1e-10, true},  {1.0 - 1e-10, true},  {1.0 + 0.9e-9, true},
        {1.0 - 0.9e-9, true}, {1.000001, false},    {1.0 - 1.1e-9, false},
        {1.0 + 1.1e-9, false}, {kNaN, false},       {std::numeric_limits<double>::infinity(), false},
    };
    for (const Case &c : cases) {
        const Matrix m = luminanceMatrix(c.luminance);
        HGLOBAL core = nullptr, byName = nullptr;
        EXPECT_EQ(buildCSDFromMatrix(&core, m.data(), nullptr, nullptr),
                  c.accepted ? CSD_OK : CSD_ERR_VALUE)
            << c.luminance;
        // A zero black point is passed so that nothing is left to default; otherwise the accepted
        // cases would return CSD_DEFAULTED instead of CSD_OK.
        EXPECT_EQ(buildCSDBySpaceName(&byName, "RGB", nullptr, kZero.data(), m.data(), nullptr,
                                      nullptr, nullptr),
                  c.accepted ? CSD_OK : CSD_ERR_VALUE)
            << c.luminance;
        for (HGLOBAL block : {core, byName}) {
            // A handle must be present exactly when the luminance was accepted.
            EXPECT_EQ(block != nullptr, c.accepted) << c.luminance;
            if (block == nullptr) continue;
            const CSDRecord r = readRecord(block);
            expectValues(r.whitePoint, Triple{0.9505, 1.0, 1.089}, 0.0, "white");
            // The white's luminance is set to 1 to the last bit, even where the matrix gives 1 +
            // 1e-10. The two fields may thus differ slightly within one record.
            EXPECT_EQ(bitsOf(r.whitePoint[1]), bitsOf(1.0));
            EXPECT_EQ(r.matrixLMN[4], c.luminance) << "the matrix is kept as given";
            GlobalFree(block);
        }
    }
}

#ifndef _WIN32
TEST_F(Builders, GiveAllocWhenNoBlockIsToBeHad) {
    // Each of these calls succeeds when memory is available, as the form cases show, so the
    // injected failure is what they report.
    const std::function<int32_t(HGLOBAL *)> builds[] = {
        [](HGLOBAL *slot) { return buildCSDUsingChromsExps(slot, &kSrgbChromaticities, nullptr); },
        [](HGLOBAL *slot) { return buildCSDUsingChromsTables(slot, nullptr, nullptr, nullptr); },
        [](HGLOBAL *slot) {
            return buildCSDBySpaceName(slot, "RGB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        [](HGLOBAL *slot) { return buildCrypticCIEXYZ(slot, nullptr, nullptr); },
        [](HGLOBAL *slot) { return buildCrypticCIELAB(slot, nullptr, nullptr); },
    };
    for (const auto &build : builds) {
        // Faults are cleared before and after each builder, so that one set earlier cannot be met
        // here and none remains for later tests.
        hostResetFaults();
        hostFailCall(HOST_CALL_GLOBAL_ALLOC, 1, 0);
        HGLOBAL slot = nullptr;
        EXPECT_EQ(build(&slot), CSD_ERR_ALLOC);
        EXPECT_EQ(slot, nullptr);
        hostResetFaults();
    }
}
#endif

// Sizes whose samples no block could hold are refused like a failed allocation, before any
// copy; on a 32-bit build the block size would otherwise wrap round to a small block.
TEST_F(Builders, GiveAllocForMoreSamplesThanABlockHolds) {
#ifdef _WIN64
    GTEST_SKIP() << "a 64-bit Windows process may be given a block of 2^31 samples: whether it is "
                    "depends on the machine's memory, not on the library";
#endif
    // INT32_MAX samples need 17,179,869,176 bytes. Added to the 232 of the record and cut to 32
    // bits, that would be 224, less than the record itself.
    const int32_t lmnHuge[3] = {INT32_MAX, 0, 0};
    // Three full tables come to 6,442,450,941 samples, so even their count does not fit in 32
    // bits.
    const int32_t allHuge[6] = {INT32_MAX, 0, 0, INT32_MAX, INT32_MAX, 0};
    // A single sample stands behind the pointer; a builder that began copying before it refused
    // would read past it.
    const double sample = 0.0;
    HGLOBAL slot = nullptr;
    EXPECT_EQ(buildCSDUsingChromsTables(&slot, nullptr, lmnHuge, &sample), CSD_ERR_ALLOC);
    EXPECT_EQ(buildCSDBySpaceName(&slot, "RGB", nullptr, nullptr, nullptr, nullptr, allHuge, &sample),
              CSD_ERR_ALLOC);
    EXPECT_EQ(slot, nullptr);
}

// ---- Gamma fit ---------------------------------------------------------------------------

struct Fit {
    double gamma;
    // The exponents in the order in which they were tried.
    std::vector<double> trials;
};

// Runs the traced fit on a table, and the plain fit beside it to show that tracing does not change
// the answer.
Fit traceFit(const std::vector<double> &table) {
    std::vector<double> trials(kGammaFitEvaluations, kUntouched);
    // Starts at a count no fit can give, so a call that leaves it unwritten fails the next check.
    int32_t evaluations = -1;
    const double gamma = fitTableGammaTraced(table.data(), static_cast<int32_t>(table.size()),
                                             trials.data(), &evaluations);
    EXPECT_GE(evaluations, 1);
    EXPECT_LE(evaluations, kGammaFitEvaluations);
    // Cuts off the unused filler. The max keeps a negative count from becoming a huge size when it
    // is converted.
    trials.resize(static_cast<std::size_t>(std::max(evaluations, 0)));
    // Compared as bits, so that even a difference in the last place would show.
    EXPECT_EQ(bitsOf(fitTableGamma(table.data(), static_cast<int32_t>(table.size()))), bitsOf(gamma))
        << "the traced fit is the fit";
    return {gamma, trials};
}

// The search starts at 2.4 and halves its interval until the power at the middle sample comes
// close enough. For 2.2 it goes to 1.2, the middle of 0 and 2.4, then 1.8, 2.1 and 2.25. It passes
// 2.199609 by, which is 0.0004 off, and stops at 2.2001953125, 0.0002 off.
TEST(FitTableGamma, BisectsFromTwoPointFourOnTheMiddleSample) {
    struct Case {
        double power;
        std::vector<double> trials;  // to six decimals; the last one is exact
        double gamma;
    };
    // The fit gives the trial at which it stopped and not the exact power of the table: a 1.8
    // table gives 1.2 + 0.6, one bit below 1.8.
    const Case cases[] = {
        {2.2,
         {2.4, 1.2, 1.8, 2.1, 2.25, 2.175, 2.2125, 2.19375, 2.203125, 2.198438, 2.200781, 2.199609,
          2.2001953125},
         2.2001953125},
        {1.8, {2.4, 1.2, 1.2 + 0.6}, 1.7999999999999998},
        {2.4, {2.4}, 2.4},
    };
    for (const Case &c : cases) {
        const Fit fit = traceFit(powerTable(256, c.power));
        EXPECT_EQ(bitsOf(fit.gamma), bitsOf(c.gamma)) << c.power << ": " << fit.gamma;
        // An assertion and not an expectation, because the loop below indexes both lists.
        ASSERT_EQ(fit.trials.size(), c.trials.size()) << c.power;
        // Leaves out the last trial, which is compared by its bits after the loop. The extra 1e-12
        // is for ties such as 2.1984375, listed as 2.198438 and so exactly 5e-7 away.
        for (std::size_t i = 0; i + 1 < c.trials.size(); ++i) {
            EXPECT_NEAR(fit.trials[i], c.trials[i], kSixDecimals + 1e-12) << c.power << " trial " << i;
        }
        EXPECT_EQ(bitsOf(fit.trials.back()), bitsOf(c.gamma));
    }
    // Shows that the long literal in the table and the sum 1.2 + 0.6 are the same double.
    EXPECT_EQ(1.7999999999999998, 1.2 + 0.6);
}

TEST(FitTableGamma, ReadsOnlyTheMiddleSample) {
    // NaN in the other sixteen places would upset the search if any of them were used.
    std::vector<double> table(17, kNaN);
    table[8] = std::pow(0.5, 2.4);  // sample 8 of 17 sits at input 0.5
    const Fit fit = traceFit(table);
    EXPECT_EQ(fit.gamma, 2.4);
    // The first trial is 2.4 itself, so the fit ends at once.
    EXPECT_EQ(fit.trials.size(), 1u);
}

// The pairs at 3.9e-5 and 4.1e-5 on either side of 1 place the edge of the band at about 4e-5.
// Outside it the search runs through all 128 evaluations and ends at a limit of its range: 10 if
// the sample is too low for any exponent, close to 0 if it is too high.
TEST(FitTableGamma, EndsAfterTheLastEvaluationWhenTheBandIsNeverReached) {
    struct Case {
        const char *what;
        std::vector<double> table;
        double gamma;
        std::size_t evaluations;
    };
    // 2.4 halved 128 times. Scaling by a power of two is exact, so the result can be compared by
    // its bits.
    const double tiny = std::ldexp(2.4, -128);
    const Case cases[] = {
        // One sample has no input (0 / 0): every trial halves the exponent.
        {"one sample", {0.5}, tiny, 128},
        // Two samples: the middle one is the last, at input 1, where every power is 1.
        {"two samples, last at 1", {0.0, 1.0}, 2.4, 1},
        {"two samples, just inside below", {0.0, 1.0 - 3.9e-5}, 2.4, 1},
        {"two samples, just inside above", {0.0, 1.0 + 3.9e-5}, 2.4, 1},
        {"two samples, below the band", {0.0, 1.0 - 4.1e-5}, 10.0, 128},
        {"two samples, above the band", {0.0, 1.0 + 4.1e-5}, tiny, 128},
    };
    for (const Case &c : cases) {
        const Fit fit = traceFit(c.table);
        EXPECT_EQ(bitsOf(fit.gamma), bitsOf(c.gamma)) << c.what << ": " << fit.gamma;
        EXPECT_EQ(fit.trials.size(), c.evaluations) << c.what;
    }
    // The last trial is 2.4 halved 127 times; the value returned is one halving further and was
    // never tried itself.
    const Fit single = traceFit({0.5});
    for (std::size_t i = 1; i < single.trials.size(); ++i) {
        EXPECT_EQ(single.trials[i], single.trials[i - 1] * 0.5) << "trial " << i;
    }
    EXPECT_NEAR(tiny, 7.052966e-39, 1e-45);
}

// A count of zero or less is answered before the table is touched, so the null pointer is not
// read. A gamma of 1 is also what extraction gives for a channel of size 0.
TEST(FitTableGamma, GivesOneForNoTable) {
    EXPECT_EQ(fitTableGamma(nullptr, 0), 1.0);
    EXPECT_EQ(fitTableGamma(nullptr, -3), 1.0);
}

// ---- Extraction --------------------------------------------------------------------------

struct Outputs {
    CSDChromaticities chromaticities;
    double black[3];
    double gammas[3];
    // Puts kUntouched in all fourteen outputs. The chromaticities are separate named members and
    // not an array, so they are reached through a list of pointers.
    Outputs() {
        double *all[] = {&chromaticities.xr, &chromaticities.yr, &chromaticities.xg,
                         &chromaticities.yg, &chromaticities.xb, &chromaticities.yb,
                         &chromaticities.xw, &chromaticities.yw};
        for (double *v : all) *v = kUntouched;
        for (double &v : black) v = kUntouched;
        for (double &v : gammas) v = kUntouched;
    }
    // Lists the values in the order red, green, blue, white, x before y, which is also the order
    // in which extraction writes them. A count of pairs written therefore maps directly to an
    // index.
    std::array<double, 8> pairs() const {
        const CSDChromaticities &c = chromaticities;
        return {c.xr, c.yr, c.xg, c.yg, c.xb, c.yb, c.xw, c.yw};
    }
    // True only if nothing was written. A NaN output counts as written, since it differs from the
    // filler.
    bool untouched() const {
        for (double v : pairs()) if (v != kUntouched) return false;
        for (double v : black) if (v != kUntouched) return false;
        for (double v : gammas) if (v != kUntouched) return false;
        return true;
    }
};

// Supplies records that extraction should accept, which each test then spoils in one respect, and
// a call that also checks the locking.
class Extraction : public BlockCheckedTest {
protected:
    // A record of the given kind and space with the sRGB matrix and white and a small black.
    static CSDRecord rgbRecord(int32_t kind, int32_t space, Sizes3 sizes = {0, 0, 0}) {
        // Starts from a record of sentinels and sets only what extraction needs, so that fields it
        // has no business reading keep their odd values.
        CSDRecord r = sentinelRecord();
        r.kind = kind;
        r.space = space;
        std::memcpy(r.matrixLMN, huereg_test::kSrgbMatrix, sizeof r.matrixLMN);
        std::memcpy(r.whitePoint, huereg_test::kSrgbWhite, sizeof r.whitePoint);
        const double black[3] = {0.001, 0.002, 0.003};
        std::memcpy(r.blackPoint, black, sizeof black);
        std::memcpy(r.lmnTableSizes, sizes.data(), sizeof r.lmnTableSizes);
        // Exponents are set for the Cryptic kind alone, so a OneStage record whose exponents were
        // read by mistake would give sentinel values. The 24 bytes are three doubles.
        if (kind == CSD_KIND_CRYPTIC) std::memcpy(r.exponents, huereg_test::kExampleExponents, 24);
        return r;
    }

    // Makes the call with all outputs given and checks that the block is unlocked again, whichever
    // way the function returned.
    static int32_t extract(HGLOBAL block, Outputs &out) {
        const int32_t result = getRGBChromasGammas(block, &out.chromaticities, out.black, out.gammas);
        // A null handle has no lock count to ask for.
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
        // A copy of the whole record, compared byte by byte after the call to show that extraction
        // only reads.
        const CSDRecord before = readRecord(record);
        Outputs out;
        EXPECT_EQ(extract(record, out), CSD_EXPONENTS);
        const std::array<double, 8> inputs = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
        // The chromaticities are recomputed from the stored matrix and white, so they may be off
        // by rounding, unlike the exponents below.
        expectValues(out.pairs().data(), inputs, 1e-15, "chromaticities");
        expectValues(out.black, kZero, 0.0, "black");
        expectValues(out.gammas, Triple{exponents[0], exponents[1], exponents[2]}, 0.0, "gammas");
        const CSDRecord after = readRecord(record);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the record was changed";
        GlobalFree(record);
    }
}

TEST_F(Extraction, GivesTheSameBitsAsTheDll) {
    // The functions are passed as pointers, so the shared check works on whichever implementation
    // its caller hands it.
    huereg_test::expectSharedColorimetryBits(mkCSDUsingChromsExps, getRGBChromasGammas);
}

TEST_F(Extraction, FitsEachChannelOfAOneStageRecordOnItsOwnSamples) {
    const std::vector<double> t22 = powerTable(256, 2.2);
    // Only sample 8, at input 0.5, is a number. An offset into the samples that was wrong by even
    // one place would meet a NaN.
    std::vector<double> t24(17, kNaN);
    t24[8] = std::pow(0.5, 2.4);
    const std::vector<double> short24 = {0.0, std::pow(0.5, 2.4), 1.0};
    // Takes its first vector by value, so the table passed in stays as it was and can be used
    // again.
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
    // A positive size is a channel's own sample count, 0 means no table and gamma 1, and -k means
    // the table of channel k. Tables lie one after another: with sizes (256, 0, 17) channel 3
    // starts at sample 256 and its middle is sample 264. With (3, 256, -2) channel 3 takes the fit
    // of channel 2.
    const Case cases[] = {
        {{0, 0, 0}, {}, {1.0, 1.0, 1.0}},
        {{256, -1, -1}, t22, {g22, g22, g22}},
        {{256, 0, 17}, join(t22, t24), {g22, 1.0, 2.4}},  // channel 3 at samples 256 to 272
        {{3, 256, -2}, join(short24, t22), {2.4, g22, g22}},
    };
    for (const Case &c : cases) {
        // The space is left unknown on purpose: a OneStage record is accepted without being marked
        // as RGB.
        HGLOBAL record = makeRecordBlock(rgbRecord(CSD_KIND_ONESTAGE, CSD_SPACE_UNKNOWN, c.sizes), c.samples);
        Outputs out;
        EXPECT_EQ(extract(record, out), CSD_OK);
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
        // CSD_EXPONENTS is returned for the OneStage record as well, so without gammas the result
        // does not tell the two kinds apart.
        EXPECT_EQ(getRGBChromasGammas(record, &out.chromaticities, out.black, nullptr), CSD_EXPONENTS);
        EXPECT_EQ(out.black[0], 0.001);
        EXPECT_NE(out.chromaticities.xr, kUntouched);
        // With all outputs null the call still answers whether the record is acceptable.
        EXPECT_EQ(getRGBChromasGammas(record, nullptr, nullptr, nullptr), CSD_EXPONENTS);
        EXPECT_EQ(lockCount(record), 0u);
    }
    // Without chromaticities a matrix with a zero column is no failure.
    CSDRecord zeroColumn = rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    // Clears the green column, whose chromaticity would be 0 / 0. The same record gives
    // CSD_ERR_VALUE when chromaticities are asked for, as the next test shows.
    for (int i = 3; i < 6; ++i) zeroColumn.matrixLMN[i] = 0.0;
    HGLOBAL zero = makeRecordBlock(zeroColumn);
    Outputs out;
    EXPECT_EQ(getRGBChromasGammas(zero, nullptr, out.black, out.gammas), CSD_EXPONENTS);
    expectValues(out.gammas, Triple{2.2, 2.0, 1.8}, 0.0, "gammas");
    for (HGLOBAL block : {oneStage, cryptic, zero}) GlobalFree(block);
}

// Outputs are written in the order black and gammas, then red, green, blue and white, and the
// first pair that cannot be computed ends the call. Callers must therefore expect partly filled
// outputs after CSD_ERR_VALUE.
TEST_F(Extraction, StopsAtThePrimaryOrWhiteThatHasNoChromaticity) {
    struct Case {
        const char *what;
        // Spoils one part of an otherwise acceptable record.
        std::function<void(CSDRecord &)> change;
        int32_t result;
        int pairsWritten;  // of the four: red, green, blue, white
    };
    // Primaries and white are judged differently: a negative primary column is refused, but a
    // white of (-1, -1, -1) passes, as -1 / -3 is an ordinary 1/3.
    const Case cases[] = {
        {"second column zero", [](CSDRecord &r) { for (int i = 3; i < 6; ++i) r.matrixLMN[i] = 0.0; },
         CSD_ERR_VALUE, 1},
        {"first column negative", [](CSDRecord &r) { for (int i = 0; i < 3; ++i) r.matrixLMN[i] = -0.1; },
         CSD_ERR_VALUE, 0},
        {"third column not a number", [](CSDRecord &r) { r.matrixLMN[7] = kNaN; }, CSD_ERR_VALUE, 2},
        {"white zero", [](CSDRecord &r) { for (double &v : r.whitePoint) v = 0.0; }, CSD_ERR_VALUE, 3},
        {"white not a number", [](CSDRecord &r) { r.whitePoint[2] = kNaN; }, CSD_ERR_VALUE, 3},
        {"white negative", [](CSDRecord &r) { for (double &v : r.whitePoint) v = -1.0; }, CSD_OK, 4},
    };
    for (const Case &c : cases) {
        CSDRecord record = rgbRecord(CSD_KIND_ONESTAGE, CSD_SPACE_RGB);
        c.change(record);
        HGLOBAL block = makeRecordBlock(record);
        Outputs out;
        EXPECT_EQ(extract(block, out), c.result) << c.what;
        const std::array<double, 8> pairs = out.pairs();
        for (int i = 0; i < 8; ++i) {
            // Each pair is two values, so with two pairs written the values 0 to 3 have changed
            // and 4 to 7 have not.
            EXPECT_EQ(pairs[i] != kUntouched, i < 2 * c.pairsWritten) << c.what << ": value " << i;
        }
        // The black point and gammas come first.
        expectValues(out.black, Triple{0.001, 0.002, 0.003}, 0.0, c.what);
        expectValues(out.gammas, Triple{1.0, 1.0, 1.0}, 0.0, c.what);
        // Holds for the negative white alone, the one case that gets through all four pairs.
        if (c.pairsWritten == 4) {
            EXPECT_EQ(pairs[6], 1.0 / 3);
            EXPECT_EQ(pairs[7], 1.0 / 3);
        }
        GlobalFree(block);
    }
}

TEST_F(Extraction, RefusesWhatIsNoRgbRecordWithNothingWritten) {
    struct Case {
        const char *what;
        int32_t kind, space;
        Sizes3 sizes;
        // May be fewer than the sizes call for, which is what the last case tests.
        std::size_t samples;  // in the block
        int32_t result;
    };
    // A wrong kind, or a Cryptic record of another space than RGBEXP, gives CSD_ERR_NOTRGB; table
    // sizes that don't hold up give CSD_ERR_VALUE. A reference must name an earlier channel with
    // samples, so -3 in channel 3 is refused. Four samples need 264 bytes, but the last block has
    // room for two and is 248 bytes long.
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
        // Not even the black point is written, so kind, space and sizes are all checked before the
        // first output. That differs from a bad primary or white, which is found later.
        EXPECT_TRUE(out.untouched()) << c.what;
        GlobalFree(block);
    }
}

TEST_F(Extraction, AnswersHandlesThatGiveNoRecord) {
    // One set of outputs serves all three handles, as each of them must leave it untouched.
    Outputs out;
    EXPECT_EQ(extract(nullptr, out), CSD_ERR_HANDLE);
    EXPECT_TRUE(out.untouched());

    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);  // a block of no bytes cannot be locked
    ASSERT_NE(empty, nullptr);
    // Confirms the premise of this case: the handle is not null, yet locking it fails, and
    // extraction must report that as a handle error.
    ASSERT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(extract(empty, out), CSD_ERR_HANDLE);
    EXPECT_TRUE(out.untouched());
    GlobalFree(empty);

    // The record takes 232 bytes, so this block is 32 short. It can be locked, which is why the
    // answer is CSD_ERR_VALUE and not CSD_ERR_HANDLE.
    HGLOBAL tooShort = GlobalAlloc(GMEM_MOVEABLE, 200);  // lockable, but no whole record
    ASSERT_NE(tooShort, nullptr);
    auto *bytes = static_cast<unsigned char *>(GlobalLock(tooShort));
    const CSDRecord record = rgbRecord(CSD_KIND_CRYPTIC, CSD_SPACE_RGBEXP);
    // Copies the beginning of an acceptable record, so that the block's size is what gets it
    // refused.
    std::memcpy(bytes, &record, 200);
    // Unlocked before the call, because extract expects a lock count of 0 afterwards.
    GlobalUnlock(tooShort);
    EXPECT_EQ(extract(tooShort, out), CSD_ERR_VALUE);
    EXPECT_TRUE(out.untouched());
    GlobalFree(tooShort);
}

TEST(GetPrimaryChromas, WritesThePairsUpToTheFirstPrimaryWithoutOne) {
    double pairs[6];
    std::fill(std::begin(pairs), std::end(pairs), kUntouched);
    EXPECT_EQ(getPrimaryChromas(huereg_test::kSrgbMatrix, pairs), CSD_OK);
    expectValues(pairs, std::array<double, 6>{0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 1e-15, "pairs");
    // A copy, since the shared constant must not change; clearing its last three elements removes
    // the blue primary.
    Matrix m = std::to_array(huereg_test::kSrgbMatrix);
    m[6] = m[7] = m[8] = 0.0;
    std::fill(std::begin(pairs), std::end(pairs), kUntouched);
    EXPECT_EQ(getPrimaryChromas(m.data(), pairs), CSD_ERR_VALUE);
    // Value 3 is green's y, the last one written before blue fails, and the blue pair behind it
    // keeps the filler.
    EXPECT_NE(pairs[3], kUntouched);
    EXPECT_EQ(pairs[4], kUntouched);
    EXPECT_EQ(pairs[5], kUntouched);
}

TEST(GetCSDMatrixAndGammas, CopiesTheMatrixAndWhiteItIsAskedFor) {
    HGLOBAL record = mkCSDUsingChromsExps(&kSrgbChromaticities, 0, huereg_test::kExampleExponents);
    double matrix[9], white[3];
    // Matrix and white are copied out of the record and must match to the last bit; the two
    // outputs that are not wanted are passed as null.
    EXPECT_EQ(getCSDMatrixAndGammas(record, matrix, white, nullptr, nullptr), CSD_EXPONENTS);
    huereg_test::expectSameBits(matrix, huereg_test::kSrgbMatrix, 9, "matrix");
    huereg_test::expectSameBits(white, huereg_test::kSrgbWhite, 3, "white");
    EXPECT_EQ(getCSDMatrixAndGammas(record, nullptr, nullptr, nullptr, nullptr), CSD_EXPONENTS);
    // Two calls have been made by now, and each must have released its own lock.
    EXPECT_EQ(lockCount(record), 0u);
    GlobalFree(record);
}

// ---- Well-known RGB spaces ---------------------------------------------------------------

// The normalised primary matrix of a working space as published, in rows: X = r[0][0] R +
// r[0][1] G + r[0][2] B, and so on. A value not published is NaN.
struct PublishedSpace {
    const char *name;
    CSDChromaticities chromaticities;
    // Rows here are X, Y and Z, while the library's matrix runs through a whole primary before the
    // next.
    double rows[3][3];
    double tolerance;  // half a unit of the last published digit
};

// The chromaticity of a white given as XYZ.
constexpr double whiteX(double X, double Y, double Z) { return X / (X + Y + Z); }
// Divides by the same sum as whiteX, so the two together give one white's pair.
constexpr double whiteY(double X, double Y, double Z) { return Y / (X + Y + Z); }
// Kept as the full quotients, about 0.312727 and 0.329023, because whites rounded to four decimals
// would miss figures given to seven.
constexpr double kD65x = whiteX(0.95047, 1.0, 1.08883), kD65y = whiteY(0.95047, 1.0, 1.08883);
constexpr double kD50x = whiteX(0.96422, 1.0, 0.82521), kD50y = whiteY(0.96422, 1.0, 0.82521);
constexpr double kCx = whiteX(0.98074, 1.0, 1.18232), kCy = whiteY(0.98074, 1.0, 1.18232);
// Stands where a source gives no figure, and is recognised with std::isnan, as NaN equals nothing,
// itself included.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// The white belongs to the source as much as the primaries do: sRGB appears with (0.3127, 0.3290)
// and again with the quotients from XYZ, and the expected matrices differ from the fourth decimal
// on.
const PublishedSpace kPublishedSpaces[] = {
    // IEC 61966-2-1 (sRGB), four decimals.
    {"sRGB (IEC 61966-2-1)", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290},
     {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}, 5e-5},
    // Adobe RGB (1998) Color Image Encoding, five decimals.
    {"Adobe RGB (1998)", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290},
     {{0.57667, 0.18556, 0.18823}, {0.29734, 0.62736, 0.07529}, {0.02703, 0.07069, 0.99134}}, 5e-6},
    // ITU-R BT.2020: the luminance coefficients, four decimals.
    {"Rec. 2020 (ITU-R BT.2020 luminance)", {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290},
     {{kNoValue, kNoValue, kNoValue}, {0.2627, 0.6780, 0.0593}, {kNoValue, kNoValue, kNoValue}}, 5e-5},
    // CSS Color Module Level 4 gives the matrices as exact fractions: to double precision.
    {"sRGB (CSS Color 4)", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290},
     {{506752.0 / 1228815, 87881.0 / 245763, 12673.0 / 70218},
      {87098.0 / 409605, 175762.0 / 245763, 12673.0 / 175545},
      {7918.0 / 409605, 87881.0 / 737289, 1001167.0 / 1053270}}, 1e-15},
    {"Display P3 (CSS Color 4)", {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290},
     {{608311.0 / 1250200, 189793.0 / 714400, 198249.0 / 1000160},
      {35783.0 / 156275, 247089.0 / 357200, 198249.0 / 2500400},
      {0.0, 32229.0 / 714400, 5220557.0 / 5000800}}, 1e-15},
    {"Rec. 2020 (CSS Color 4)", {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290},
     {{63426534.0 / 99577255, 20160776.0 / 139408157, 47086771.0 / 278816314},
      {26158966.0 / 99577255, 472592308.0 / 697040785, 8267143.0 / 139408157},
      {0.0, 19567812.0 / 697040785, 295819943.0 / 278816314}}, 1e-15},
    {"Adobe RGB (1998) (CSS Color 4)", {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290},
     {{573536.0 / 994567, 263643.0 / 1420810, 187206.0 / 994567},
      {591459.0 / 1989134, 6239551.0 / 9945670, 374412.0 / 4972835},
      {53769.0 / 1989134, 351524.0 / 4972835, 4929758.0 / 4972835}}, 1e-15},
    // A widely used published table of RGB working spaces, seven decimals, from whites as XYZ:
    // D65 (0.95047, 1, 1.08883), D50 (0.96422, 1, 0.82521), C (0.98074, 1, 1.18232), E.
    {"sRGB (seven decimals)", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y},
     {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750},
      {0.0193339, 0.1191920, 0.9503041}}, 5e-8},
    {"Apple RGB", {0.625, 0.340, 0.280, 0.595, 0.155, 0.070, kD65x, kD65y},
     {{0.4497288, 0.3162486, 0.1844926}, {0.2446525, 0.6720283, 0.0833192},
      {0.0251848, 0.1411824, 0.9224628}}, 5e-8},
    {"CIE RGB", {0.735, 0.265, 0.274, 0.717, 0.167, 0.009, 1.0 / 3, 1.0 / 3},
     {{0.4887180, 0.3106803, 0.2006017}, {0.1762044, 0.8129847, 0.0108109},
      {0.0000000, 0.0102048, 0.9897952}}, 5e-8},
    {"NTSC (1953)", {0.67, 0.33, 0.21, 0.71, 0.14, 0.08, kCx, kCy},
     {{0.6068909, 0.1735011, 0.2003480}, {0.2989164, 0.5865990, 0.1144845},
      {0.0000000, 0.0660957, 1.1162243}}, 5e-8},
    {"PAL/SECAM", {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65x, kD65y},
     {{0.4306190, 0.3415419, 0.1783091}, {0.2220379, 0.7066384, 0.0713236},
      {0.0201853, 0.1295504, 0.9390944}}, 5e-8},
    {"ProPhoto RGB", {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, kD50x, kD50y},
     {{0.7976749, 0.1351917, 0.0313534}, {0.2880402, 0.7118741, 0.0000857},
      {0.0000000, 0.0000000, 0.8252100}}, 5e-8},
    {"SMPTE-C RGB", {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y},
     {{0.3935891, 0.3652497, 0.1916313}, {0.2124132, 0.7010437, 0.0865432},
      {0.0187423, 0.1119313, 0.9581563}}, 5e-8},
    {"Wide Gamut RGB", {0.735, 0.265, 0.115, 0.826, 0.157, 0.018, kD50x, kD50y},
     {{0.7161046, 0.1009296, 0.1471858}, {0.2581874, 0.7249378, 0.0168748},
      {0.0000000, 0.0517813, 0.7734287}}, 5e-8},
};

// The round trip allocates a record for each entry of the table, so these tests use the fixture
// that checks blocks.
class PublishedSpaces : public BlockCheckedTest {};

TEST_F(PublishedSpaces, MatricesAgreeWithThePublishedValues) {
    for (const PublishedSpace &space : kPublishedSpaces) {
        const Matrix m = matrixOf(space.chromaticities);
        for (int row = 0; row < 3; ++row) {
            for (int channel = 0; channel < 3; ++channel) {
                const double published = space.rows[row][channel];
                // Without this the missing X and Z rows of the BT.2020 luminance entry would fail,
                // since no value is near NaN.
                if (std::isnan(published)) continue;
                // The slight margin covers the published decimals' own conversion to double.
                EXPECT_NEAR(m[3 * channel + row], published, space.tolerance * (1 + 1e-6))
                    << space.name << " row " << row << " channel " << channel;
            }
        }
    }
}

TEST_F(PublishedSpaces, RoundTripThroughARecord) {
    // All different, so that a mix-up between channels cannot go unnoticed.
    const double exponents[3] = {1.8, 2.2, 2.6};
    for (const PublishedSpace &space : kPublishedSpaces) {
        HGLOBAL record = mkCSDUsingChromsExps(&space.chromaticities, 0, exponents);
        // Ends the test at the first space that gives no record, because the calls below need a
        // handle.
        ASSERT_NE(record, nullptr) << space.name;
        Outputs out;
        EXPECT_EQ(getRGBChromasGammas(record, &out.chromaticities, out.black, out.gammas), CSD_EXPONENTS)
            << space.name;
        const CSDChromaticities &in = space.chromaticities;
        // The expected values are listed in the order of Outputs::pairs, so each index compares
        // the same coordinate on both sides.
        expectValues(out.pairs().data(),
                     std::array<double, 8>{in.xr, in.yr, in.xg, in.yg, in.xb, in.yb, in.xw, in.yw},
                     1e-15, space.name);
        expectValues(out.gammas, Triple{1.8, 2.2, 2.6}, 0.0, space.name);
        // Each record is freed before the next space is tried, which leaves no block for the
        // fixture to find.
        GlobalFree(record);
    }
}

}  // namespace
