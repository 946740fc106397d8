// Records built from the chromaticities of three primaries and a white, with three exponents
// (Cryptic/RGBExp) or three sampled tables (OneStage/RGB).
//
// The builders that give a result code write *record only on success; CSD_DEFAULTED
// instead of CSD_OK says that a missing matrix or missing exponents were filled with their
// defaults. The forms that give a handle give null on every failure. A new record's block is
// the caller's, unlocked; nothing of it is kept.
#pragma once

#include <cstdint>

#include "huereg.h"
#include "platform/win32api.h"

extern "C" {

// In the place of the first of three table sizes: build the exponent form, and read the data
// as three exponents. The other two sizes are not read.
inline constexpr int32_t CSD_EXPONENT_FORM = -255;

// The core builder. With `sizes` null or a table form: a OneStage/RGB record with the sizes
// (none: three zeros) and the samples they count from `data`, its black point the matrix
// times the channels' first samples. With the marker: Cryptic/RGBExp with the exponents in
// `data` (null: 2.4 each) and a zero black point. The white point is the matrix's row sums
// with Y exactly 1; without a matrix, the diagonal 0.9505, 1.0, 1.089. Results: CSD_OK,
// CSD_DEFAULTED, CSD_ERR_HANDLE (record null), CSD_ERR_VALUE (sizes that break the rules,
// samples missing, or a white whose Y is not within 1e-9 of 1), CSD_ERR_ALLOC.
int32_t buildCSDFromMatrix(HGLOBAL *record, const double *matrix, const int32_t *sizes,
                           const double *data);

// The matrix from the chromaticities (null: the default matrix), then the core builder with
// the exponent form. CSD_ERR_VALUE, before anything else, when the chromaticities give no
// matrix.
int32_t buildCSDUsingChromsExps(HGLOBAL *record, const CSDChromaticities *chromaticities,
                                const double *exponents);

// The same with the caller's three sizes (or the marker) and samples.
int32_t buildCSDUsingChromsTables(HGLOBAL *record, const CSDChromaticities *chromaticities,
                                  const int32_t *sizes, const double *samples);

// A OneStage/RGB record from chromaticities and tables (or Cryptic/RGBExp through the
// marker), or null. `reserved` is not read.
HGLOBAL mkCSDUsingChromsTables(const CSDChromaticities *chromaticities, int32_t reserved,
                               const int32_t *sizes, const double *samples);

// GlobalFree(record): null when the block was released, else the handle.
HGLOBAL freeCSD(HGLOBAL record);

}  // extern "C"
