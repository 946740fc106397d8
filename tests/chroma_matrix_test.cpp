// The matrix from the chromaticities of three primaries and a white, its columns and its
// white, and the matrices of published working spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "colorimetry/chroma_matrix.h"
#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "support/colorimetry_expected.h"
#include "support/colorimetry_support.h"
#include "support/test_support.h"

namespace {

using huereg_test::BlockCheckedTest;
using huereg_test::expectValues;
using huereg_test::kCollinear;
using huereg_test::kNaN;
using huereg_test::kNearlyCollinear;
using huereg_test::kSixDecimals;
using huereg_test::kSrgbChromaticities;
using huereg_test::kSrgbMatrix6;
using huereg_test::kSrgbWhite6;
using huereg_test::kUntouched;
using huereg_test::kZero;
using huereg_test::Matrix;
using huereg_test::matrixOf;
using huereg_test::Outputs;
using huereg_test::Triple;

// The sRGB chromaticities with the green and blue pairs exchanged: (0.15, 0.06) stands in the
// green place and (0.30, 0.60) in the blue one.
constexpr CSDChromaticities kSwappedGreenBlue = {0.64, 0.33, 0.15, 0.06, 0.30, 0.60, 0.3127, 0.3290};

// The matrix is laid out by primary: elements 0 to 2 are red's X, Y and Z, 3 to 5 green's and 6 to
// 8 blue's.
TEST(MkMatrixUsingChroms, GivesTheSrgbMatrixWithItsWhiteAtLuminanceOne) {
    const Matrix m = matrixOf(kSrgbChromaticities);
    expectValues(m.data(), kSrgbMatrix6, kSixDecimals, "m");
    // Elements 1, 4 and 7 are the Y values of the three primaries, 0.212639 + 0.715169 + 0.072192,
    // which must add up to a white of luminance 1.
    EXPECT_NEAR(m[1] + m[4] + m[7], 1.0, 1e-15);
    double white[3];
    getMatrixWhite(m.data(), white);
    expectValues(white, kSrgbWhite6, kSixDecimals, "white");
    // Equality can be exact here, though the sum above needs a tolerance, because getMatrixWhite
    // sets Y to 1 without adding up the Y elements.
    EXPECT_EQ(white[1], 1.0);
}

TEST(MkMatrixUsingChroms, KeepsEachColumnUnderItsOwnPrimaryWhateverTheirOrder) {
    const Matrix listed = matrixOf(kSrgbChromaticities);
    const Matrix swapped = matrixOf(kSwappedGreenBlue);
    for (int i = 0; i < 3; ++i) {
        // A tolerance of 1e-15 rather than equality, since taking the primaries in another order
        // may round the last bit differently.
        EXPECT_NEAR(swapped[i], listed[i], 1e-15) << "red " << i;
        EXPECT_NEAR(swapped[3 + i], listed[6 + i], 1e-15) << "blue " << i;
        EXPECT_NEAR(swapped[6 + i], listed[3 + i], 1e-15) << "green " << i;
    }
}

// Columns are worked out and written in the order red, green, blue, so a failure leaves the
// columns before it filled in. columnsWritten pins that down: green with y = 0 leaves one column,
// blue with y = 0 two.
TEST(MkMatrixUsingChroms, RefusesChromaticitiesThatGiveNoMatrix) {
    struct Case {
        const char *what;
        CSDChromaticities chromaticities;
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
        // This relies on matrixOf putting kUntouched in all nine elements before the call; the
        // first 3 * columnsWritten must have changed and the rest must not.
        for (int i = 0; i < 9; ++i) {
            if (i < 3 * c.columnsWritten) {
                EXPECT_NE(m[i], kUntouched) << c.what << ": element " << i << " not written";
            } else {
                EXPECT_EQ(m[i], kUntouched) << c.what << ": element " << i << " written";
            }
        }
    }
    // The red column that comes before a green primary with y = 0.
    const Matrix m = matrixOf({0.64, 0.33, 0.30, 0.0, 0.15, 0.06, 0.3127, 0.3290}, CSD_ERR_VALUE);
    // Only the first three elements are compared, as the expected array has three. They keep red's
    // own proportions: X / Y is 0.64 / 0.33, so 0.719089 gives 1.394597.
    expectValues(m.data(), std::array<double, 3>{1.394597, 0.719089, 0.065372}, kSixDecimals, "red");
}

TEST(MkPrimaryColumn, RefusesAPrimaryWhoseYIsZeroOrNotANumber) {
    // Negative zero compares equal to zero and must be refused like it. NaN compares equal to
    // nothing, so a plain test against zero would let it through.
    for (double y : {0.0, -0.0, kNaN}) {
        double X = kUntouched, Y = kUntouched, Z = kUntouched;
        EXPECT_EQ(mkPrimaryColumn(1.0, -0.07, 0.64, y, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290, &X,
                                  &Y, &Z),
                  CSD_ERR_VALUE);
        // A refused column writes none of its three outputs, which is why mkMatrixUsingChroms can
        // leave the failing column as it was.
        EXPECT_EQ(X, kUntouched);
        EXPECT_EQ(Y, kUntouched);
        EXPECT_EQ(Z, kUntouched);
    }
}

// The three primaries lie on the line x = y, but rounding keeps the computation from reaching
// exactly zero. The function accepts them and gives enormous columns, so a caller can't take
// CSD_OK as proof of a usable matrix.
TEST(MkMatrixUsingChroms, AcceptsNearlyCollinearPrimariesWithHugeColumns) {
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
    // Exact equality fixes the order of the additions as red plus blue, then green. Floating-point
    // addition is not associative, so another order could change the last bit and fail here.
    EXPECT_EQ(out[0], (m[0] + m[6]) + m[3]);
    EXPECT_EQ(out[1], (m[1] + m[7]) + m[4]);
    EXPECT_EQ(out[2], (m[2] + m[8]) + m[5]);
    applyMatrixLMN(kZero.data(), m.data(), out);
    expectValues(out, kZero, 0.0, "zero");

    // The output may be the input: the green primary's column at half strength.
    double channels[3] = {0.0, 0.5, 0.0};
    // Input and output are the same array, so all three inputs must be read before the first
    // result is stored. Otherwise the 0.178792 written to channel 0 would enter the next two sums.
    applyMatrixLMN(channels, m.data(), channels);
    expectValues(channels, Triple{m[3] * 0.5, m[4] * 0.5, m[5] * 0.5}, 0.0, "in place");
}

TEST(GetMatrixWhite, ReadsNoYElement) {
    double white[3] = {kUntouched, kUntouched, kUntouched};
    const Matrix zero{};
    getMatrixWhite(zero.data(), white);
    expectValues(white, Triple{0.0, 1.0, 0.0}, 0.0, "zero matrix");
    // NaN stands in each Y place, and would spread to any sum that used it. The X sum is 1 + 3 + 5
    // = 9 and the Z sum 2 + 4 + 6 = 12.
    const Matrix noY = {1, kNaN, 2, 3, kNaN, 4, 5, kNaN, 6};
    getMatrixWhite(noY.data(), white);
    expectValues(white, Triple{9.0, 1.0, 12.0}, 0.0, "Y not read");
}

// ---- Well-known RGB spaces ---------------------------------------------------------------

// The normalised primary matrix of a working space as published, in rows: X = r[0][0] R +
// r[0][1] G + r[0][2] B, and so on. A value not published is NaN.
struct PublishedSpace {
    const char *name;
    CSDChromaticities chromaticities;
    // Indexed by row and then channel, the transpose of the order in which the library stores its
    // matrix.
    double rows[3][3];
    double tolerance;  // half a unit of the last published digit
};

// The chromaticity of a white given as XYZ.
constexpr double whiteX(double X, double Y, double Z) { return X / (X + Y + Z); }
// Shares the denominator X + Y + Z with whiteX, so the pair belongs to one white and must be given
// the same three values.
constexpr double whiteY(double X, double Y, double Z) { return Y / (X + Y + Z); }
// About (0.312727, 0.329023). The rounded pair (0.3127, 0.3290) would not do for the seven-decimal
// entries: it gives sRGB a first element of 0.412391 where that table has 0.4124564.
constexpr double kD65x = whiteX(0.95047, 1.0, 1.08883), kD65y = whiteY(0.95047, 1.0, 1.08883);
// About (0.345669, 0.358496).
constexpr double kD50x = whiteX(0.96422, 1.0, 0.82521), kD50y = whiteY(0.96422, 1.0, 0.82521);
// About (0.310061, 0.316150).
constexpr double kCx = whiteX(0.98074, 1.0, 1.18232), kCy = whiteY(0.98074, 1.0, 1.18232);
// Marks a gap in the published figures; the comparison loop skips it with std::isnan, because
// EXPECT_NEAR against NaN would fail.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// One space may appear several times, since sources differ in their white and in their precision.
// Each entry carries the white its own source used, and a tolerance to match its digits.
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

// Both tests below walk the same table; the second one also creates global memory blocks, one for
// each space.
class PublishedSpaces : public BlockCheckedTest {};

TEST_F(PublishedSpaces, MatricesAgreeWithThePublishedValues) {
    for (const PublishedSpace &space : kPublishedSpaces) {
        const Matrix m = matrixOf(space.chromaticities);
        for (int row = 0; row < 3; ++row) {
            for (int channel = 0; channel < 3; ++channel) {
                const double published = space.rows[row][channel];
                // For the BT.2020 luminance entry this leaves just the middle row, 0.2627, 0.6780
                // and 0.0593, to be compared.
                if (std::isnan(published)) continue;
                // The slight margin covers the published decimals' own conversion to double.
                EXPECT_NEAR(m[3 * channel + row], published, space.tolerance * (1 + 1e-6))
                    << space.name << " row " << row << " channel " << channel;
            }
        }
    }
}

TEST_F(PublishedSpaces, RoundTripThroughARecord) {
    // Three different exponents, so that channels exchanged on the way in or out would show.
    const double exponents[3] = {1.8, 2.2, 2.6};
    for (const PublishedSpace &space : kPublishedSpaces) {
        HGLOBAL record = mkCSDUsingChromsExps(&space.chromaticities, 0, exponents);
        // The primaries and white go in as chromaticities and are stored as a matrix and a white
        // point; getRGBChromasGammas has to work back from those to the same eight numbers.
        ASSERT_NE(record, nullptr) << space.name;
        Outputs out;
        EXPECT_EQ(getRGBChromasGammas(record, &out.chromaticities, out.black, out.gammas), CSD_EXPONENTS)
            << space.name;
        const CSDChromaticities &in = space.chromaticities;
        expectValues(out.pairs().data(),
                     std::array<double, 8>{in.xr, in.yr, in.xg, in.yg, in.xb, in.yb, in.xw, in.yw},
                     1e-15, space.name);
        // Exponents are stored and read back without arithmetic, so they must be equal, whereas
        // the chromaticities may differ by 1e-15.
        expectValues(out.gammas, Triple{1.8, 2.2, 2.6}, 0.0, space.name);
        GlobalFree(record);
    }
}

}  // namespace
