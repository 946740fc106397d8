// Records of any named space: OneStage or TwoStage from points, matrices and tables, and the
// Cryptic CIEXYZ and CIELAB records that carry only their points.
//
// Builders that give a result code write *record only on success and give
// CSD_DEFAULTED when they filled a missing white, black point or matrix with its default.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// A OneStage record, or TwoStage when `matrixABC` is given or one of the last three sizes is
// not zero. `name` gives the space code (a name the table does not hold, or null: 128). Each
// input may be null: the white then comes from `matrixLMN`'s row sums (Y within 1e-9 of 1,
// stored as 1.0) or is 0.9505, 1.0, 1.089; the black point is zero; `matrixLMN` is the
// diagonal of the white; `matrixABC` is the identity; the six sizes are zeros. The sizes are
// stored as given and not checked against the table rules; the samples are the sum of the
// positive sizes. Results: CSD_OK, CSD_DEFAULTED, CSD_ERR_HANDLE (record null), CSD_ERR_VALUE
// (samples missing, or a white from the matrix whose Y is off), CSD_ERR_ALLOC.
int32_t buildCSDBySpaceName(HGLOBAL *record, const char *name, const double *whitePoint,
                            const double *blackPoint, const double *matrixLMN,
                            const double *matrixABC, const int32_t *sizes, const double *samples);

// Cryptic/CIEXYZ and Cryptic/CIELAB records from a white (null: the default) and a black point
// (null: zero). Success always gives CSD_DEFAULTED: the matrix is the diagonal of the white.
int32_t buildCrypticCIEXYZ(HGLOBAL *record, const double *whitePoint, const double *blackPoint);
int32_t buildCrypticCIELAB(HGLOBAL *record, const double *whitePoint, const double *blackPoint);

// buildCSDBySpaceName giving the new record's handle, or null on failure.
HGLOBAL mkCSDBySpaceName(const char *name, const double *whitePoint, const double *blackPoint,
                         const double *matrixLMN, const double *matrixABC, const int32_t *sizes,
                         const double *samples);

}  // extern "C"
