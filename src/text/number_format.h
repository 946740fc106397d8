// The number format of the descriptor texts: an integer part, a point and k decimals of the
// value rounded by adding half a unit of the last decimal. Shared by the writers, which size
// their blocks from it before they write.
#pragma once

#include <cstdint>

namespace huereg {

// Half a unit of the k-th decimal: 0.5 multiplied k times by 0.1, in double arithmetic.
inline double roundingHalf(int32_t k) {
    double h = 0.5;
    for (int32_t i = 0; i < k; ++i) h *= 0.1;
    return h;
}

// 10 to the power k (0 to 9) as an int32.
inline int32_t powerOfTen(int32_t k) {
    int32_t power = 1;
    for (int32_t i = 0; i < k; ++i) power *= 10;
    return power;
}

// `value` cut toward zero to int32. Defined for every double (the conversion itself is not):
// NaN gives 0, values beyond the range give the nearest end.
inline int32_t truncateToInt32(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The k decimals of `value` as one integer, the integer emitFraction writes the digits of:
// the fraction left once the value is cut to int32, times 10^k, cut to int32.
inline int32_t scaledFraction(double value, int32_t k) {
    const double fraction = value - static_cast<double>(truncateToInt32(value));
    return truncateToInt32(fraction * powerOfTen(k));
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

// Characters of `value` written with k decimals and rounding half h, or -1 when the text
// would not be digits, a point and digits. The test is on the two integers the number is
// written from, d = value + h cut to int32 and scaledFraction(d, k): the first must be the
// true cut of d (so d lies above -1 and below 2^31, which also keeps out NaN and the
// infinities), the second must lie in [0, 10^k). A value a little below zero is written as
// zeros only while its scaled fraction cuts to 0.
inline int32_t numberTextLength(double value, int32_t k, double h) {
    const double rounded = value + h;
    if (!(rounded > -1.0 && rounded < 2147483648.0)) return -1;
    const int32_t scaled = scaledFraction(rounded, k);
    if (scaled < 0 || scaled >= powerOfTen(k)) return -1;
    return decimalDigits(static_cast<int32_t>(rounded)) + 1 + k;
}

}  // namespace huereg
