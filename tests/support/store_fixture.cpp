#include "support/store_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "runtime/library_entry.h"
#include "store/store_paths.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace huereg_test {

namespace {

// Registers the change message as the library's load does, once per program; on the host
// in a session folder of the program's own.
class StoreSession : public ::testing::Environment {
public:
    void SetUp() override {
#ifndef _WIN32
        session_ = std::make_unique<ScratchDir>();
        setenv("HUEREG_SESSION_DIR", session_->path().c_str(), 1);
#endif
        libraryEntry(nullptr, kProcessAttach, nullptr);
    }
    void TearDown() override {
#ifndef _WIN32
        unsetenv("HUEREG_SESSION_DIR");
        session_.reset();
#endif
    }

private:
    std::unique_ptr<ScratchDir> session_;
};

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
    EXPECT_EQ(lockCount(block), 0u) << "the record was left locked";
    GlobalFree(block);
    return result;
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
    hostResetFaults();
    unsetenv("WINDIR");
#endif
    BlockCheckedTest::TearDown();
}

}  // namespace huereg_test
