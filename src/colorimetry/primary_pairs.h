// The chromaticity pairs of a matrix's primaries, shared by the extraction operations.
#pragma once

#include <limits>

namespace huereg {

// Writes the primaries' pairs in order up to the first that has none (X + Y + Z not above 0,
// infinite or not a number: an element that is not finite makes the sum so); gives how many
// it wrote.
inline int writePrimaryPairs(const double *m, double *pairs) {
    for (int i = 0; i < 3; ++i) {
        const double sum = (m[3 * i + 2] + m[3 * i + 1]) + m[3 * i];
        if (!(sum > 0.0 && sum <= std::numeric_limits<double>::max())) return i;
        pairs[2 * i] = m[3 * i] / sum;
        pairs[2 * i + 1] = m[3 * i + 1] / sum;
    }
    return 3;
}

}  // namespace huereg
