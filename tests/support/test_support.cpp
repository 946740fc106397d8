/*
 * Builds and inspects the global memory blocks that the suites hand to the library, and makes the
 * folders and files they use. Records and blocks are prefilled with 0xA5 bytes, so that a byte
 * nobody wrote stays recognizable. The block helpers pair each successful lock with an unlock and
 * leave the lock count as they found it; BlockCheckedTest depends on that when its TearDown
 * compares the host's block counts with those of SetUp.
 */
#include "support/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/csd_record.h"

using huereg::kRecordFixedBytes;

namespace huereg_test {

#ifndef _WIN32
namespace {
// Tests pick their store folder with WINDIR: a HUEREG_STORE_DIR of the user's, which comes
// first, would lead them and the programs they start to the user's own store.
[[maybe_unused]] const bool kUsersStoreSettingCleared = unsetenv("HUEREG_STORE_DIR") == 0;
}  // namespace
#endif

CSDRecord sentinelRecord() {
    CSDRecord record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

CSDRecord crypticXyzRecord() {
    CSDRecord record = sentinelRecord();
    record.kind = CSD_KIND_CRYPTIC;
    record.space = CSD_SPACE_CIEXYZ;
    const double white[3] = {0.9505, 1.0, 1.089};
    std::memcpy(record.whitePoint, white, sizeof white);
    for (double &v : record.blackPoint) v = 0.0;
    return record;
}

// Four samples give 224 + 8 * 4 = 256 bytes. With a larger minimumBytes the tail after the samples
// keeps its 0xA5 bytes. The caller frees the block; null means the allocation failed.
HGLOBAL makeRecordBlock(const CSDRecord &record, const std::vector<double> &samples,
                        std::size_t minimumBytes) {
    const std::size_t bytes =
        std::max(kRecordFixedBytes + sizeof(double) * samples.size(), minimumBytes);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) return nullptr;
    auto *bytesOut = static_cast<unsigned char *>(GlobalLock(block));
    std::memset(bytesOut, 0xA5, bytes);
    std::memcpy(bytesOut, &record, kRecordFixedBytes);
    if (!samples.empty()) {
        std::memcpy(bytesOut + kRecordFixedBytes, samples.data(), sizeof(double) * samples.size());
    }
    GlobalUnlock(block);
    return block;
}

std::string blockText(HGLOBAL block) {
    const auto *text = static_cast<const char *>(GlobalLock(block));
    if (text == nullptr) return {};
    const std::size_t size = GlobalSize(block);
    // The block's size bounds the search, so a text without a zero byte ends with the block.
    std::string result(text, strnlen(text, size));
    GlobalUnlock(block);
    return result;
}

CSDRecord readRecord(HGLOBAL block) {
    CSDRecord record = sentinelRecord();
    const auto *bytes = static_cast<const unsigned char *>(GlobalLock(block));
    if (bytes == nullptr) return record;
    // A block shorter than the fixed part fills just the start of the record; the rest keeps the
    // sentinel bytes.
    std::memcpy(&record, bytes, std::min<std::size_t>(kRecordFixedBytes, GlobalSize(block)));
    GlobalUnlock(block);
    return record;
}

// The count must not be negative, and the block must hold at least 224 + 8 * count bytes.
std::vector<double> readSamples(HGLOBAL block, int count) {
    std::vector<double> samples(static_cast<std::size_t>(count));
    const auto *bytes = static_cast<const unsigned char *>(GlobalLock(block));
    if (bytes == nullptr) return {};
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes + kRecordFixedBytes, sizeof(double) * samples.size());
    GlobalUnlock(block);
    return samples;
}

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The serial number keeps folders apart that one program makes within the same clock tick.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("huereg-test-" + std::to_string(stamp) + "-" +
                                 std::to_string(serial.fetch_add(1)));
    std::filesystem::create_directories(dir);
#ifndef _WIN32
    // Private whatever the umask: the host layer refuses folders that others can write.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
#endif
    path_ = dir.string();
}

ScratchDir::~ScratchDir() {
    // The overload with an error code does not throw for a failed removal, which a destructor must
    // not let out.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string nativePath(const std::string &path) {
    std::string native = path;
#ifndef _WIN32
    std::replace(native.begin(), native.end(), '\\', '/');
#endif
    return native;
}

void writeFile(const std::string &path, const std::string &contents) {
    // Binary mode keeps CR, LF and zero bytes exactly as the test gave them.
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string ScratchDir::nativeFile(const std::string &name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::string fileContents(const std::string &path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    // An empty file gives an empty string instead, so a test can tell the two apart.
    if (!in) return "<missing>";
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

unsigned lockCount(HGLOBAL block) { return GlobalFlags(block) & GMEM_LOCKCOUNT; }

void BlockCheckedTest::SetUp() {
#ifndef _WIN32
    // Blocks that exist before the test begins are part of this count and are not taken for leaks.
    blocksAtStart_ = hostGlobalBlockCount();
#endif
}

void BlockCheckedTest::TearDown() {
#ifndef _WIN32
    // Locks are compared with zero and not with a count from SetUp: a lock held since before the
    // test fails too.
    EXPECT_EQ(hostGlobalLockedBlockCount(), 0u) << "a block was left locked";
    EXPECT_EQ(hostGlobalBlockCount(), blocksAtStart_) << "a block was leaked";
#endif
}

}  // namespace huereg_test
