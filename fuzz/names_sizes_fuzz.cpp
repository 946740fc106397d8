// Any bytes as a name, codes and table sizes. Input: one length byte L (name of L % 65
// bytes follows), then six little-endian int32 table sizes, then (selector, code) int32
// pairs. Names must come back zero-terminated inside the documented buffer, known names
// must map back to themselves, and countTableSamples must refuse or give the exact sum of
// the positive sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "huereg.h"
#include "model/csd_names.h"
#include "model/table_sizes.h"

namespace {

constexpr std::size_t kMaxNameBytes = 64;
constexpr int kMaxPairs = 16;
constexpr char kUntouched = '\x5a';

struct Reader {
    const uint8_t *data;
    std::size_t size;
    std::size_t at = 0;

    int32_t int32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            const uint32_t byte = at < size ? data[at] : 0;
            value |= byte << (8 * i);
        }
        return static_cast<int32_t>(value);
    }
    bool done() const { return at >= size; }
};

// The buffer is exactly the documented size on the heap, so a write past it is caught.
// Gives the result; the name written is checked to be zero-terminated inside the buffer.
int32_t codeToName(int32_t selector, int32_t code, char *copyOut) {
    auto name = std::make_unique<char[]>(kCsdNameBufferSize);
    std::memset(name.get(), kUntouched, kCsdNameBufferSize);
    const int32_t result = csdCodeToName(selector, code, name.get());
    if (result == CSD_ERR_KIND) {
        if (selector != CSD_CLASS_KIND) abort();
        for (int i = 0; i < kCsdNameBufferSize; ++i) {
            if (name[i] != kUntouched) abort();  // the buffer must stay untouched
        }
        copyOut[0] = '\0';
        return result;
    }
    if (result != CSD_OK && result != CSD_SPACE_UNKNOWN) abort();
    const std::size_t length = strnlen(name.get(), kCsdNameBufferSize);
    if (length == 0 || length >= static_cast<std::size_t>(kCsdNameBufferSize)) abort();
    std::memcpy(copyOut, name.get(), length + 1);
    // An unknown space is named "unknown", and that name is never a code.
    if (result == CSD_SPACE_UNKNOWN && std::strcmp(copyOut, "unknown") != 0) abort();
    // Every name written maps back to the code it was written for.
    if (result == CSD_OK && csdNameToCode(copyOut) != code) abort();
    return result;
}

void checkName(const char *name) {
    const int32_t code = csdNameToCode(name);
    if (code == -1) return;
    const bool kind = code == CSD_KIND_CRYPTIC || code == CSD_KIND_ONESTAGE ||
                      code == CSD_KIND_TWOSTAGE;
    char back[kCsdNameBufferSize];
    if (codeToName(kind ? CSD_CLASS_KIND : CSD_CLASS_SPACE, code, back) != CSD_OK) abort();
    if (std::strcmp(back, name) != 0) abort();  // the match is of the whole text
}

void checkSizes(const int32_t sizes[6]) {
    for (const int32_t channels : {3, 6}) {
        const int32_t result = countTableSamples(sizes, channels);
        if (result < 0) continue;
        int64_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += std::max<int32_t>(sizes[c], 0);
        if (sum != result) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const std::size_t wanted = size > 0 ? data[0] % (kMaxNameBytes + 1) : 0;
    in.at = 1;
    const std::size_t length = std::min(wanted, size > 1 ? size - 1 : 0);
    char name[kMaxNameBytes + 1] = {};
    if (length > 0) std::memcpy(name, data + 1, length);
    in.at += length;
    checkName(name);

    int32_t sizes[6];
    for (int32_t &s : sizes) s = in.int32();
    checkSizes(sizes);

    char written[kCsdNameBufferSize];
    for (int pair = 0; pair < kMaxPairs && !in.done(); ++pair) {
        const int32_t selector = in.int32();
        const int32_t code = in.int32();
        codeToName(selector, code, written);
        codeToName(CSD_CLASS_KIND, code, written);
        codeToName(CSD_CLASS_SPACE, code, written);
    }
    return 0;
}
