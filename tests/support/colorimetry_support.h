// What the colorimetry suites share: vectors and matrices as arrays, the chromaticities and
// values the cases use, comparing doubles, and the outputs of an extraction.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "colorimetry/chroma_matrix.h"
#include "huereg.h"

namespace huereg_test {

using Triple = std::array<double, 3>;
using Matrix = std::array<double, 9>;
using Sizes3 = std::array<int32_t, 3>;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Stands in every output place before a call, to show what the call wrote.
inline constexpr double kUntouched = -12345.0;

inline constexpr CSDChromaticities kCollinear = {0.5, 0.25, 0.25, 0.5, 0.375, 0.375, 0.3127, 0.3290};
inline constexpr CSDChromaticities kNearlyCollinear = {0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.3127, 0.3290};

// The sRGB example matrix and its white, to six decimals.
inline constexpr Matrix kSrgbMatrix6 = {0.412391, 0.212639, 0.019331, 0.357584, 0.715169,
                                        0.119195, 0.180481, 0.072192, 0.950532};
inline constexpr Triple kSrgbWhite6 = {0.950456, 1.0, 1.089058};
inline constexpr double kSixDecimals = 5e-7;

// The white and matrix of a record built without them.
inline constexpr Triple kDefaultWhite = {0.9505, 1.0, 1.089};
inline constexpr Matrix kDefaultMatrix = {0.9505, 0, 0, 0, 1.0, 0, 0, 0, 1.089};
inline constexpr Triple kZero = {0.0, 0.0, 0.0};
inline constexpr double kExponents22[3] = {2.2, 2.2, 2.2};

// Each of N values against the expected one, within `tolerance` (0: the same value).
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

// mkMatrixUsingChroms into a matrix of kUntouched, its result checked.
inline Matrix matrixOf(const CSDChromaticities &chromaticities, int32_t expectedResult = CSD_OK) {
    Matrix m;
    m.fill(kUntouched);
    EXPECT_EQ(mkMatrixUsingChroms(&chromaticities, m.data()), expectedResult);
    return m;
}

// The output places of getRGBChromasGammas, each kUntouched until a call writes it.
struct Outputs {
    CSDChromaticities chromaticities;
    double black[3];
    double gammas[3];
    Outputs() {
        double *all[] = {&chromaticities.xr, &chromaticities.yr, &chromaticities.xg,
                         &chromaticities.yg, &chromaticities.xb, &chromaticities.yb,
                         &chromaticities.xw, &chromaticities.yw};
        for (double *v : all) *v = kUntouched;
        for (double &v : black) v = kUntouched;
        for (double &v : gammas) v = kUntouched;
    }
    std::array<double, 8> pairs() const {
        const CSDChromaticities &c = chromaticities;
        return {c.xr, c.yr, c.xg, c.yg, c.xb, c.yb, c.xw, c.yw};
    }
    bool untouched() const {
        for (double v : pairs()) if (v != kUntouched) return false;
        for (double v : black) if (v != kUntouched) return false;
        for (double v : gammas) if (v != kUntouched) return false;
        return true;
    }
};

}  // namespace huereg_test
