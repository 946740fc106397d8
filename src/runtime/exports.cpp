// The library's exports, as exports.table lists them, in the Windows API calling convention.
// Each forwards to the operation that does the work, which has a name of its own: programs
// that take the exports from HUEREG32.dll link every object of the library but runtime/'s
// beside it, and nothing is defined twice.
#include "colorimetry/rgb_chromaticities.h"
#include "huereg.h"
#include "store/store_reader.h"
#include "store/store_update.h"

extern "C" {

int32_t WINAPI getRGBChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities,
                                   double *blackPoint, double *gammas) {
    return getCSDChromasGammas(record, chromaticities, blackPoint, gammas);
}

int32_t WINAPI CCSDUpdate(HGLOBAL record, const char *creator, const char *description) {
    return updateCurrentCSD(record, creator, description);
}

// `reserved` is not read.
HGLOBAL WINAPI mkCSDUsingChromsExps(const CSDChromaticities *chromaticities, int32_t /*reserved*/,
                                    const double *exponents) {
    return newCSDUsingChromsExps(chromaticities, exponents);
}

int32_t WINAPI CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                           int32_t *kind, int32_t *space) {
    return getCurrentCSDInfo(record, version, creator, description, kind, space);
}

}  // extern "C"
