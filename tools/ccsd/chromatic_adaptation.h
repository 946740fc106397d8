// 3×3 matrices in row order, and the Bradford chromatic adaptation that ICC profiles use to
// bring colorants to the profile connection space's D50 white.
#pragma once

#include <array>

namespace ccsd {

using Matrix3 = std::array<double, 9>;  // row order: m[3*row + column]
using Vector3 = std::array<double, 3>;

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b);
Vector3 multiply(const Matrix3 &m, const Vector3 &v);
double determinant(const Matrix3 &m);
// The inverse of a matrix that has one (adaptation matrices and colorant matrices do).
Matrix3 invert(const Matrix3 &m);

// The matrix that takes XYZ seen under `sourceWhite` to XYZ seen under `targetWhite`.
Matrix3 bradfordAdaptation(const Vector3 &sourceWhite, const Vector3 &targetWhite);

}  // namespace ccsd
