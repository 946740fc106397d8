// The number format of the descriptor texts: an integer part, a point and k decimals of the
// value rounded by adding half a unit of the last decimal. Shared by the writers, which size
// their blocks from it before they write.
#pragma once

#include <cmath>
#include <cstdint>

namespace huereg {

// Half a unit of the k-th decimal: 0.5 multiplied k times by 0.1, in double arithmetic.
inline double roundingHalf(int32_t k) {
    double h = 0.5;
    for (int32_t i = 0; i < k; ++i) h *= 0.1;
    return h;
}

// `value` cut toward zero to int32. Defined for every double (the conversion itself is not):
// NaN gives 0, values beyond the range give the nearest end.
inline int32_t truncateToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Characters of a non-negative int32 in decimal.
inline int32_t decimalDigits(int32_t value) {
    int32_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Characters of an int32 as "%i" writes it.
inline int32_t integerTextLength(int32_t value) {
    if (value >= 0) return decimalDigits(value);
    const int64_t magnitude = -static_cast<int64_t>(value);
    int32_t digits = 1;
    for (int64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
    return digits + 1;
}

// Characters of `value` written with k decimals and rounding half h, or -1 when the format
// cannot hold it: not a number, infinite, rounded to 2^31 or more, or -3h or less (where the
// cut fraction turns negative and the digits would not be digits).
inline int32_t numberTextLength(double value, int32_t k, double h) {
    if (!std::isfinite(value)) return -1;
    const double rounded = value + h;
    if (rounded >= 2147483648.0 || value <= -(3.0 * h)) return -1;
    const int32_t integerPart = rounded < 0.0 ? 0 : static_cast<int32_t>(rounded);
    return decimalDigits(integerPart) + 1 + k;
}

}  // namespace huereg
