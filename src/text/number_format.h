// The number format of the descriptor texts: an integer part, a point and k decimals of the
// value rounded by adding half a unit of the last decimal.
#pragma once

#include <cstdint>

namespace huereg {

// Half a unit of the k-th decimal: 0.5 multiplied k times by 0.1, in double arithmetic.
constexpr double roundingHalf(int32_t k) {
    double h = 0.5;
    for (int32_t i = 0; i < k; ++i) h *= 0.1;
    return h;
}

// 10 to the power k (0 to 9) as an int32.
constexpr int32_t powerOfTen(int32_t k) {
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

// The two integers a number is written from: the rounded value cut to int32, and the
// fraction left once it is cut, times 10^k, cut to int32 (the k decimals as one integer).
struct NumberParts {
    int32_t whole;
    int32_t scaled;
};

inline NumberParts cutNumber(double rounded, int32_t k) {
    const int32_t whole = truncateToInt32(rounded);
    const double fraction = rounded - static_cast<double>(whole);
    return {whole, truncateToInt32(fraction * powerOfTen(k))};
}

// True when the parts are digits, a point and digits: the whole part is the true cut of the
// rounded value (so it lies above -1 and below 2^31, which also keeps out NaN and the
// infinities) and the scaled fraction lies in [0, 10^k). A value a little below zero is
// written as zeros only while its scaled fraction cuts to 0.
inline bool hasText(double rounded, NumberParts parts, int32_t k) {
    return rounded > -1.0 && rounded < 2147483648.0 && parts.scaled >= 0 &&
           parts.scaled < powerOfTen(k);
}

// Characters of an int32 as "%i" writes it.
constexpr int32_t integerTextLength(int32_t value) {
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int32_t digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return value < 0 ? digits + 1 : digits;
}

}  // namespace huereg
