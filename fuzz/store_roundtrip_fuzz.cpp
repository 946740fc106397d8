// Any bytes as a record to store: CCSDUpdate either stores it, and CCSDGetInfo then reads
// back the same kind, space, table sizes (a shared table as its own copy) and values within
// the written decimals, or refuses it, and then the current file is byte for byte what it
// was and no temporary file is left. No block is leaked or left locked either way.
//
// The input picks the kind, the space (unknown codes included), six table sizes (zero,
// references, large and raw ones), whether the record's block is short, and each value from
// a list of edge values (tiny negatives around the rounding of 2, 4 and 6 decimals, values
// near 2^31, a carry, NaN, the infinities), from a ramp or as raw bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <stdlib.h>

#include "huereg.h"
#include "model/csd_record.h"
#include "model/table_sizes.h"
#include "platform/win32api.h"
#include "runtime/library_entry.h"
#include "store/store_paths.h"
#include "store/store_reader.h"
#include "store/store_update.h"
#include "text/descriptor_writer.h"
#include "text/store_header.h"

using huereg::copyTableSizes;
using huereg::isCrypticPointsOnly;
using huereg::kCreatorTag;
using huereg::kDescriptionTag;
using huereg::kStoreFileLimit;
using huereg::kMaxTableChannels;
using huereg::kRecordFixedBytes;
using huereg::kStoreSignature;
using huereg::kStoreVersion;
using huereg::recordSamples;

namespace {

// Keeps one run's record and store file small enough for the fuzzer's speed; a record with
// more samples is given a block of its fixed part only.
constexpr int32_t kMaxSamples = 20000;

constexpr char kCreator[] = "round trip";
constexpr char kDescription[] = "fuzz";

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// The Windows directory of this fuzzer, made at start-up.
std::string storeDirectory;

void removeScratchFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(storeDirectory, ignored);
}

// A broken property: the scratch folders go, then the run stops for the fuzzer to report.
[[noreturn]] void violated() {
    removeScratchFolders();
    abort();
}

// Values at the edges of the number format: exact halves and carries; for 6, 2 and 4
// decimals the tiny negatives -3h, the value nearest zero whose rounded decimals cut to -1
// and the next value up; the largest integer part, 2^31 once rounded and beyond; values
// that are no numbers.
const double kEdgeValues[] = {
    0.0, 1.0, 0.5, 0.125, 0.15625, -0.0, 0.9999996, 0.99996, 0.995, 9.9999996, 123456.789,
    -1.0, -0.005,
    -1.5000000000000005e-06, -1.5000000000000002e-06, -1.5e-06, -0.0000001,
    -0.015000000000000003, -0.015000000000000001, -0.014999999999999999,
    -0.00015000000000000004, -0.00015000000000000001, -0.00014999999999999999,
    2147483647.0, 2147483647.4, 2147483647.4999995, 2147483647.9999996, 2147483647.99999,
    2147483648.0, -2147483648.0, 4294967296.5,
    kNaN, kInfinity, -kInfinity, std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(), 1e-300};
constexpr int kEdgeCount = static_cast<int>(std::size(kEdgeValues));
constexpr int kRawSelector = 0xF0;  // selectors from here on take the next 8 bytes as bits

const int32_t kLargeSizes[] = {1000, 4096, 9400, 64, 2, 8, 9, 16};

