// What every operation making or reading a block needs: a new movable block handed back
// locked, and whether a record's block holds its samples.
#pragma once

#include <cstdint>

#include "huereg.h"
#include "model/csd_record.h"
#include "platform/win32api.h"

namespace huereg {

// A new movable block of `bytes`, locked: its address, with its handle in *block. Null, and
// null in *block with nothing left allocated, when the size does not fit the address space,
// there is no memory or the block cannot be locked.
inline void *allocateLocked(uint64_t bytes, HGLOBAL *block, UINT extraFlags = 0) {
    *block = nullptr;
    if (bytes > SIZE_MAX) return nullptr;
    HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE | extraFlags, static_cast<SIZE_T>(bytes));
    if (made == nullptr) return nullptr;
    void *data = GlobalLock(made);
    if (data == nullptr) {
        GlobalFree(made);
        return nullptr;
    }
    *block = made;
    return data;
}

// True when a record's block holds the fixed part and `samples` samples after it: a caller's
// block need not be as long as its record says, and nothing beyond it is ever read.
inline bool blockHoldsRecord(HGLOBAL record, int64_t samples) {
    return samples >= 0 &&
           GlobalSize(record) >= kRecordFixedBytes + sizeof(double) * static_cast<uint64_t>(samples);
}

}  // namespace huereg
