// HUEREG32.dll loaded by name at run time, as a program that calls LoadLibrary does. Loading
// it, calling its exports and freeing it leave the calling thread's floating-point control
// (the x87 control word and MXCSR) as the program set it, and the exports give the same bits
// whatever x87 precision the program chose. This program does not link the import library,
// so that each load below is the DLL's process attach.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "huereg.h"
#include "support/colorimetry_expected.h"
#include "support/test_support.h"

namespace {

constexpr const char *kDllName = "HUEREG32.dll";

// The thread's floating-point control: the x87 control word, and MXCSR without its six
// exception flags, which any arithmetic raises and which stay raised until cleared.
struct FloatControl {
    uint16_t x87;
    uint32_t mxcsr;
    bool operator==(const FloatControl &) const = default;
};
constexpr uint32_t kMxcsrControlBits = 0xFFC0;

void PrintTo(const FloatControl &control, std::ostream *out) {
    char text[48];
    std::snprintf(text, sizeof text, "x87 %#06x, MXCSR %#06x", static_cast<unsigned>(control.x87),
                  static_cast<unsigned>(control.mxcsr));
    *out << text;
}

FloatControl floatControl() {
    FloatControl control{};
    uint32_t mxcsr = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control.x87));
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    control.mxcsr = mxcsr & kMxcsrControlBits;
    return control;
}

void setFloatControl(FloatControl control) {
    __asm__ volatile("fldcw %0" : : "m"(control.x87));
    __asm__ volatile("ldmxcsr %0" : : "m"(control.mxcsr));
}

// Windows' control for a new thread: 53-bit x87 precision, round to nearest, every exception
// masked; MXCSR likewise.
constexpr FloatControl kDoublePrecision = {0x027F, 0x1F80};

// States a program may give its thread before it loads the DLL. A start-up step that set
// either control word to a fixed value would change at least one of them.
struct CallerState {
    const char *what;
    FloatControl control;
};
constexpr CallerState kCallerStates[] = {
    {"64-bit x87 precision", {0x037F, 0x1F80}},
    {"64-bit precision, flush-to-zero and denormals-are-zero", {0x037F, 0x9FC0}},
    {"64-bit precision and the x87 infinity-control bit, which fninit clears", {0x137F, 0x1F80}},
    {"53-bit precision", kDoublePrecision},
};

using MakeFunction = HGLOBAL(WINAPI *)(const CSDChromaticities *, int32_t, const double *);
using ExtractFunction = int32_t(WINAPI *)(HGLOBAL, CSDChromaticities *, double *, double *);
using UpdateFunction = int32_t(WINAPI *)(HGLOBAL, const char *, const char *);
using GetInfoFunction = int32_t(WINAPI *)(HGLOBAL *, char *, char *, char *, int32_t *, int32_t *);

struct Exports {
    MakeFunction make = nullptr;
    ExtractFunction extract = nullptr;
    UpdateFunction update = nullptr;
    GetInfoFunction getInfo = nullptr;
    bool complete() const { return make && extract && update && getInfo; }
};

template <typename Function>
Function exportOf(HMODULE dll, const char *name) {
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

Exports exportsOf(HMODULE dll) {
    return {exportOf<MakeFunction>(dll, "mkCSDUsingChromsExps"),
            exportOf<ExtractFunction>(dll, "getRGBChromasGammas"),
            exportOf<UpdateFunction>(dll, "CCSDUpdate"), exportOf<GetInfoFunction>(dll, "CCSDGetInfo")};
}

template <typename Value>
void append(std::vector<unsigned char> &bytes, const Value &value) {
    const auto *first = reinterpret_cast<const unsigned char *>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

void appendBlock(std::vector<unsigned char> &bytes, HGLOBAL block) {
    const auto *first = static_cast<const unsigned char *>(GlobalLock(block));
    bytes.insert(bytes.end(), first, first + GlobalSize(block));
    GlobalUnlock(block);
}

// What getRGBChromasGammas gives for `record`, appended to `bytes`.
void appendExtraction(std::vector<unsigned char> &bytes, const Exports &dll, HGLOBAL record) {
    CSDChromaticities chromaticities{};
    double black[3] = {}, gammas[3] = {};
    append(bytes, dll.extract(record, &chromaticities, black, gammas));
    append(bytes, chromaticities);
    append(bytes, black);
    append(bytes, gammas);
}

// A OneStage record of the sRGB primaries with a transfer table of its own for each channel,
// so that reading it back converts every sample and taking it apart fits three gammas.
HGLOBAL sampledSrgbRecord(const Exports &dll) {
    HGLOBAL built = dll.make(&huereg_test::kSrgbChromaticities, 0, huereg_test::kExampleExponents);
    if (built == nullptr) return nullptr;
    CSDRecord record = huereg_test::readRecord(built);
    GlobalFree(built);
    record.kind = CSD_KIND_ONESTAGE;
    record.space = CSD_SPACE_RGB;
    const int sizes[3] = {huereg_test::kGammaTableSamples, 1024, 17};
    const double powers[3] = {huereg_test::kGammaTablePower, 1.8, 2.6};
    std::vector<double> samples;
    for (int c = 0; c < 3; ++c) {
        record.lmnTableSizes[c] = sizes[c];
        const std::vector<double> table = huereg_test::powerTable(sizes[c], powers[c]);
        samples.insert(samples.end(), table.begin(), table.end());
    }
    return huereg_test::makeRecordBlock(record, samples);
}

// Everything the exports give for fixed inputs, as bytes: the sRGB record mkCSDUsingChromsExps
// builds and what getRGBChromasGammas takes from it, then the current descriptor CCSDGetInfo
// reads (its result, texts, record and the gammas fitted to its tables).
std::vector<unsigned char> exportResults(const Exports &dll) {
    std::vector<unsigned char> bytes;
    HGLOBAL built = dll.make(&huereg_test::kSrgbChromaticities, 0, huereg_test::kExampleExponents);
    if (built == nullptr) return bytes;
    appendBlock(bytes, built);
    appendExtraction(bytes, dll, built);
    GlobalFree(built);

    HGLOBAL read = nullptr;
    char version[256] = {}, creator[256] = {}, description[256] = {};
    append(bytes, dll.getInfo(&read, version, creator, description, nullptr, nullptr));
    append(bytes, version);
    append(bytes, creator);
    append(bytes, description);
    if (read != nullptr) {
        appendBlock(bytes, read);
        appendExtraction(bytes, dll, read);
        GlobalFree(read);
    }
    return bytes;
}

// Gives the index of the first byte that differs, or -1 when the two are the same.
long firstDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(common);
}

// The floating-point control of a new thread, as the thread finds it on its start.
DWORD WINAPI recordStartingControl(LPVOID control) {
    *static_cast<FloatControl *>(control) = floatControl();
    return 0;
}

FloatControl newThreadsControl() {
    FloatControl control{};
    HANDLE thread = CreateThread(nullptr, 0, recordStartingControl, &control, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    if (thread != nullptr) {
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    return control;
}

class DllLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetModuleHandleA(kDllName), nullptr) << "the DLL is loaded before the test";
    }
    // The program's own control comes back for the next test.
    void TearDown() override { setFloatControl(programControl_); }

private:
    FloatControl programControl_ = floatControl();
};

