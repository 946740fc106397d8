/*
 * Multiplies, inverts and combines 3×3 matrices to carry XYZ colors from one white to another. The
 * adaptation goes into Bradford's cone-like space, scales each axis there by the ratio of the two
 * whites, and comes back through the inverse.
 */
#include "chromatic_adaptation.h"

namespace ccsd {

namespace {

// The rows are (0.8951, 0.2664, -0.1614), (-0.7502, 1.7135, 0.0367) and (0.0389, -0.0685, 1.0296);
// the line break does not follow them.
constexpr Matrix3 kBradford = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                               0.0367, 0.0389, -0.0685, 1.0296};

}  // namespace

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return out;
}

Vector3 multiply(const Matrix3 &m, const Vector3 &v) {
    Vector3 out{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) out[r] += m[3 * r + k] * v[k];
    return out;
}

double determinant(const Matrix3 &m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3 invert(const Matrix3 &m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = determinant(m);
    // The transposed cofactors over the determinant, so a determinant of 0 would divide by zero.
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

Matrix3 bradfordAdaptation(const Vector3 &sourceWhite, const Vector3 &targetWhite) {
    const Vector3 source = multiply(kBradford, sourceWhite);
    const Vector3 target = multiply(kBradford, targetWhite);
    const Matrix3 scale = {target[0] / source[0], 0, 0, 0, target[1] / source[1], 0, 0, 0,
                           target[2] / source[2]};
    // Read from right to left, as the matrices apply to a column vector. Equal whites give ratios
    // of 1 and so the identity, up to rounding.
    return multiply(invert(kBradford), multiply(scale, kBradford));
}

}  // namespace ccsd
