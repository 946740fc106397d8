#include "colorimetry/rgb_chromaticities.h"

#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "colorimetry/primary_pairs.h"

using huereg::writePrimaryPairs;

extern "C" {

HGLOBAL newCSDUsingChromsExps(const CSDChromaticities *chromaticities, const double *exponents) {
    HGLOBAL record = nullptr;
    return buildCSDUsingChromsExps(&record, chromaticities, exponents) >= 0 ? record : nullptr;
}

int32_t getCSDChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities, double *blackPoint,
                            double *gammas) {
    // Working copies: the chromaticities are computed after the record is unlocked.
    double matrix[9];
    double white[3];
    const int32_t result = getCSDMatrixAndGammas(record, matrix, white, blackPoint, gammas);
    if (result < 0 || chromaticities == nullptr) return result;

    double pairs[6];
    const int written = writePrimaryPairs(matrix, pairs);
    double *const fields[6] = {&chromaticities->xr, &chromaticities->yr, &chromaticities->xg,
                               &chromaticities->yg, &chromaticities->xb, &chromaticities->yb};
    for (int i = 0; i < 2 * written; ++i) *fields[i] = pairs[i];
    if (written < 3) return CSD_ERR_VALUE;

    // A negative sum is used as it is; only zero (or not a number) leaves no chromaticity.
    const double sum = (white[1] + white[2]) + white[0];
    if (!(sum < 0.0 || sum > 0.0)) return CSD_ERR_VALUE;
    chromaticities->xw = white[0] / sum;
    chromaticities->yw = white[1] / sum;
    return result;
}

}  // extern "C"
