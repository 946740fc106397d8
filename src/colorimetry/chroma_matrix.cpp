#include "colorimetry/chroma_matrix.h"

namespace {

// False for zero and for a value that is not a number: a divisor that cannot be told apart
// from zero is refused like zero.
bool isNonZero(double value) {
    return value < 0.0 || value > 0.0;
}

}  // namespace

extern "C" {

int32_t mkMatrixUsingChroms(const CSDChromaticities *chromaticities, double *matrix) {
    const CSDChromaticities &c = *chromaticities;
    // -yw times the determinant of the rows (x, y, 1) of the three primaries; its sign
    // follows the order of the primaries, which the cofactor signs below undo.
    const double d = (((c.xg - c.xb) * c.yr - (c.xr - c.xb) * c.yg) + (c.xr - c.xg) * c.yb) * c.yw;
    if (!isNonZero(d)) return CSD_ERR_VALUE;

    if (mkPrimaryColumn(1.0, d, c.xr, c.yr, c.xg, c.yg, c.xb, c.yb, c.xw, c.yw, &matrix[0],
                        &matrix[1], &matrix[2]) != CSD_OK)
        return CSD_ERR_VALUE;
    if (mkPrimaryColumn(-1.0, d, c.xg, c.yg, c.xr, c.yr, c.xb, c.yb, c.xw, c.yw, &matrix[3],
                        &matrix[4], &matrix[5]) != CSD_OK)
        return CSD_ERR_VALUE;
    if (mkPrimaryColumn(1.0, d, c.xb, c.yb, c.xr, c.yr, c.xg, c.yg, c.xw, c.yw, &matrix[6],
                        &matrix[7], &matrix[8]) != CSD_OK)
        return CSD_ERR_VALUE;
    return CSD_OK;
}

int32_t mkPrimaryColumn(double sign, double d, double x, double y, double x1, double y1, double x2,
                        double y2, double xw, double yw, double *X, double *Y, double *Z) {
    if (!isNonZero(y)) return CSD_ERR_VALUE;
    // Cramer's rule: the primary's strength T such that the three primaries at full
    // strength add up to the white with Y = 1; the column is T * (x, y, 1 - x - y).
    const double s = ((x1 - x2) * yw - (xw - x2) * y1) + (xw - x1) * y2;
    const double luminance = ((s / d) * sign) * y;
    *Y = luminance;
    *X = (x / y) * luminance;
    *Z = (((1.0 - x) / y) - 1.0) * luminance;
    return CSD_OK;
}

void applyMatrixLMN(const double *channels, const double *matrix, double *out) {
    const double c0 = channels[0], c1 = channels[1], c2 = channels[2];
    const double *m = matrix;
    out[0] = (m[0] * c0 + m[6] * c2) + m[3] * c1;
    out[1] = (m[1] * c0 + m[7] * c2) + m[4] * c1;
    out[2] = (m[2] * c0 + m[8] * c2) + m[5] * c1;
}

void getMatrixWhite(const double *matrix, double *white) {
    white[0] = (matrix[3] + matrix[6]) + matrix[0];
    white[1] = 1.0;
    white[2] = (matrix[5] + matrix[8]) + matrix[2];
}

}  // extern "C"
