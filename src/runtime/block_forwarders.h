// One-call helpers over the global memory calls, kept for callers that work with records
// through the library alone.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// Stores the version of the store format, 0.006 (kStoreVersionNumber), through `version`
// when it is not null. Always gives CSD_OK.
int32_t getCSDFormatVersion(double *version);

// GlobalLock(block): the block's address, or null.
void *lockCSD(HGLOBAL block);

// GlobalUnlock(block).
int32_t unlockCSD(HGLOBAL block);

// GlobalFree(block): null when the block was freed, else the block.
HGLOBAL releaseCSD(HGLOBAL block);

}  // extern "C"
