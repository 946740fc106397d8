// The colorimetry exports of HUEREG32.dll, found by name and by ordinal and called through
// pointers in the Windows API convention, as an application that loads the DLL calls them:
// the same inputs must give the same bits as the host build.
#include <gtest/gtest.h>
#include <windows.h>

#include "huereg.h"
#include "support/colorimetry_expected.h"

namespace {

using MakeFunction = HGLOBAL(WINAPI *)(const CSDChromaticities *, int32_t, const double *);
using ExtractFunction = int32_t(WINAPI *)(HGLOBAL, CSDChromaticities *, double *, double *);

template <typename Function>
Function exportNamed(const char *name, WORD ordinal) {
    HMODULE dll = GetModuleHandleA("HUEREG32.dll");
    EXPECT_NE(dll, nullptr) << "the program was loaded with the DLL";
    FARPROC byName = GetProcAddress(dll, name);
    EXPECT_NE(byName, nullptr) << name;
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)), byName) << name << " by ordinal";
    return reinterpret_cast<Function>(reinterpret_cast<void *>(byName));
}

TEST(DllColorimetry, ExportsGiveTheHostBuildsBits) {
    const auto make = exportNamed<MakeFunction>("mkCSDUsingChromsExps", 10);
    const auto extract = exportNamed<ExtractFunction>("getRGBChromasGammas", 6);
    ASSERT_NE(make, nullptr);
    ASSERT_NE(extract, nullptr);
    huereg_test::expectSharedColorimetryBits(make, extract);
}

TEST(DllColorimetry, ExportsAnswerFailuresThroughThePointers) {
    const auto make = exportNamed<MakeFunction>("mkCSDUsingChromsExps", 10);
    const auto extract = exportNamed<ExtractFunction>("getRGBChromasGammas", 6);
    ASSERT_NE(make, nullptr);
    ASSERT_NE(extract, nullptr);
    const CSDChromaticities collinear = {0.5, 0.25, 0.25, 0.5, 0.375, 0.375, 0.3127, 0.3290};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(make(&collinear, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    double gammas[3] = {-1.0, -1.0, -1.0};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(extract(nullptr, nullptr, nullptr, gammas), CSD_ERR_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(gammas[0], -1.0);

    // Defaults: the record of no inputs, and a Cryptic record that is no RGB record.
    HGLOBAL record = make(nullptr, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(GlobalSize(record), sizeof(CSDRecord));
    EXPECT_EQ(extract(record, nullptr, nullptr, gammas), CSD_EXPONENTS);
    EXPECT_EQ(gammas[0], 2.4);
    auto *csd = static_cast<CSDRecord *>(GlobalLock(record));
    csd->space = CSD_SPACE_CIEXYZ;
    GlobalUnlock(record);
    gammas[0] = -1.0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(extract(record, nullptr, nullptr, gammas), CSD_ERR_NOTRGB);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    EXPECT_EQ(gammas[0], -1.0);
    EXPECT_EQ(GlobalFlags(record) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(record);
}

}  // namespace
