// The reader's memory: one reading of a stored OneStage record allocates the loaded text and
// the record, and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "huereg.h"
#include "platform/posix/fault_injection.h"
#include "support/store_fixture.h"

namespace huereg_test {
namespace {

class AllocationTest : public StoreTest {};

// The record is stored before hostResetFaults, so the count of 2 covers the reading alone and not
// what storing it allocated.
TEST_F(AllocationTest, ReadingAOneStageRecordAllocatesTheTextAndTheRecordOnly) {
    CSDRecord stored = sentinelRecord();
    stored.kind = CSD_KIND_ONESTAGE;
    stored.space = CSD_SPACE_RGB;
    const double white[3] = {0.9505, 1.0, 1.089};
    const double zero[3] = {0.0, 0.0, 0.0};
    const double matrix[9] = {0.4125, 0.2127, 0.0193, 0.3576, 0.7152, 0.1192, 0.1804, 0.0722, 0.9503};
    std::memcpy(stored.whitePoint, white, sizeof white);
    std::memcpy(stored.blackPoint, zero, sizeof zero);
    std::memcpy(stored.matrixLMN, matrix, sizeof matrix);
    const int32_t sizes[3] = {256, 256, 256};
    std::memcpy(stored.lmnTableSizes, sizes, sizeof sizes);
    // Three tables of 256 samples each, 768 in all, as lmnTableSizes says; k % 256 restarts the
    // ramp from 0 to 1 at the start of each table.
    std::vector<double> samples(768);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<double>(k % 256) / 255.0;
    ASSERT_EQ(storeRecord(stored, "Calibrator", "Monitor 1", samples), CSD_OK);

    hostResetFaults();
    HGLOBAL record = nullptr;
    char version[256], creator[256], description[256];
    ASSERT_EQ(CCSDGetInfo(&record, version, creator, description, nullptr, nullptr), CSD_OK);
    EXPECT_EQ(hostCallCount(HOST_CALL_GLOBAL_ALLOC), 2);
    // The fixed part of 224 bytes and 768 samples of 8 bytes make 6368 bytes, so the block holds
    // the record with no room to spare.
    EXPECT_EQ(GlobalSize(record), 224u + 8u * samples.size());
    GlobalFree(record);
}

}  // namespace
}  // namespace huereg_test
