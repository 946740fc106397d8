// Any bytes as a record: the first 224 bytes are the fixed part, the samples its table sizes
// imply follow. The renderers (the body text, the store's body and the dictionary) must give
// null or an unlocked zero-terminated text inside its block, leave the record unchanged and
// unlocked, and leak no block; getOneStageTables must give a result code and copy exactly
// the samples it reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dictionary/cie_dictionary.h"
#include "huereg.h"
#include "model/csd_record.h"
#include "model/one_stage_tables.h"
#include "model/table_sizes.h"
#include "platform/win32api.h"
#include "text/descriptor_writer.h"

using huereg::copyTableSizes;
using huereg::kMaxTableChannels;
using huereg::kRecordFixedBytes;
using huereg::recordSamples;

namespace {

// Keeps one run's block small enough for the fuzzer's speed and memory limit.
constexpr int32_t kMaxSamples = 4096;

int32_t impliedSamples(const CSDRecord &fixed) {
    int32_t sizes[kMaxTableChannels];
    copyTableSizes(fixed, sizes);
    int32_t channels = 0;
    if (fixed.kind == CSD_KIND_ONESTAGE) channels = 3;
    if (fixed.kind == CSD_KIND_TWOSTAGE) channels = 6;
    if (channels == 0) return 0;
    const int32_t n = countTableSamples(sizes, channels);
    return std::clamp(n, 0, kMaxSamples);
}

bool unlocked(HGLOBAL block) { return (GlobalFlags(block) & GMEM_LOCKCOUNT) == 0; }

// A rendered text: null, or zero-terminated inside its block, unlocked; freed here.
void checkText(HGLOBAL text) {
    if (text == nullptr) return;
    if (!unlocked(text)) abort();
    const SIZE_T size = GlobalSize(text);
    const char *chars = static_cast<const char *>(GlobalLock(text));
    if (chars == nullptr) abort();
    if (strnlen(chars, size) >= size) abort();
    GlobalUnlock(text);
    GlobalFree(text);
}

void checkRecord(HGLOBAL record, const std::vector<unsigned char> &copy) {
    if (!unlocked(record)) abort();
    const unsigned char *bytes = static_cast<const unsigned char *>(GlobalLock(record));
    if (bytes == nullptr) abort();
    if (std::memcmp(bytes, copy.data(), copy.size()) != 0) abort();
    GlobalUnlock(record);
}

void checkOneStageTables(HGLOBAL record, int32_t n) {
    int32_t sizes[3] = {};
    std::vector<double> samples(static_cast<std::size_t>(n) + 1);
    const int32_t result =
        getOneStageTables(record, sizes, samples.data(), static_cast<int32_t>(samples.size()));
    if (result != CSD_OK && result != CSD_ERR_KIND && result != CSD_ERR_VALUE &&
        result != CSD_ERR_FAIL)
        abort();
    if (!unlocked(record)) abort();
    if (result != CSD_OK) return;
    // Success copies the record's three LMN sizes and exactly the samples they imply.
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    if (csd == nullptr) abort();
    const int32_t count = countTableSamples(csd->lmnTableSizes, 3);
    const bool same =
        std::memcmp(sizes, csd->lmnTableSizes, sizeof sizes) == 0 && count >= 0 && count <= n &&
        std::memcmp(samples.data(), recordSamples(csd), sizeof(double) * count) == 0;
    GlobalUnlock(record);
    if (!same) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CSDRecord fixed{};
    std::memcpy(&fixed, data, std::min(size, kRecordFixedBytes));
    const int32_t n = impliedSamples(fixed);

    const std::size_t bytes = kRecordFixedBytes + 8 * static_cast<std::size_t>(n);
    std::vector<unsigned char> copy(bytes, 0);
    std::memcpy(copy.data(), data, std::min(size, bytes));

    const SIZE_T blocksBefore = hostGlobalBlockCount();
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (record == nullptr) abort();
    void *place = GlobalLock(record);
    if (place == nullptr) abort();
    std::memcpy(place, copy.data(), bytes);
    GlobalUnlock(record);

    checkText(renderDescriptorText(record));
    checkRecord(record, copy);
    checkText(renderStoreBody(record));
    checkRecord(record, copy);
    checkText(renderCIEDictionary(record));
    checkRecord(record, copy);
    checkOneStageTables(record, n);
    checkRecord(record, copy);

    GlobalFree(record);
    if (hostGlobalBlockCount() != blocksBefore) abort();  // a leaked block
    if (hostGlobalLockedBlockCount() != 0) abort();
    return 0;
}
