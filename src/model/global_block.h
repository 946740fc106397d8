// The two steps that every operation making or reading a block repeats: a new movable block
// handed back locked, and a record read while its block is locked.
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

// render(record, csd) with the record's block locked for the call, unlocked afterwards; null
// for a null handle or one that cannot be locked.
template <typename Render>
HGLOBAL renderFromRecord(HGLOBAL record, Render render) {
    if (record == nullptr) return nullptr;
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    if (csd == nullptr) return nullptr;
    HGLOBAL text = render(record, *csd);
    GlobalUnlock(record);
    return text;
}

}  // namespace huereg
