// A caller's block seen as a record, for the length of one call; the blocks themselves are the
// platform's (platform/block_access.h).
#pragma once

#include <cstdint>

#include "huereg.h"
#include "model/csd_record.h"
#include "platform/block_access.h"

namespace huereg {

// A caller's block, reached for the length of one call, with whether it holds a record's
// samples.
class BlockAccess : public BlockView {
  public:
    using BlockView::BlockView;

    const CSDRecord *record() const { return static_cast<const CSDRecord *>(data()); }
    // True when the block holds a record's fixed part and `samples` samples after it: a
    // caller's block need not be as long as its record says, and nothing beyond it is read.
    bool holdsRecord(int64_t samples) const {
        return samples >= 0 &&
               size() >= kRecordFixedBytes + sizeof(double) * static_cast<uint64_t>(samples);
    }
};

}  // namespace huereg
