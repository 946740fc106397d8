/*
 * Builds new RGB records from a matrix, or from chromaticities that are first turned into one,
 * with exponents or sampled tables as the transfer. The builders all end in buildCSDFromMatrix,
 * which checks its arguments, allocates a block, fills in white, matrix and transfer, and gives
 * the handle out last. The exponent form takes the same path as the table form, told apart by a
 * marker in the first size. Working matrices live on the stack and are copied into the record.
 */
#include "colorimetry/csd_builders.h"

#include <cstring>

#include "colorimetry/chroma_matrix.h"
#include "colorimetry/record_block.h"
#include "model/csd_record.h"
#include "model/table_sizes.h"

namespace {

constexpr double kDefaultExponent = 2.4;

// The first sample of each channel, that is its transfer at input 0: a channel's own first
// sample, 0 for a channel without a table, the first sample of the table a channel uses.
void findFirstSamples(const int32_t *sizes, const double *samples, double *first) {
    // Counts the samples passed so far: the tables lie end to end, and only a channel with its own
    // table takes up room. Sizes 4, 0, -1 give samples[0], 0.0 and, through index -(-1) - 1 = 0,
    // the first channel's value again.
    int64_t next = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t size = sizes[c];
        if (size > 0) {
            first[c] = samples[next];
            next += size;
        } else if (size == 0) {
            first[c] = 0.0;
        } else {
            first[c] = first[-size - 1];  // an earlier channel: the sizes are checked
        }
    }
}

// Touches `result` only when the exponents are missing, so a CSD_DEFAULTED already set for a
// missing matrix is kept.
void fillExponentForm(CSDRecord *csd, const double *exponents, int32_t &result) {
    csd->kind = CSD_KIND_CRYPTIC;
    csd->space = CSD_SPACE_RGBEXP;
    for (double &v : csd->blackPoint) v = 0.0;
    if (exponents != nullptr) {
        std::memcpy(csd->exponents, exponents, sizeof csd->exponents);
    } else {
        for (double &v : csd->exponents) v = kDefaultExponent;
        result = CSD_DEFAULTED;
    }
}

void fillTableForm(CSDRecord *csd, const double *matrix, const int32_t *sizes,
                   const double *samples, int32_t count) {
    csd->kind = CSD_KIND_ONESTAGE;
    csd->space = CSD_SPACE_RGB;
    if (sizes == nullptr) {
        for (double &v : csd->blackPoint) v = 0.0;
        for (int32_t &s : csd->lmnTableSizes) s = 0;
        return;
    }
    double first[3] = {};  // every element is written; g++ cannot see it through the sizes
    findFirstSamples(sizes, samples, first);
    // With the default matrix and first samples of 0.1 each this gives 0.09505, 0.1, 0.1089.
    applyMatrixLMN(first, matrix, csd->blackPoint);
    std::memcpy(csd->lmnTableSizes, sizes, sizeof csd->lmnTableSizes);
    if (count > 0) {
        std::memcpy(huereg::recordSamples(csd), samples,
                    sizeof(double) * static_cast<size_t>(count));
    }
}

}  // namespace

extern "C" {

int32_t buildCSDFromMatrix(HGLOBAL *record, const double *matrix, const int32_t *sizes,
                           const double *data) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    // The marker keeps `count` at 0, so the block gets no room for samples and null `data` passes
    // the test below.
    const bool exponentForm = sizes != nullptr && sizes[0] == CSD_EXPONENT_FORM;
    int32_t count = 0;
    if (sizes != nullptr && !exponentForm) {
        count = countTableSamples(sizes, 3);
        if (count < 0) return CSD_ERR_VALUE;
    }
    if (count > 0 && data == nullptr) return CSD_ERR_VALUE;

    int32_t result = CSD_OK;
    // Declared at this level because `matrix` may point to it until the record is filled.
    double defaultMatrix[9];
    if (matrix == nullptr) {
        huereg::setDiagonalMatrix(defaultMatrix, huereg::kDefaultWhite);
        matrix = defaultMatrix;
        result = CSD_DEFAULTED;
    }

    HGLOBAL block;
    CSDRecord *csd = huereg::allocateNewRecord(count, &block);
    if (csd == nullptr) return CSD_ERR_ALLOC;
    // The block is only written: reading back wide what was just written narrow stalls the
    // processor on every build.
    if (!huereg::takeWhiteFromMatrix(matrix, csd->whitePoint)) {
        // The block is ended before it is freed, and *record has not been written yet, so the
        // caller's handle stays as it was.
        huereg::finishFilling(block);
        GlobalFree(block);
        return CSD_ERR_VALUE;
    }
    huereg::storeMatrixByColumns(csd->matrixLMN, matrix);
    if (exponentForm) {
        fillExponentForm(csd, data, result);
    } else {
        fillTableForm(csd, matrix, sizes, data, count);
    }
    huereg::finishFilling(block);
    *record = block;
    return result;
}

int32_t buildCSDUsingChromsExps(HGLOBAL *record, const CSDChromaticities *chromaticities,
                                const double *exponents) {
    const int32_t exponentForm[3] = {CSD_EXPONENT_FORM, 0, 0};
    return buildCSDUsingChromsTables(record, chromaticities, exponentForm, exponents);
}

int32_t buildCSDUsingChromsTables(HGLOBAL *record, const CSDChromaticities *chromaticities,
                                  const int32_t *sizes, const double *samples) {
    double matrix[9];
    // This test comes before the one for a null `record`, so chromaticities without a matrix give
    // CSD_ERR_VALUE even then.
    if (chromaticities != nullptr && mkMatrixUsingChroms(chromaticities, matrix) != CSD_OK)
        return CSD_ERR_VALUE;
    return buildCSDFromMatrix(record, chromaticities != nullptr ? matrix : nullptr, sizes, samples);
}

HGLOBAL mkCSDUsingChromsTables(const CSDChromaticities *chromaticities, int32_t reserved,
                               const int32_t *sizes, const double *samples) {
    (void)reserved;
    HGLOBAL record = nullptr;
    const int32_t result = buildCSDUsingChromsTables(&record, chromaticities, sizes, samples);
    return huereg::handOutBuilt(result, record);
}

HGLOBAL freeCSD(HGLOBAL record) {
    return GlobalFree(record);
}

}  // extern "C"
