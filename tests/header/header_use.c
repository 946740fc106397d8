/* A program's use of the public header, compiled by check_header.cmake as C99, C11 and C++98
 * to C++20 with warnings as errors: each language takes the header whole, the record's
 * members keep their names, and its layout stays the same in every one. */
#include <stddef.h>

#include "huereg.h"

#define HUEREG_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]
HUEREG_CHECK(kind_at_0, offsetof(CSDRecord, kind) == 0);
HUEREG_CHECK(white_at_8, offsetof(CSDRecord, whitePoint) == 8);
HUEREG_CHECK(black_at_32, offsetof(CSDRecord, blackPoint) == 32);
HUEREG_CHECK(matrix_lmn_at_56, offsetof(CSDRecord, matrixLMN) == 56);
HUEREG_CHECK(exponents_at_128, offsetof(CSDRecord, exponents) == 128);
HUEREG_CHECK(matrix_abc_at_128, offsetof(CSDRecord, matrixABC) == 128);
HUEREG_CHECK(lmn_sizes_at_200, offsetof(CSDRecord, lmnTableSizes) == 200);
HUEREG_CHECK(abc_sizes_at_212, offsetof(CSDRecord, abcTableSizes) == 212);
HUEREG_CHECK(samples_at_224, offsetof(CSDRecord, tableSamples) == 224);
HUEREG_CHECK(record_of_232, sizeof(CSDRecord) == 232);
HUEREG_CHECK(chromaticities_of_64, sizeof(CSDChromaticities) == 64);

int useInterface(void);

int useInterface(void) {
    CSDChromaticities primaries = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    double gammas[3];
    int32_t result = CSD_ERR_HANDLE;
    HGLOBAL record = mkCSDUsingChromsExps(&primaries, 0, NULL);
    CSDRecord *csd = (CSDRecord *)GlobalLock(record);
    if (csd != NULL) {
        csd->exponents[0] = 2.2;
        csd->matrixABC[8] = 1.0;
        GlobalUnlock(record);
        result = getRGBChromasGammas(record, &primaries, NULL, gammas);
    }
#ifndef _WIN32
    if (result < 0 && CCSDLastError() == HUEREG_ERROR_INVALID_HANDLE)
        return CCSDErrorText(CCSDLastError())[0];
#endif
    GlobalFree(record);
    return (int)result;
}
