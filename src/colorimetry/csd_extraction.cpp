#include "colorimetry/csd_extraction.h"

#include <cmath>
#include <cstring>

#include "colorimetry/gamma_fit.h"
#include "colorimetry/primary_pairs.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"

using huereg::writePrimaryPairs;

namespace {

// One gamma per channel of a OneStage record: 1.0 without a table, the fit of a channel's own
// table, or the gamma of the channel whose table it uses. The sizes are checked. False when a
// fit would read a sample that is not finite (it reads a table's middle one only).
bool fitChannelGammas(const int32_t *sizes, const double *samples, double *gammas) {
    const double *table = samples;
    for (int c = 0; c < 3; ++c) {
        const int32_t size = sizes[c];
        if (size == 0) {
            gammas[c] = 1.0;
        } else if (size > 0) {
            if (!std::isfinite(table[size / 2])) return false;
            gammas[c] = fitTableGamma(table, size);
            table += size;
        } else {
            gammas[c] = gammas[-size - 1];
        }
    }
    return true;
}

bool allFinite(const double *values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace

namespace huereg {

int32_t copyRgbValues(const BlockAccess &block, double *blackPoint, double *gammas) {
    if (!block.holdsRecord(0)) return CSD_ERR_VALUE;
    const CSDRecord &csd = *block.record();
    const bool exponents = csd.kind == CSD_KIND_CRYPTIC && csd.space == CSD_SPACE_RGBEXP;
    if (csd.kind != CSD_KIND_ONESTAGE && !exponents) return CSD_ERR_NOTRGB;
    if (!exponents) {
        const int32_t count = countTableSamples(csd.lmnTableSizes, 3);
        if (count < 0 || !block.holdsRecord(count)) return CSD_ERR_VALUE;
    }

    // Nothing that is not finite is handed out: such a record is refused before any output
    // is written.
    if (blackPoint != nullptr && !allFinite(csd.blackPoint, 3)) return CSD_ERR_VALUE;
    if (gammas != nullptr && exponents && !allFinite(csd.exponents, 3)) return CSD_ERR_VALUE;
    double fitted[3] =
        {};  // every element is written; g++ -O3 cannot see it through the references
    if (gammas != nullptr && !exponents &&
        !fitChannelGammas(csd.lmnTableSizes, huereg::recordSamples(&csd), fitted))
        return CSD_ERR_VALUE;

    if (blackPoint != nullptr) std::memcpy(blackPoint, csd.blackPoint, sizeof csd.blackPoint);
    if (gammas == nullptr) return CSD_EXPONENTS;
    if (exponents) {
        std::memcpy(gammas, csd.exponents, sizeof csd.exponents);
        return CSD_EXPONENTS;
    }
    std::memcpy(gammas, fitted, sizeof fitted);
    return CSD_OK;
}

}  // namespace huereg

extern "C" {

int32_t getCSDMatrixAndGammas(HGLOBAL record, double *matrix, double *white, double *blackPoint,
                              double *gammas) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    const huereg::BlockAccess block(record);
    if (block.data() == nullptr) return CSD_ERR_HANDLE;
    const int32_t result = huereg::copyRgbValues(block, blackPoint, gammas);
    if (result < 0) return result;
    const CSDRecord &csd = *block.record();
    if (matrix != nullptr) std::memcpy(matrix, csd.matrixLMN, sizeof csd.matrixLMN);
    if (white != nullptr) std::memcpy(white, csd.whitePoint, sizeof csd.whitePoint);
    return result;
}

int32_t getPrimaryChromas(const double *matrix, double *chromaticities) {
    return writePrimaryPairs(matrix, chromaticities) == 3 ? CSD_OK : CSD_ERR_VALUE;
}

}  // extern "C"