// The input read front to back; once it is used up every read gives 0.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t bits32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
        return value;
    }
    uint64_t bits64() { return bits32() | static_cast<uint64_t>(bits32()) << 32; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

int32_t pickKind(Input &in) {
    switch (in.byte() % 4) {
        case 0:
            return CSD_KIND_CRYPTIC;
        case 1:
            return CSD_KIND_ONESTAGE;
        case 2:
            return CSD_KIND_TWOSTAGE;
        default:
            return static_cast<int32_t>(in.bits32());
    }
}

int32_t pickSpace(Input &in) {
    const int32_t spaces[] = {CSD_SPACE_RGBEXP,  CSD_SPACE_RGB, CSD_SPACE_CIEXYZ, CSD_SPACE_CIELAB,
                              CSD_SPACE_UNKNOWN, 100,           CSD_KIND_ONESTAGE};
    const uint8_t pick = in.byte() % 8;
    return pick < 7 ? spaces[pick] : static_cast<int32_t>(in.bits32());
}

int32_t pickSize(Input &in) {
    const uint8_t b = in.byte();
    const int32_t low = b & 31;
    switch (b >> 5) {
        case 0:
            return 0;
        case 1:
            return low + 1;
        case 2:
            return -(low % 6 + 1);
        case 3:
            return kLargeSizes[low % 8];
        case 4:
            return static_cast<int32_t>(in.bits32());
        case 5:
            return low;
        case 6:
            return -(low % 2 + 1);
        default:
            return low % 4 + 1;
    }
}

// One value; a ramp of ordinary values where the input has run out.
double pickValue(Input &in, int32_t index) {
    if (in.empty()) return static_cast<double>(index * 7 % 17) / 16.0;
    const int selector = in.byte();
    if (selector < kEdgeCount) return kEdgeValues[selector];
    if (selector < kRawSelector)
        return static_cast<double>(selector - kEdgeCount) / (kRawSelector - kEdgeCount - 1);
    return std::bit_cast<double>(in.bits64());
}

// The record as given: its fixed part, the samples its sizes imply, and the block's bytes.
struct GivenRecord {
    CSDRecord fixed{};
    int32_t channels = 0;  // table channels: 0, 3 or 6
    int32_t samples = 0;   // what the sizes imply, or 0 when they break the rules
    std::vector<unsigned char> block;
};

GivenRecord buildRecord(Input &in) {
    GivenRecord given;
    CSDRecord &r = given.fixed;
    r.kind = pickKind(in);
    r.space = pickSpace(in);
    for (int c = 0; c < 6; ++c)
        (c < 3 ? r.lmnTableSizes[c] : r.abcTableSizes[c - 3]) = pickSize(in);
    const uint8_t blockShape = in.byte() % 8;

    if (r.kind == CSD_KIND_ONESTAGE) given.channels = 3;
    if (r.kind == CSD_KIND_TWOSTAGE) given.channels = 6;
    int32_t sizes[kMaxTableChannels];
    copyTableSizes(r, sizes);
    if (given.channels > 0) given.samples = std::max(countTableSamples(sizes, given.channels), 0);

    // The doubles from the white point up to the table sizes: the points, the LMN matrix and
    // the place of the exponents or the ABC matrix.
    constexpr size_t kValueFields =
        (offsetof(CSDRecord, lmnTableSizes) - offsetof(CSDRecord, whitePoint)) / sizeof(double);
    double fields[kValueFields];
    for (size_t i = 0; i < kValueFields; ++i) fields[i] = pickValue(in, static_cast<int32_t>(i));
    std::memcpy(r.whitePoint, fields, sizeof fields);

    int64_t blockSamples = given.samples;
    if (blockSamples > kMaxSamples) blockSamples = 0;
    if (blockShape == 1 && blockSamples > 0) --blockSamples;  // one sample short
    given.block.resize(kRecordFixedBytes + sizeof(double) * static_cast<size_t>(blockSamples));
    std::memcpy(given.block.data(), &r, kRecordFixedBytes);
    for (int64_t i = 0; i < blockSamples; ++i) {
        const double value = pickValue(in, static_cast<int32_t>(i));
        std::memcpy(given.block.data() + kRecordFixedBytes + 8 * i, &value, sizeof value);
    }
    if (blockShape == 2) given.block.resize(offsetof(CSDRecord, lmnTableSizes));  // no sizes
    return given;
}

// What a reader must find: each channel's size with references replaced by the size they
// use, and the samples of every table with a size above 0 in channel order.
struct Expected {
    int32_t sizes[kMaxTableChannels] = {};
    std::vector<double> samples;
};

Expected expectedTables(const GivenRecord &given) {
    Expected expected;
    int32_t sizes[kMaxTableChannels];
    copyTableSizes(given.fixed, sizes);
    const double *all = recordSamples(reinterpret_cast<const CSDRecord *>(given.block.data()));
    int32_t start[kMaxTableChannels] = {};
    int32_t next = 0;
    for (int32_t c = 0; c < given.channels; ++c) {
        start[c] = next;
        if (sizes[c] > 0) next += sizes[c];
    }
    for (int32_t c = 0; c < given.channels; ++c) {
        const int32_t source = sizes[c] < 0 ? -sizes[c] - 1 : c;
        expected.sizes[c] = sizes[source];
        if (sizes[source] > 0) {
            expected.samples.insert(expected.samples.end(), all + start[source],
                                    all + start[source] + sizes[source]);
        }
    }
    return expected;
}

// A value read back from a number written with k decimals: rounding and cutting move it by
// at most half a unit of the last decimal (three halves below zero, where it is written as
// zeros), the reader's sum of digit terms by a few units in the last place.
bool readsBackAs(double written, double read, int32_t k) {
    double half = 0.5;
    for (int32_t i = 0; i < k; ++i) half *= 0.1;
    const double cut = written < 0.0 ? 3.0 * half : half;
    const double ulp =
        std::nextafter(std::fabs(written) + 1.0, kInfinity) - (std::fabs(written) + 1.0);
    return std::fabs(read - written) <= cut * (1.0 + 1e-12) + 8.0 * ulp;
}

bool valuesReadBack(const double *written, const double *read, int32_t count, int32_t k) {
    for (int32_t i = 0; i < count; ++i) {
        if (!readsBackAs(written[i], read[i], k)) return false;
    }
    return true;
}

std::string makePrivateFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "huereg-roundtrip-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
}

