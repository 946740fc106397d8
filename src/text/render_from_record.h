// The step that every renderer of a record's text takes first: the record read from its block.
#pragma once

#include "huereg.h"
#include "model/global_block.h"
#include "platform/win32api.h"

namespace huereg {

// render(record, csd) with the record's block read for the call; null for a null handle or one
// that is not a block's.
template <typename Render>
HGLOBAL renderFromRecord(HGLOBAL record, Render render) {
    if (record == nullptr) return nullptr;
    const BlockAccess block(record);
    if (block.data() == nullptr) return nullptr;
    return render(record, *block.record());
}

}  // namespace huereg
