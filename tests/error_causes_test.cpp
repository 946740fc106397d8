// The causes the exports leave in the last error, on every failure, and their words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "huereg.h"
#include "platform/win32api.h"
#include "store/error_text.h"
#include "support/store_fixture.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <errno.h>
#include <unistd.h>

#include "platform/posix/fault_injection.h"
#endif

namespace {

using huereg_test::makeRecordBlock;

// Every cause the library leaves.
constexpr DWORD kLibraryCauses[] = {
    ERROR_FILE_NOT_FOUND,  ERROR_PATH_NOT_FOUND,     ERROR_TOO_MANY_OPEN_FILES,
    ERROR_ACCESS_DENIED,   ERROR_INVALID_HANDLE,     ERROR_NOT_ENOUGH_MEMORY,
    ERROR_BAD_FORMAT,      ERROR_WRITE_PROTECT,      ERROR_WRITE_FAULT,
    ERROR_READ_FAULT,      ERROR_SHARING_VIOLATION,  ERROR_LOCK_VIOLATION,
    ERROR_INVALID_PARAMETER, ERROR_DISK_FULL,        ERROR_NOT_LOCKED,
    ERROR_BAD_PATHNAME,    ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_FILE_TYPE,
    ERROR_FILE_TOO_LARGE,  ERROR_UNTRUSTED_MOUNT_POINT, ERROR_NOT_ENOUGH_QUOTA,
};

#ifndef _WIN32
// The public names are the Win32 codes that the host layer leaves.
TEST(CauseNames, AreTheWin32CodesOfTheSameName) {
    // Each row pairs a public name with the host's code. The ERROR_SUCCESS row has no entry in
    // kLibraryCauses, because success is not a cause, and that is why the size check below adds
    // one.
    const std::pair<uint32_t, DWORD> names[] = {
        {HUEREG_ERROR_SUCCESS, ERROR_SUCCESS},
        {HUEREG_ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {HUEREG_ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {HUEREG_ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
        {HUEREG_ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {HUEREG_ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {HUEREG_ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {HUEREG_ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
        {HUEREG_ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT},
        {HUEREG_ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
        {HUEREG_ERROR_READ_FAULT, ERROR_READ_FAULT},
        {HUEREG_ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
        {HUEREG_ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION},
        {HUEREG_ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {HUEREG_ERROR_DISK_FULL, ERROR_DISK_FULL},
        {HUEREG_ERROR_NOT_LOCKED, ERROR_NOT_LOCKED},
        {HUEREG_ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {HUEREG_ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
        {HUEREG_ERROR_BAD_FILE_TYPE, ERROR_BAD_FILE_TYPE},
        {HUEREG_ERROR_FILE_TOO_LARGE, ERROR_FILE_TOO_LARGE},
        {HUEREG_ERROR_UNTRUSTED_MOUNT_POINT, ERROR_UNTRUSTED_MOUNT_POINT},
        {HUEREG_ERROR_NOT_ENOUGH_QUOTA, ERROR_NOT_ENOUGH_QUOTA},
    };
    for (const auto &[name, code] : names) EXPECT_EQ(name, code);
    // Ties the two lists by length: 21 causes and the success row make 22 names. A cause added to
    // kLibraryCauses with no row here breaks the equality.
    EXPECT_EQ(std::size(names), std::size(kLibraryCauses) + 1) << "a cause without a name";
}
#endif

// Each cause has words of its own; any other value has the words that say it is none.
TEST(CauseWords, EveryCauseHasItsOwnAndAnyOtherValueSaysSo) {
    // The text is copied into a std::string so that the comparisons below weigh characters and not
    // the addresses of two pointers.
    const std::string unknown = CCSDErrorText(0xFFFFFFFFu);
    EXPECT_FALSE(unknown.empty());
    std::set<std::string> texts;
    for (const DWORD cause : kLibraryCauses) {
        const char *words = CCSDErrorText(cause);
        ASSERT_NE(words, nullptr) << cause;
        EXPECT_NE(words, unknown) << cause;
        // The first pointer is read again after a second call for the same cause, so its text must
        // still be there and still match.
        EXPECT_EQ(words, std::string(CCSDErrorText(cause))) << "the same text each time";
        texts.insert(words);
    }
    // The set drops duplicates, so two causes with the same words would leave 20 texts for 21
    // causes.
    EXPECT_EQ(texts.size(), std::size(kLibraryCauses)) << "two causes share their words";
    // None of these is in kLibraryCauses. The last has only the top bit set, so it also covers a
    // value that would be negative as a signed 32-bit number.
    for (const DWORD other : {80u, 183u, 1400u, 0x80000000u}) EXPECT_EQ(CCSDErrorText(other), unknown) << other;
    // Success is not in the loop's list, so it is checked apart: it has words too, and they differ
    // from those for an unknown value.
    EXPECT_NE(CCSDErrorText(ERROR_SUCCESS), unknown);
}

// One failing call, its result, and the cause it leaves in the last error.
struct Failure {
    const char *what;
    // Held as a function so that a row does nothing until the loop calls it, after the last error
    // has been cleared. The 64-bit result takes the exports' 32-bit codes and the 0 or 1 of a
    // handle alike.
    std::function<int64_t()> call;  // the result, or for a handle 0 (null) and 1 (a block)
    int64_t result;
    DWORD cause;
    const char *named = nullptr;  // what the cause's words must name, where a row checks them
};

// Folds a handle into a number that a row can compare, and frees the block so that an unexpected
// success does not leak. On null it makes no further call, so the cause that the export left stays
// in place for the caller to read.
int64_t made(HGLOBAL record) {
    if (record == nullptr) return 0;
    GlobalFree(record);
    return 1;
}

// getRGBChromasGammas of a block holding the record's first `bytes` bytes (0: all of it),
// asked for every output or for the gammas alone.
int64_t extracted(const CSDRecord &csd, std::size_t bytes = 0, bool all = true) {
    HGLOBAL block = makeRecordBlock(csd);
    // A shorter block gets only the start of the record. `bytes` must not exceed
    // sizeof(CSDRecord), since the copy reads that many bytes from `csd`. The full block is freed
    // before its handle is replaced, which leaves one block to free at the end.
    if (bytes != 0) {
        HGLOBAL shorter = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(shorter), &csd, bytes);
        GlobalUnlock(shorter);
        GlobalFree(block);
        block = shorter;
    }
    CSDChromaticities chromaticities;
    double black[3], gammas[3];
    // With `all` false the null pointers ask for nothing but the gammas, so a failure then comes
    // from a request for that one output.
    const int32_t result = all ? getRGBChromasGammas(block, &chromaticities, black, gammas)
                               : getRGBChromasGammas(block, nullptr, nullptr, gammas);
    // The cause is taken before the block is freed and put back afterwards, so that the cleanup
    // cannot replace what the export left.
    const DWORD cause = GetLastError();
    GlobalFree(block);
    SetLastError(cause);
    return result;
}

// The sRGB primaries' Cryptic/RGBExp record, with every field set.
CSDRecord srgbExponentRecord() {
    // The values run in x, y pairs: red, green, blue, then the white.
    const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    HGLOBAL block = mkCSDUsingChromsExps(&srgb, 0, nullptr);
    CSDRecord csd = huereg_test::readRecord(block);
    GlobalFree(block);
    // With every table size at zero, a test that sets one of them, as badSizes does with -1,
    // departs from a known state.
    for (int32_t &size : csd.lmnTableSizes) size = 0;
    for (int32_t &size : csd.abcTableSizes) size = 0;
    return csd;
}

// Changes a single matrix element of an otherwise usable record, so a refusal can be traced to
// that value.
CSDRecord withMatrixElement(double value) {
    CSDRecord csd = srgbExponentRecord();
    csd.matrixLMN[4] = value;
    return csd;
}

class ExportFailures : public huereg_test::StoreTest {};

TEST_F(ExportFailures, EachLeavesItsCause) {
    // In each of the three primaries x + y is 0.75, and the third is the midpoint of the first
    // two. They span no triangle, so no RGB space can be built on them.
    const CSDChromaticities collinear = {0.5, 0.25, 0.25, 0.5, 0.375, 0.375, 0.3127, 0.3290};
    const CSDChromaticities flatRed = {0.64, 0.0, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    // A white scaled to Y = 1 has X = x / y, which has no finite value when y is 0.
    const CSDChromaticities flatWhite = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.0};
    const double infinity = std::numeric_limits<double>::infinity();
    // Only the kind differs from the sRGB record, so the kind alone must decide the CSD_ERR_NOTRGB
    // result.
    CSDRecord twoStage = srgbExponentRecord();
    twoStage.kind = CSD_KIND_TWOSTAGE;
    CSDRecord noKind = srgbExponentRecord();
    noKind.kind = 42;
    CSDRecord badSizes = srgbExponentRecord();
    badSizes.kind = CSD_KIND_ONESTAGE;
    badSizes.lmnTableSizes[0] = -1;
    // Only the handle's value is kept: it is not null, yet its block is gone. The rows that use it
    // thus test something other than the null handle rows.
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, sizeof(CSDRecord));
    GlobalFree(freed);

    // The rows run in this order against one store folder. Each store attempt among them is
    // expected to fail, which is what lets the "no current descriptor" row find no store file.
    const Failure failures[] = {
        {"primaries on one line", [&] { return made(mkCSDUsingChromsExps(&collinear, 0, nullptr)); }, 0,
         ERROR_INVALID_PARAMETER},
        {"a primary with y 0", [&] { return made(mkCSDUsingChromsExps(&flatRed, 0, nullptr)); }, 0,
         ERROR_INVALID_PARAMETER},
        {"a white with y 0", [&] { return made(mkCSDUsingChromsExps(&flatWhite, 0, nullptr)); }, 0,
         ERROR_INVALID_PARAMETER},
        {"no record to extract from", [] { return getRGBChromasGammas(nullptr, nullptr, nullptr, nullptr); },
         CSD_ERR_HANDLE, ERROR_INVALID_HANDLE},
        {"a freed record", [&] { return getRGBChromasGammas(freed, nullptr, nullptr, nullptr); }, CSD_ERR_HANDLE,
         ERROR_INVALID_HANDLE},
        {"a TwoStage record", [&] { return extracted(twoStage); }, CSD_ERR_NOTRGB, ERROR_BAD_FORMAT},
        {"a block too small", [&] { return extracted(srgbExponentRecord(), 100); }, CSD_ERR_VALUE, ERROR_BAD_FORMAT},
        {"sizes that break the rules", [&] { return extracted(badSizes, 0, false); }, CSD_ERR_VALUE,
         ERROR_BAD_FORMAT},
        {"an infinite matrix element", [&] { return extracted(withMatrixElement(infinity)); }, CSD_ERR_VALUE,
         ERROR_BAD_FORMAT},
        {"no record to store", [] { return CCSDUpdate(nullptr, "c", "d"); }, CSD_ERR_HANDLE, ERROR_INVALID_HANDLE},
        {"a freed record to store", [&] { return CCSDUpdate(freed, "c", "d"); }, CSD_ERR_HANDLE,
         ERROR_INVALID_HANDLE},
        {"no creator", [] { return huereg_test::storeRecord(huereg_test::crypticXyzRecord(), nullptr); },
         CSD_ERR_FAIL, ERROR_INVALID_PARAMETER},
        {"a record the store cannot write", [&] { return huereg_test::storeRecord(noKind); }, CSD_ERR_FAIL,
         ERROR_BAD_FORMAT},
        {"no current descriptor",
         [] { return CCSDGetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, CSD_ERR_IO,
         ERROR_FILE_NOT_FOUND},
        {"GlobalUnlock of a block not locked",
         [] {
             // A new movable block has a lock count of zero, so unlocking it returns 0 and sets
             // ERROR_NOT_LOCKED. That cause is saved across GlobalFree for the loop to read.
             HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
             const BOOL locked = GlobalUnlock(block);
             const DWORD cause = GetLastError();
             GlobalFree(block);
             SetLastError(cause);
             return static_cast<int64_t>(locked);
         },
         0, ERROR_NOT_LOCKED},
#ifndef _WIN32
        {"no memory for a record",
         [] {
             // Armed inside the call, just before the export runs, so that the first allocation to
             // fail is the one for the record.
             hostFailCall(HOST_CALL_GLOBAL_ALLOC, 1, 0);
             return made(mkCSDUsingChromsExps(nullptr, 0, nullptr));
         },
         0, ERROR_NOT_ENOUGH_MEMORY},
        {"no memory for the store file's text",
         [] {
             hostFailCall(HOST_CALL_GLOBAL_ALLOC, 2, 0);  // the first is the record's own
             return huereg_test::storeRecord(huereg_test::crypticXyzRecord());
         },
         CSD_ERR_FAIL, ERROR_NOT_ENOUGH_MEMORY},
        {"a watch of no folder",
         [this] {
             // Points WINDIR at a folder that does not exist inside the fixture's own. It is set
             // back right after the call, because later code in this process would otherwise look
             // in the missing folder.
             setenv("WINDIR", windows.nativeFile("missing").c_str(), 1);
             const int opened = CCSDWatchOpen();
             const int error = errno;
             setenv("WINDIR", windows.path().c_str(), 1);
             return opened == -1 && error == ENOENT ? -1 : opened;
         },
         -1, ERROR_PATH_NOT_FOUND},
        {"a reading of no watch",
         [] {
             // Cleared first, so that EBADF can only come from this reading. The row yields -1
             // only if the result and errno are both right; otherwise it yields 0, which fails the
             // comparison.
             errno = 0;
             return CCSDWatchRead(-1) == -1 && errno == EBADF ? -1 : 0;
         },
         -1, ERROR_INVALID_HANDLE, "watch"},
        {"a reading of a pipe",
         [] {
             int ends[2];
             // Without a pipe the descriptors in `ends` are not set. Returning 0 fails the row, as
             // it expects -1, and avoids reading them.
             if (pipe(ends) != 0) return int64_t{0};
             errno = 0;
             // The descriptor is open but is no watch, so the expected errno is EINVAL, where the
             // row above expects EBADF for -1.
             const int read = CCSDWatchRead(ends[0]);
             // Copied before the two close calls, which may change errno.
             const int error = errno;
             close(ends[0]);
             close(ends[1]);
             return int64_t{read == -1 && error == EINVAL ? -1 : 0};
         },
         -1, ERROR_INVALID_PARAMETER, "watch"},
#endif
    };
    for (const Failure &failure : failures) {
        // Clears the cause of the row before, so that a call which sets none cannot pass on a
        // leftover.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(failure.call(), failure.result) << failure.what;
        EXPECT_EQ(GetLastError(), failure.cause) << failure.what;
        // A correct code is not enough: the cause must also have words other than those for an
        // unknown value.
        EXPECT_NE(std::string(CCSDErrorText(GetLastError())), CCSDErrorText(0xFFFFFFFFu)) << failure.what;
        if (failure.named != nullptr) {
            EXPECT_NE(std::string(CCSDErrorText(GetLastError())).find(failure.named), std::string::npos)
                << failure.what << ": " << CCSDErrorText(GetLastError());
        }
#ifndef _WIN32
        // Clears any fault the row armed before the next row makes its own allocations.
        hostResetFaults();
#endif
    }
}

}  // namespace

namespace {

// A call that succeeds leaves the last error as the caller had it: what the steps of a
// success met on the way (the store file that the first update finds missing) is no failure.
TEST_F(ExportFailures, SuccessLeavesTheCallersCause) {
    // A value other than zero catches a success that clears the last error as well as one that
    // leaves a cause from its inner steps.
    constexpr DWORD kCallersCause = ERROR_LOCK_VIOLATION;
    const CSDChromaticities srgb = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    HGLOBAL built = nullptr;
    HGLOBAL read = nullptr;
    CSDChromaticities chromaticities;
    double black[3], gammas[3];
    // The order matters: the build fills `built` for both updates, the first update creates the
    // store that the second finds in place, and the reading fills `read` for the extraction.
    const std::pair<const char *, std::function<bool()>> successes[] = {
        {"a build", [&] { return (built = mkCSDUsingChromsExps(&srgb, 0, nullptr)) != nullptr; }},
        {"the first update of a store folder", [&] { return CCSDUpdate(built, "c", "d") == CSD_OK; }},
        {"a second update", [&] { return CCSDUpdate(built, "c", "d") == CSD_OK; }},
        {"a reading", [&] { return CCSDGetInfo(&read, nullptr, nullptr, nullptr, nullptr, nullptr) == CSD_OK; }},
        {"an extraction", [&] { return getRGBChromasGammas(read, &chromaticities, black, gammas) >= 0; }},
    };
    for (const auto &[what, call] : successes) {
        // Set again for each step, so that one step which disturbs the last error does not also
        // fail the steps after it.
        SetLastError(kCallersCause);
        EXPECT_TRUE(call()) << what;
        EXPECT_EQ(GetLastError(), kCallersCause) << what;
    }
    // Both blocks belong to the caller and are freed only here, since the steps share them.
    GlobalFree(built);
    GlobalFree(read);
}

}  // namespace
