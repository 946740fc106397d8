#include "colorimetry/rgb_chromaticities.h"

#include <cmath>

#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "colorimetry/primary_pairs.h"
#include "colorimetry/record_block.h"

using huereg::writePrimaryPairs;

// A build with every call it makes inlined, as far as the compiler sees them (link-time
// optimisation sees them all): the matrix then goes from registers straight into the record,
// never through a working copy in memory that the record's stores would have to wait for.
#if defined(__GNUC__)
#define INLINE_EVERY_CALL __attribute__((flatten))
#else
#define INLINE_EVERY_CALL
#endif

extern "C" {

INLINE_EVERY_CALL HGLOBAL newCSDUsingChromsExps(const CSDChromaticities *chromaticities,
                                                const double *exponents) {
    HGLOBAL record = nullptr;
    const int32_t result = buildCSDUsingChromsExps(&record, chromaticities, exponents);
    return huereg::handOutBuilt(result, record);
}

}  // extern "C"

namespace {

int32_t extractChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities, double *blackPoint,
                             double *gammas) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    const huereg::BlockAccess block(record);
    if (block.data() == nullptr) return CSD_ERR_HANDLE;
    const int32_t result = huereg::copyRgbValues(block, blackPoint, gammas);
    if (result < 0 || chromaticities == nullptr) return result;

    // Computed from the record's own fields: a copy of them first would read back in wide
    // pieces what the builder has just stored in other pieces, and wait for those stores.
    const CSDRecord &csd = *block.record();
    const double *white = csd.whitePoint;
    double pairs[6];
    const int written = writePrimaryPairs(csd.matrixLMN, pairs);
    double *const fields[6] = {&chromaticities->xr, &chromaticities->yr, &chromaticities->xg,
                               &chromaticities->yg, &chromaticities->xb, &chromaticities->yb};
    for (int i = 0; i < 2 * written; ++i) *fields[i] = pairs[i];
    if (written < 3) return CSD_ERR_VALUE;

    // A negative sum is used as it is; zero, an infinite sum (from an infinite component) and
    // not a number leave no chromaticity.
    const double sum = (white[1] + white[2]) + white[0];
    if (!(sum != 0.0 && std::isfinite(sum))) return CSD_ERR_VALUE;
    chromaticities->xw = white[0] / sum;
    chromaticities->yw = white[1] / sum;
    return result;
}

}  // namespace

extern "C" {

int32_t getCSDChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities, double *blackPoint,
                            double *gammas) {
    const int32_t result = extractChromasGammas(record, chromaticities, blackPoint, gammas);
    if (result < 0)
        SetLastError(result == CSD_ERR_HANDLE ? ERROR_INVALID_HANDLE : ERROR_BAD_FORMAT);
    return result;
}

}  // extern "C"
