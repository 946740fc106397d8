/*
 * Gives the store suites a store of their own and helpers that write and read descriptors through
 * the library's calls. StoreTest::SetUp points WINDIR at a scratch folder on the host and
 * otherwise removes both store files, so a test starts without a stored descriptor. storeRecord
 * then writes through CCSDUpdate, and readWriter reads through CCSDGetInfo and matches what it got
 * against the records that writerRecord builds.
 */
#include "support/store_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/library_entry.h"
#include "store/store_paths.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace huereg_test {

namespace {

// Registers the change message as the library's load does, once per program.
class StoreSession : public ::testing::Environment {
public:
    void SetUp() override { libraryEntry(nullptr, kProcessAttach, nullptr); }
};

// Runs during static initialization, before the tests start; GoogleTest owns the environment from
// then on and deletes it.
const auto *const storeSession = ::testing::AddGlobalTestEnvironment(new StoreSession);

}  // namespace

std::string storePath(const char *name) {
    char path[kStorePathBufferSize];
    EXPECT_EQ(buildStorePath(path, name), CSD_OK);
    return path;
}

int32_t storeRecord(const CSDRecord &record, const char *creator, const char *description,
                    const std::vector<double> &samples) {
    HGLOBAL block = makeRecordBlock(record, samples);
    const int32_t result = CCSDUpdate(block, creator, description);
    // Taken before the lock check and the free, which may change the last error, and put back
    // after them for the caller.
    const DWORD cause = GetLastError();
    EXPECT_EQ(lockCount(block), 0u) << "the record was left locked";
    GlobalFree(block);
    SetLastError(cause);
    return result;
}

CSDRecord writerRecord(int writer) {
    CSDRecord record = sentinelRecord();
    record.kind = CSD_KIND_CRYPTIC;
    record.space = CSD_SPACE_CIEXYZ;
    const double white[3] = {0.9 + writer / 100.0, 1.0, 1.089};
    std::memcpy(record.whitePoint, white, sizeof white);
    for (double &v : record.blackPoint) v = 0.0;
    return record;
}

std::string writerName(int writer) { return "writer " + std::to_string(writer); }

int readWriter(int writers, int32_t *result) {
    HGLOBAL record = nullptr;
    char creator[256];
    const int32_t got = CCSDGetInfo(&record, nullptr, creator, nullptr, nullptr, nullptr);
    if (result != nullptr) *result = got;
    int found = -1;
    if (got == CSD_OK) {
        const CSDRecord read = readRecord(record);
        for (int w = 0; w < writers; ++w) {
            // The creator and the white X must point to the same w, so one writer's name beside
            // another's numbers gives -1.
            if (writerName(w) == creator && read.whitePoint[0] == writerRecord(w).whitePoint[0] &&
                read.whitePoint[2] == 1.089 && read.blackPoint[2] == 0.0)
                found = w;
        }
    }
    if (record != nullptr) GlobalFree(record);
    return found;
}

void StoreTest::SetUp() {
    BlockCheckedTest::SetUp();
#ifndef _WIN32
    setenv("WINDIR", windows.path().c_str(), 1);
    hostResetFaults();
#else
    std::remove(storePath(kCurrentStoreName).c_str());
    std::remove(storePath(kTemporaryStoreName).c_str());
#endif
}

void StoreTest::TearDown() {
#ifndef _WIN32
    // Faults go first, so that one a test left set reaches neither the base's block checks nor the
    // next test.
    hostResetFaults();
    unsetenv("WINDIR");
#endif
    BlockCheckedTest::TearDown();
}

}  // namespace huereg_test
