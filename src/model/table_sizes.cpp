/*
 * Validates table sizes one stage at a time, summing in 64 bits so that one range test at the end
 * is enough.
 */
#include "model/table_sizes.h"

#include <cstdint>

#include "huereg.h"

namespace {

// Adds one stage's channels [first, last] (1-based) to the count; false on a broken rule.
bool countStage(const int32_t *sizes, int first, int last, int maxReference, int64_t &count) {
    for (int c = first; c <= last; ++c) {
        const int32_t size = sizes[c - 1];
        if (size >= 0) {
            count += size;
            continue;
        }
        // Widened before negating, because the negative of INT32_MIN does not fit in 32 bits.
        const int64_t k = -static_cast<int64_t>(size);
        // The bounds on k come first and keep the index on an earlier channel. Sizes 5, -1, -1
        // pass with 5 samples; 5, -1, -2 fail, as channel 2 has no table.
        if (k > maxReference || k >= c || sizes[k - 1] < 1) return false;
    }
    return true;
}

}  // namespace

extern "C" int32_t countTableSamples(const int32_t *sizes, int32_t channels) {
    if (sizes[0] < 0) return CSD_ERR_VALUE;
    int64_t count = 0;
    if (!countStage(sizes, 1, 3, 2, count)) return CSD_ERR_VALUE;
    if (channels >= 4 && !countStage(sizes, 4, 6, 5, count)) return CSD_ERR_VALUE;
    if (count > INT32_MAX) return CSD_ERR_VALUE;
    return static_cast<int32_t>(count);
}