TEST_F(DllLoad, LeavesTheCallersFloatingPointControlAndGivesTheSameBits) {
    // The reference: every export called under 53-bit precision, on a store holding a
    // sampled record.
    setFloatControl(kDoublePrecision);
    HMODULE dll = LoadLibraryA(kDllName);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    Exports exports = exportsOf(dll);
    ASSERT_TRUE(exports.complete());
    HGLOBAL sampled = sampledSrgbRecord(exports);
    ASSERT_NE(sampled, nullptr);
    ASSERT_EQ(exports.update(sampled, "dll_load_test", "sampled sRGB"), CSD_OK);
    GlobalFree(sampled);
    const std::vector<unsigned char> reference = exportResults(exports);
    ASSERT_GT(reference.size(), 2 * sizeof(CSDRecord)) << "the store was read back";
    ASSERT_TRUE(FreeLibrary(dll));
    ASSERT_EQ(GetModuleHandleA(kDllName), nullptr) << "the DLL was unloaded";

    for (const CallerState &state : kCallerStates) {
        SCOPED_TRACE(state.what);
        setFloatControl(state.control);
        ASSERT_EQ(floatControl(), state.control) << "the processor keeps the control as set";

        dll = LoadLibraryA(kDllName);
        ASSERT_NE(dll, nullptr) << "error " << GetLastError();
        EXPECT_EQ(floatControl(), state.control) << "after LoadLibrary";

        exports = exportsOf(dll);
        ASSERT_TRUE(exports.complete());
        const std::vector<unsigned char> results = exportResults(exports);
        EXPECT_EQ(firstDifference(results, reference), -1)
            << "results of " << results.size() << " bytes against " << reference.size();
        huereg_test::expectSharedColorimetryBits(exports.make, exports.extract);
        EXPECT_EQ(floatControl(), state.control) << "after the exports";

        EXPECT_TRUE(FreeLibrary(dll));
        EXPECT_EQ(GetModuleHandleA(kDllName), nullptr) << "the DLL was unloaded";
        EXPECT_EQ(floatControl(), state.control) << "after FreeLibrary";
    }
}

TEST_F(DllLoad, ALongDoubleKeepsItsPrecisionAfterLoading) {
    setFloatControl(kCallerStates[0].control);
    HMODULE dll = LoadLibraryA(kDllName);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    // 1 + 2^-60 needs a 64-bit significand: 53 bits round it to 1.
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-60L;
    const long double sum = one + tiny;
    EXPECT_NE(sum, 1.0L) << "the sum was rounded to a double's precision";
    EXPECT_TRUE(FreeLibrary(dll));
}

// A thread that starts while the DLL is loaded runs the DLL's thread-attach steps (the
// run-time's and ours) before its own code, and finds the control a thread gets without them.
TEST_F(DllLoad, AThreadStartedWhileItIsLoadedStartsAsWithoutIt) {
    const FloatControl withoutDll = newThreadsControl();
    setFloatControl(kCallerStates[2].control);
    HMODULE dll = LoadLibraryA(kDllName);
    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    EXPECT_EQ(newThreadsControl(), withoutDll);
    EXPECT_EQ(floatControl(), kCallerStates[2].control) << "the loading thread's";
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(newThreadsControl(), withoutDll) << "after FreeLibrary";
}

}  // namespace