// A store file's path with this system's separator (the names begin with a backslash).
std::string storeFilePath(const char *name) {
    return storeDirectory + "/" + (name + 1);
}

// The whole file, or nothing with *exists false when it is not there.
std::string fileBytes(const std::string &path, bool *exists) {
    std::ifstream file(path, std::ios::binary);
    *exists = file.is_open();
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool unlocked(HGLOBAL block) {
    return (GlobalFlags(block) & GMEM_LOCKCOUNT) == 0;
}

// The length of the file CCSDUpdate writes for the record, or -1 when it has no body.
int64_t storeFileLength(HGLOBAL record) {
    HGLOBAL body = renderStoreBody(record);
    if (body == nullptr) return -1;
    const char *text = static_cast<const char *>(GlobalLock(body));
    if (text == nullptr) violated();
    const int64_t length = static_cast<int64_t>(
        std::strlen(kStoreSignature) + std::strlen(kStoreVersion) + 1 + std::strlen(kCreatorTag) +
        std::strlen(kCreator) + 1 + std::strlen(kDescriptionTag) + std::strlen(kDescription) + 1 +
        std::strlen(text));
    GlobalUnlock(body);
    GlobalFree(body);
    return length;
}

void checkStoredRecord(const GivenRecord &given) {
    // A reading gives either the codes of the body's names or the whole record.
    int32_t kind = 0, space = 0;
    if (CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, &kind, &space) != CSD_OK) violated();
    HGLOBAL back = nullptr;
    char version[256], creator[256], description[256];
    if (CCSDGetInfo(&back, version, creator, description, nullptr, nullptr) != CSD_OK) violated();
    if (back == nullptr || !unlocked(back)) violated();
    if (std::strcmp(version, kStoreVersion) != 0 || std::strcmp(creator, kCreator) != 0 ||
        std::strcmp(description, kDescription) != 0)
        violated();

    const CSDRecord &r = given.fixed;
    const bool knownSpace = r.space == CSD_SPACE_RGBEXP || r.space == CSD_SPACE_RGB ||
                            r.space == CSD_SPACE_CIEXYZ || r.space == CSD_SPACE_CIELAB;
    const int32_t expectedSpace = knownSpace ? r.space : CSD_SPACE_UNKNOWN;
    if (kind != r.kind || space != expectedSpace) violated();

    const Expected expected = expectedTables(given);
    const size_t n = expected.samples.size();
    if (GlobalSize(back) < kRecordFixedBytes + sizeof(double) * n) violated();
    const auto *read = static_cast<const CSDRecord *>(GlobalLock(back));
    if (read == nullptr) violated();
    bool same = read->kind == r.kind && read->space == expectedSpace &&
                valuesReadBack(r.whitePoint, read->whitePoint, 3, 6) &&
                valuesReadBack(r.blackPoint, read->blackPoint, 3, 6);
    if (!isCrypticPointsOnly(r)) same = same && valuesReadBack(r.matrixLMN, read->matrixLMN, 9, 6);
    if (r.kind == CSD_KIND_CRYPTIC && r.space == CSD_SPACE_RGBEXP)
        same = same && valuesReadBack(r.exponents, read->exponents, 3, 2);
    if (r.kind == CSD_KIND_TWOSTAGE)
        same = same && valuesReadBack(r.matrixABC, read->matrixABC, 9, 6);
    if (given.channels > 0) {
        int32_t readSizes[kMaxTableChannels];
        copyTableSizes(*read, readSizes);
        same = same &&
               std::memcmp(readSizes, expected.sizes, sizeof(int32_t) * given.channels) == 0 &&
               valuesReadBack(expected.samples.data(), recordSamples(read), static_cast<int32_t>(n),
                              4);
    }
    GlobalUnlock(back);
    GlobalFree(back);
    if (!same) violated();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // A store folder of the fuzzer's own: no real store is reached.
    storeDirectory = makePrivateFolder();
    setenv("WINDIR", storeDirectory.c_str(), 1);
    unsetenv("HUEREG_STORE_DIR");  // which would come before WINDIR
    atexit(removeScratchFolders);
    libraryEntry(nullptr, kProcessAttach, nullptr);  // registers the change message
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const GivenRecord given = buildRecord(in);

    const SIZE_T blocksBefore = hostGlobalBlockCount();
    HGLOBAL record = GlobalAlloc(GMEM_MOVEABLE, given.block.size());
    if (record == nullptr) violated();
    void *place = GlobalLock(record);
    if (place == nullptr) violated();
    std::memcpy(place, given.block.data(), given.block.size());
    GlobalUnlock(record);

    const std::string currentPath = storeFilePath(kCurrentStoreName);
    const std::string temporaryPath = storeFilePath(kTemporaryStoreName);
    bool existed = false;
    const std::string before = fileBytes(currentPath, &existed);

    // Stored exactly when the record has a body and the file stays below the readers' limit.
    const int64_t fileLength = storeFileLength(record);
    const bool storable = fileLength >= 0 && fileLength < kStoreFileLimit;
    const int32_t result = CCSDUpdate(record, kCreator, kDescription);
    if (!unlocked(record)) violated();
    if (result > 0 || (result == CSD_OK) != storable) violated();

    if (result == CSD_OK) {
        checkStoredRecord(given);
    } else {
        bool exists = false;
        if (fileBytes(currentPath, &exists) != before || exists != existed) violated();
        bool temporaryLeft = false;
        fileBytes(temporaryPath, &temporaryLeft);
        if (temporaryLeft) violated();
    }

    GlobalFree(record);
    if (hostGlobalBlockCount() != blocksBefore) violated();  // a leaked block
    if (hostGlobalLockedBlockCount() != 0) violated();
    return 0;
}
