/*
 * Adds no checks or state of its own: blocks go straight to the global memory calls, whose results
 * come back unchanged.
 */
#include "runtime/block_forwarders.h"

#include "huereg.h"
#include "text/store_format.h"

extern "C" {

int32_t getCSDFormatVersion(double *version) {
    if (version != nullptr) *version = huereg::kStoreVersionNumber;
    return CSD_OK;
}

void *lockCSD(HGLOBAL block) {
    return GlobalLock(block);
}

int32_t unlockCSD(HGLOBAL block) {
    // Zero also comes back when the last lock is released; the last error tells that from a
    // failure.
    return GlobalUnlock(block);
}

HGLOBAL releaseCSD(HGLOBAL block) {
    return GlobalFree(block);
}

}  // extern "C"
