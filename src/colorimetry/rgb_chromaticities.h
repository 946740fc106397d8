// RGB records made from chromaticities and taken back to them: what the exports
// mkCSDUsingChromsExps and getRGBChromasGammas do (runtime/exports.cpp).
#pragma once

#include <cstdint>

#include "huereg.h"
#include "platform/win32api.h"

extern "C" {

// A new Cryptic/RGBExp record from the chromaticities and exponents (either null: the
// defaults), or null with the cause in the last error (ERROR_INVALID_PARAMETER for
// chromaticities that give no matrix or white, ERROR_NOT_ENOUGH_MEMORY):
// buildCSDUsingChromsExps in its handle form.
HGLOBAL newCSDUsingChromsExps(const CSDChromaticities *chromaticities, const double *exponents);

// The chromaticities, black point and gammas of an RGB record; no output asked for is given a
// value that is not finite. Results:
//   CSD_OK          gammas fitted to the record's tables;
//   CSD_EXPONENTS   gammas are the record's exponents, or no gammas were asked for;
//   CSD_ERR_HANDLE  null handle, or a block that cannot be locked; nothing written;
//   CSD_ERR_NOTRGB  neither OneStage nor Cryptic/RGBExp; nothing written;
//   CSD_ERR_VALUE   a block too small for the record, OneStage sizes that break the table
//                   rules, or a black point, exponent or fitted table sample asked for that
//                   is not finite (nothing written); or chromaticities were asked for and a
//                   primary's X + Y + Z is not above 0 or not finite (the pairs before it
//                   written) or the white's is 0 or not finite (the primaries' pairs
//                   written). The black point and gammas are written before the
//                   chromaticities are tested.
// Every failure leaves its cause in the last error: ERROR_INVALID_HANDLE for CSD_ERR_HANDLE,
// ERROR_BAD_FORMAT for a record refused.
int32_t getCSDChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities, double *blackPoint,
                            double *gammas);

}  // extern "C"
