// The step that every renderer of a record's text takes first: the record read while its
// block is locked.
#pragma once

#include "huereg.h"
#include "platform/win32api.h"

namespace huereg {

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
