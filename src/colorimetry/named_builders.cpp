/*
 * Fills a new record from optional points, matrices and tables, putting a default in the place of
 * what is missing. The builders all go through buildBySpaceName; the two Cryptic ones fix the kind
 * and the name and pass no matrices or tables. Its order matters: the white is settled before the
 * LMN matrix, whose default is made from it, and the handle is given out only after the samples
 * are in and the block is finished.
 */
#include "colorimetry/named_builders.h"

#include <cstring>

#include "colorimetry/record_block.h"
#include "huereg.h"
#include "model/csd_names.h"
#include "model/csd_record.h"

namespace {

constexpr double kIdentityDiagonal[3] = {1.0, 1.0, 1.0};

// A nonzero size among the last three is enough, a negative one too, so a second stage can be
// asked for without its matrix.
bool hasAbcStage(const double *matrixABC, const int32_t *sizes) {
    return matrixABC != nullptr ||
           (sizes != nullptr && (sizes[3] != 0 || sizes[4] != 0 || sizes[5] != 0));
}

// The number of samples the sizes imply, the sum of the positive ones; 64 bits, so that no
// sum of six sizes can wrap.
int64_t sumPositiveSizes(const int32_t *sizes) {
    int64_t count = 0;
    if (sizes == nullptr) return 0;
    for (int c = 0; c < huereg::kMaxTableChannels; ++c) {
        // A negative size adds nothing: 256, -1, -1, 0, 0, 0 gives 256 samples.
        if (sizes[c] > 0) count += sizes[c];
    }
    return count;
}

// The kind a record built by name gets from its stages.
constexpr int32_t kKindByStages = -1;

// buildCSDBySpaceName, with `kind` the record's kind or kKindByStages.
int32_t buildBySpaceName(HGLOBAL *record, int32_t kind, const char *name, const double *whitePoint,
                         const double *blackPoint, const double *matrixLMN, const double *matrixABC,
                         const int32_t *sizes, const double *samples) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    const int64_t count = sumPositiveSizes(sizes);
    if (count > 0 && samples == nullptr) return CSD_ERR_VALUE;

    HGLOBAL block;
    CSDRecord *csd = huereg::allocateNewRecord(count, &block);
    if (csd == nullptr) return CSD_ERR_ALLOC;

    // One flag stands for every default: it does not tell which input was missing, and an unknown
    // name does not set it.
    int32_t result = CSD_OK;
    const bool twoStage = hasAbcStage(matrixABC, sizes);
    if (kind == kKindByStages) kind = twoStage ? CSD_KIND_TWOSTAGE : CSD_KIND_ONESTAGE;
    csd->kind = kind;
    const int32_t code = csdNameToCode(name);
    csd->space = code == -1 ? CSD_SPACE_UNKNOWN : code;
    for (int c = 0; c < 3; ++c) {
        csd->lmnTableSizes[c] = sizes != nullptr ? sizes[c] : 0;
        csd->abcTableSizes[c] = sizes != nullptr ? sizes[3 + c] : 0;
    }

    // A given white wins, and the matrix's own is then not looked at: a matrix whose Y elements
    // sum to 0.9 is accepted with a white but refused without one.
    if (whitePoint != nullptr) {
        std::memcpy(csd->whitePoint, whitePoint, sizeof csd->whitePoint);
    } else if (matrixLMN != nullptr) {
        if (!huereg::takeWhiteFromMatrix(matrixLMN, csd->whitePoint)) {
            // The allocation has already succeeded here, so the block has to be finished and
            // released before leaving.
            huereg::finishFilling(block);
            GlobalFree(block);
            return CSD_ERR_VALUE;
        }
    } else {
        std::memcpy(csd->whitePoint, huereg::kDefaultWhite, sizeof csd->whitePoint);
        result = CSD_DEFAULTED;
    }

    if (blackPoint != nullptr) {
        std::memcpy(csd->blackPoint, blackPoint, sizeof csd->blackPoint);
    } else {
        for (double &v : csd->blackPoint) v = 0.0;
        result = CSD_DEFAULTED;
    }

    if (matrixLMN != nullptr) {
        huereg::storeMatrixByColumns(csd->matrixLMN, matrixLMN);
    } else {
        // Reads the white back from the record, so it fits whether that was given or defaulted;
        // the row sums of this diagonal give the same white again.
        huereg::setDiagonalMatrix(csd->matrixLMN, csd->whitePoint);
        result = CSD_DEFAULTED;
    }

    if (twoStage) {
        if (matrixABC != nullptr) {
            std::memcpy(csd->matrixABC, matrixABC, sizeof csd->matrixABC);
        } else {
            // Reached when only the sizes asked for the second stage.
            huereg::setDiagonalMatrix(csd->matrixABC, kIdentityDiagonal);
            result = CSD_DEFAULTED;
        }
    }

    // Without samples to copy, `samples` may be null and must not reach memcpy.
    if (count > 0) {
        std::memcpy(huereg::recordSamples(csd), samples,
                    sizeof(double) * static_cast<size_t>(count));
    }
    huereg::finishFilling(block);
    *record = block;
    return result;
}

}  // namespace

extern "C" {

int32_t buildCSDBySpaceName(HGLOBAL *record, const char *name, const double *whitePoint,
                            const double *blackPoint, const double *matrixLMN,
                            const double *matrixABC, const int32_t *sizes, const double *samples) {
    return buildBySpaceName(record, kKindByStages, name, whitePoint, blackPoint, matrixLMN,
                            matrixABC, sizes, samples);
}

int32_t buildCrypticCIEXYZ(HGLOBAL *record, const double *whitePoint, const double *blackPoint) {
    return buildBySpaceName(record, CSD_KIND_CRYPTIC, "CIEXYZ", whitePoint, blackPoint, nullptr,
                            nullptr, nullptr, nullptr);
}

int32_t buildCrypticCIELAB(HGLOBAL *record, const double *whitePoint, const double *blackPoint) {
    return buildBySpaceName(record, CSD_KIND_CRYPTIC, "CIELAB", whitePoint, blackPoint, nullptr,
                            nullptr, nullptr, nullptr);
}

HGLOBAL mkCSDBySpaceName(const char *name, const double *whitePoint, const double *blackPoint,
                         const double *matrixLMN, const double *matrixABC, const int32_t *sizes,
                         const double *samples) {
    HGLOBAL record = nullptr;
    // A record with defaults filled in is handed out like any other; the caller of this form is
    // not told.
    const int32_t result = buildCSDBySpaceName(&record, name, whitePoint, blackPoint, matrixLMN,
                                               matrixABC, sizes, samples);
    return huereg::handOutBuilt(result, record);
}

}  // extern "C"
