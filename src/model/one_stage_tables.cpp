/*
 * Checks the block step by step, from handle to fixed part, kind and samples, before anything is
 * copied out.
 */
#include "model/one_stage_tables.h"

#include <cstring>

#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"

extern "C" int32_t getOneStageTables(HGLOBAL record, int32_t *sizes, double *samples,
                                     int32_t capacity) {
    if (record == nullptr) return CSD_ERR_HANDLE;
    const huereg::BlockAccess block(record);
    if (block.data() == nullptr) return CSD_ERR_HANDLE;
    // Comes before any field is read, since the kind and the sizes lie in the fixed part.
    if (!block.holdsRecord(0)) return CSD_ERR_VALUE;
    const CSDRecord *csd = block.record();
    int32_t result = CSD_OK;
    const int32_t count = countTableSamples(csd->lmnTableSizes, 3);
    if (csd->kind != CSD_KIND_ONESTAGE) {
        result = CSD_ERR_KIND;
    } else if (count < 0 || !block.holdsRecord(count)) {
        result = CSD_ERR_VALUE;
    } else {
        // Written before the capacity test, so after CSD_ERR_FAIL the caller can add up the
        // positive sizes and call again with enough room.
        std::memcpy(sizes, csd->lmnTableSizes, sizeof csd->lmnTableSizes);
        if (count > capacity) {
            result = CSD_ERR_FAIL;
        } else if (count > 0) {
            std::memcpy(samples, huereg::recordSamples(csd),
                        sizeof(double) * static_cast<size_t>(count));
        }
    }
    return result;
}
