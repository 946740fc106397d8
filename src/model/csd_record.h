// The descriptor record's byte layout, checked at compile time on every compiler.
//
// A record is an interface between applications and the library, fixed byte for byte like
// a file format: no padding, every double on a multiple of 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "huereg.h"

static_assert(offsetof(CSDRecord, kind) == 0);
static_assert(offsetof(CSDRecord, space) == 4);
static_assert(offsetof(CSDRecord, whitePoint) == 8);
static_assert(offsetof(CSDRecord, blackPoint) == 32);
static_assert(offsetof(CSDRecord, matrixLMN) == 56);
static_assert(offsetof(CSDRecord, exponents) == 128);
static_assert(offsetof(CSDRecord, matrixABC) == 128);
static_assert(offsetof(CSDRecord, lmnTableSizes) == 200);
static_assert(offsetof(CSDRecord, abcTableSizes) == 212);
static_assert(offsetof(CSDRecord, tableSamples) == 224);
static_assert(sizeof(CSDRecord) == 232);
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);

static_assert(sizeof(CSDChromaticities) == 64);
static_assert(offsetof(CSDChromaticities, yw) == 56);

namespace huereg {

// Bytes of a record with n table samples (the fixed part is the record without samples).
inline constexpr std::size_t kRecordFixedBytes = offsetof(CSDRecord, tableSamples);

// Largest number of table channels of a record (TwoStage: 3 LMN + 3 ABC).
inline constexpr int kMaxTableChannels = 6;

// The table sizes as one list: the three LMN sizes, then the three ABC sizes.
inline void copyTableSizes(const CSDRecord &csd, int32_t sizes[kMaxTableChannels]) {
    for (int c = 0; c < 3; ++c) {
        sizes[c] = csd.lmnTableSizes[c];
        sizes[3 + c] = csd.abcTableSizes[c];
    }
}

// The samples that follow the fixed part in the record's block (as many as its sizes say).
inline const double *recordSamples(const CSDRecord *csd) {
    return reinterpret_cast<const double *>(reinterpret_cast<const unsigned char *>(csd) +
                                            kRecordFixedBytes);
}
inline double *recordSamples(CSDRecord *csd) {
    return reinterpret_cast<double *>(reinterpret_cast<unsigned char *>(csd) + kRecordFixedBytes);
}

// A Cryptic record of a space that has only its white and black points (CIEXYZ, CIELAB).
inline bool isCrypticPointsOnly(const CSDRecord &csd) {
    return csd.kind == CSD_KIND_CRYPTIC &&
           (csd.space == CSD_SPACE_CIEXYZ || csd.space == CSD_SPACE_CIELAB);
}

}  // namespace huereg
