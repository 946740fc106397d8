// The fixture of the store suites: a store that no other program uses.
//
// On the host every test gets a Windows directory of its own, and the change message is
// registered as the library's load would do. Under Wine the store is the prefix's Windows
// directory (its tests take turns): every test starts with no store files there.
#pragma once

#include <string>
#include <vector>

#include "huereg.h"
#include "support/test_support.h"

#ifndef _WIN32
#include "platform/posix/fault_injection.h"
#endif

namespace huereg_test {

// What an update of crypticXyzRecord() with the fixture's header texts writes.
inline constexpr char kExampleFile[] =
    "% Velmo-Current-Color-Space-Descriptor 0.006\n"
    "% creator: Calibrator\n"
    "% description: Monitor 1\n"
    "Cryptic CIEXYZ\n"
    "0.950500 1.000000 1.089000\n"
    "0.000000 0.000000 0.000000\n";

// The path of a store file ("\\CColorSD" or "\\tempCCSD") as the library builds it.
std::string storePath(const char *name);

// Stores the record from a new block with CCSDUpdate, checks that the block is left
// unlocked, frees it and gives CCSDUpdate's result, with the last error it left.
int32_t storeRecord(const CSDRecord &record, const char *creator = "Calibrator",
                    const char *description = "Monitor 1", const std::vector<double> &samples = {});

// Load tests: writer w stores a Cryptic CIEXYZ record whose white X is 0.9 + w / 100 under
// the creator writerName(w).
CSDRecord writerRecord(int writer);
std::string writerName(int writer);

// Reads the current descriptor: the writer (0 ... writers - 1) whose record it holds whole,
// or -1 when the reading failed (its result in *result) or found what no writer wrote.
int readWriter(int writers, int32_t *result = nullptr);

#ifndef _WIN32
// A platform call made to fail: the nth call of `call`, once or, with `persist`, from then
// on (hostFailCall), and the result the store operation is to give then.
struct FaultCase {
    const char *what;
    HostCall call;
    int nth;
    int32_t expected;
    int persist = 0;
};
#endif

class StoreTest : public BlockCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;
#ifndef _WIN32
    ScratchDir windows;
#endif
};

}  // namespace huereg_test
