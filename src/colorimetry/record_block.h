// What the record builders share: the size of a new record's block, the default white,
// taking a record's white point from its matrix, and the cause a failed build leaves.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/csd_record.h"
#include "model/global_block.h"
#include "platform/win32api.h"

namespace huereg {

// A new record's block holds the record type whole (the fixed part and the place of one
// sample) and then its samples: 232 + 8 * n bytes. Readers rely on 224 + 8 * n only.
inline constexpr uint64_t kBuiltRecordBytes = sizeof(CSDRecord);

// The white of a builder that is given neither a white nor a matrix (about D65 at Y = 1).
inline constexpr double kDefaultWhite[3] = {0.9505, 1.0, 1.089};

// How far from 1 the Y of a white taken from a matrix may be.
inline constexpr double kWhiteLuminanceTolerance = 1e-9;

// A new movable block for a record of `samples` samples, to fill and end with finishFilling,
// its handle in *record; null (no block left) when there is no memory or the size does not fit
// the address space.
inline CSDRecord *allocateNewRecord(int64_t samples, HGLOBAL *record) {
    *record = nullptr;
    if (samples < 0) return nullptr;
    const uint64_t bytes = kBuiltRecordBytes + sizeof(double) * static_cast<uint64_t>(samples);
    return static_cast<CSDRecord *>(allocateForFilling(bytes, record));
}

// Copies a matrix into a record a column at a time, X and Y together and Z alone: the pieces
// in which the extraction reads it back. A read that spans two stores still on their way to
// memory waits for both to land, and a record read just after it was built would stall so.
inline void storeMatrixByColumns(double *to, const double *from) {
    for (int i = 0; i < 9; i += 3) {
        std::memcpy(to + i, from + i, 2 * sizeof(double));
        to[i + 2] = from[i + 2];
    }
}

// The diagonal matrix of three values, every other element zero.
inline void setDiagonalMatrix(double *matrix, const double *diagonal) {
    for (int i = 0; i < 9; ++i) matrix[i] = 0.0;
    matrix[0] = diagonal[0];
    matrix[4] = diagonal[1];
    matrix[8] = diagonal[2];
}

// The white of a matrix: the sums of X, Y and Z over the three channels at full strength.
// False (white unusable) when Y is not within the tolerance of 1 or not a number, or X or Z
// is not finite (as each sum is whenever an element of its row is not: a record built so
// could be neither stored nor taken apart); otherwise Y is stored as exactly 1.0.
inline bool takeWhiteFromMatrix(const double *m, double *white) {
    white[0] = m[0] + m[3] + m[6];
    white[1] = m[1] + m[4] + m[7];
    white[2] = m[2] + m[5] + m[8];
    const double offset = 1.0 - white[1];
    if (!(offset >= -kWhiteLuminanceTolerance && offset <= kWhiteLuminanceTolerance)) return false;
    if (!std::isfinite(white[0]) || !std::isfinite(white[2])) return false;
    white[1] = 1.0;
    return true;
}

// What a builder's handle form gives for the builder's `result`: the new record, or null with
// the cause in the last error, ERROR_NOT_ENOUGH_MEMORY when no block could be had and
// ERROR_INVALID_PARAMETER for inputs the builder refuses.
inline HGLOBAL handOutBuilt(int32_t result, HGLOBAL record) {
    if (result >= 0) return record;
    SetLastError(result == CSD_ERR_ALLOC ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
}

}  // namespace huereg
