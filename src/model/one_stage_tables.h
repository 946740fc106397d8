// Copy-out of a OneStage record's tables into caller arrays.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// Writes the three LMN table sizes and copies the n samples into `samples` (capacity
// doubles). CSD_ERR_HANDLE: null or unlockable handle; CSD_ERR_KIND: not OneStage;
// CSD_ERR_VALUE: sizes break the rules, or the block is shorter than the fixed part or than
// the samples the sizes imply (nothing written); CSD_ERR_FAIL: more samples than
// the capacity (sizes written, no sample); CSD_OK otherwise.
int32_t getOneStageTables(HGLOBAL record, int32_t *sizes, double *samples, int32_t capacity);

}  // extern "C"
