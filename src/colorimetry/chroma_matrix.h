// The matrix that takes the channel values of three primaries to CIE XYZ, from the
// chromaticities of the primaries and of the white, with the white at luminance Y = 1.
//
// A matrix is nine doubles m0 ... m8: m0, m1, m2 are X, Y, Z of the first primary at full
// strength, m3 ... m5 of the second, m6 ... m8 of the third, so that X = m0*a + m3*b + m6*c.
// Every formula is evaluated in the order its parentheses give, so that every build gives
// the same bits.
#pragma once

#include <cstdint>

#include "huereg.h"

extern "C" {

// Unlike every other mk operation, mkMatrixUsingChroms and mkPrimaryColumn give a result
// code, not a handle: their names are fixed ones and are kept.

// Writes the nine elements and gives CSD_OK, or gives CSD_ERR_VALUE when the chromaticities
// give no matrix: the primaries lie on one line or the white has y = 0 (nothing written), or
// a primary has y = 0 (the columns of the primaries before it are written, the others not).
// A value that is not a number counts as zero in these tests.
int32_t mkMatrixUsingChroms(const CSDChromaticities *chromaticities, double *matrix);

// One column of the matrix: X, Y, Z of the primary (x, y) at full strength, given the two
// other primaries (x1, y1), (x2, y2), the white (xw, yw), the determinant term d of
// mkMatrixUsingChroms and the sign of the primary's cofactor. CSD_ERR_VALUE, with nothing
// written, when y is zero or not a number.
int32_t mkPrimaryColumn(double sign, double d, double x, double y, double x1, double y1, double x2,
                        double y2, double xw, double yw, double *X, double *Y, double *Z);

// out = matrix * channels: the XYZ of the channel values c0, c1, c2. `out` may be `channels`.
void applyMatrixLMN(const double *channels, const double *matrix, double *out);

// The white of a matrix built from chromaticities: the sums of X and of Z over the three
// primaries, and Y exactly 1.0 (the Y elements are not read).
void getMatrixWhite(const double *matrix, double *white);

}  // extern "C"
