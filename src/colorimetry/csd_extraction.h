// The chromaticities, black point and gammas of an RGB record: the inverse of building one
// from primaries.
//
// Accepted records are OneStage (gammas fitted to the channels' tables) and Cryptic/RGBExp
// (gammas are the exponents). Each output may be null: it is then neither computed nor
// written. The record is only read, and unlocked again on every path.
#pragma once

#include <cstdint>

#include "huereg.h"
#include "platform/win32api.h"

extern "C" {

// The exported extraction (ordinal 6). Results:
//   CSD_OK          gammas fitted to the record's tables;
//   CSD_EXPONENTS   gammas are the record's exponents, or no gammas were asked for;
//   CSD_ERR_HANDLE  null handle, or a block that cannot be locked; nothing written;
//   CSD_ERR_NOTRGB  neither OneStage nor Cryptic/RGBExp; nothing written;
//   CSD_ERR_VALUE   a block too small for the record, or OneStage sizes that break the table
//                   rules (nothing written); or chromaticities were asked for and a primary's
//                   X + Y + Z is not above 0 (the pairs before it written) or the white's is 0
//                   (the primaries' pairs written). The black point and gammas are written
//                   before the chromaticities are tested.
int32_t WINAPI getRGBChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities,
                                   double *blackPoint, double *gammas);

// Copies the matrix (9 doubles), white (3) and black point (3) out of the record and finds the
// gammas (3): getRGBChromasGammas without the chromaticities. Gives CSD_OK, CSD_EXPONENTS,
// CSD_ERR_HANDLE, CSD_ERR_NOTRGB or CSD_ERR_VALUE as above.
int32_t getCSDMatrixAndGammas(HGLOBAL record, double *matrix, double *white, double *blackPoint,
                              double *gammas);

// The x, y pairs of the three primaries of a matrix, written in order. CSD_ERR_VALUE at the
// first primary whose X + Y + Z is not greater than 0 (or not a number); the pairs before it
// are written.
int32_t getPrimaryChromas(const double *matrix, double *chromaticities);

}  // extern "C"
