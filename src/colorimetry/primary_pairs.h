// The chromaticity pairs of a matrix's primaries, shared by the extraction operations.
#pragma once

namespace huereg {

// Writes the primaries' pairs in order up to the first that has none; gives how many it wrote.
inline int writePrimaryPairs(const double *m, double *pairs) {
    for (int i = 0; i < 3; ++i) {
        const double sum = (m[3 * i + 2] + m[3 * i + 1]) + m[3 * i];
        if (!(sum > 0.0)) return i;
        pairs[2 * i] = m[3 * i] / sum;
        pairs[2 * i + 1] = m[3 * i + 1] / sum;
    }
    return 3;
}

}  // namespace huereg
