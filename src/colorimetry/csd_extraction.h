// The chromaticities, black point and gammas of an RGB record: the inverse of building one
// from primaries.
//
// Accepted records are OneStage (gammas fitted to the channels' tables) and Cryptic/RGBExp
// (gammas are the exponents). Each output may be null: it is then neither computed nor
// written. The record is only read, and unlocked again on every path.
#pragma once

#include <cstdint>

#include "huereg.h"
#include "model/global_block.h"
#include "platform/win32api.h"

namespace huereg {

// Checks that the block holds an RGB record whole, copies its black point and finds its
// gammas; on success the caller reads the rest from block.record() while it holds the block.
// Gives the codes of getCSDMatrixAndGammas.
int32_t copyRgbValues(const BlockAccess &block, double *blackPoint, double *gammas);

}  // namespace huereg

extern "C" {

// Copies the matrix (9 doubles), white (3) and black point (3) out of the record and finds the
// gammas (3): getCSDChromasGammas (rgb_chromaticities.h) without the chromaticities. Gives
// CSD_OK, CSD_EXPONENTS, CSD_ERR_HANDLE, CSD_ERR_NOTRGB or CSD_ERR_VALUE as that says.
int32_t getCSDMatrixAndGammas(HGLOBAL record, double *matrix, double *white, double *blackPoint,
                              double *gammas);

// The x, y pairs of the three primaries of a matrix, written in order. CSD_ERR_VALUE at the
// first primary whose X + Y + Z is not greater than 0 (or not a number); the pairs before it
// are written.
int32_t getPrimaryChromas(const double *matrix, double *chromaticities);

}  // extern "C"
