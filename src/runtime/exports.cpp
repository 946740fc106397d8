// The library's exports, as exports.table lists them, in the Windows API calling convention.
// Each forwards to the operation that does the work, which has a name of its own: programs
// that take the exports from HUEREG32.dll link every object of the library but runtime/'s
// beside it, and nothing is defined twice.
#include <type_traits>

#include "colorimetry/rgb_chromaticities.h"
#include "huereg.h"
#include "store/store_reader.h"
#include "store/store_update.h"

namespace {

// Runs an operation and, when it succeeds, gives the caller back the last error it had: the
// causes that the steps of a success meet on the way (the store file that the first update
// finds missing, a lock file found already there) are no failure, and a caller that looks
// at the last error after a success must not take them for one.
template <typename Operation>
auto keepingCallersCauseOnSuccess(Operation operation) {
    const DWORD callersCause = GetLastError();
    const auto result = operation();
    bool succeeded;
    if constexpr (std::is_pointer_v<decltype(result)>) {
        succeeded = result != nullptr;
    } else {
        succeeded = result >= 0;
    }
    if (succeeded) SetLastError(callersCause);
    return result;
}

}  // namespace

extern "C" {

int32_t WINAPI getRGBChromasGammas(HGLOBAL record, CSDChromaticities *chromaticities,
                                   double *blackPoint, double *gammas) {
    return keepingCallersCauseOnSuccess(
        [&] { return getCSDChromasGammas(record, chromaticities, blackPoint, gammas); });
}

int32_t WINAPI CCSDUpdate(HGLOBAL record, const char *creator, const char *description) {
    return keepingCallersCauseOnSuccess(
        [&] { return updateCurrentCSD(record, creator, description); });
}

// `reserved` is not read.
HGLOBAL WINAPI mkCSDUsingChromsExps(const CSDChromaticities *chromaticities, int32_t /*reserved*/,
                                    const double *exponents) {
    return keepingCallersCauseOnSuccess(
        [&] { return newCSDUsingChromsExps(chromaticities, exponents); });
}

int32_t WINAPI CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                           int32_t *kind, int32_t *space) {
    return keepingCallersCauseOnSuccess(
        [&] { return getCurrentCSDInfo(record, version, creator, description, kind, space); });
}

}  // extern "C"
