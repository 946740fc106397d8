// The step that every renderer of a record's text takes first: the record read from its block.
#pragma once

#include "huereg.h"
#include "model/global_block.h"
#include "platform/win32api.h"

namespace huereg {

// render(block) with the record's block read for the call; null for a null handle, one that is
// not a block's, or a block that does not hold a record's fixed part. The renderer checks the
// samples against the block with block.holdsRecord.
template <typename Render>
HGLOBAL renderFromRecord(HGLOBAL record, Render render) {
    if (record == nullptr) return nullptr;
    const BlockAccess block(record);
    if (block.data() == nullptr || !block.holdsRecord(0)) return nullptr;
    return render(block);
}

}  // namespace huereg
