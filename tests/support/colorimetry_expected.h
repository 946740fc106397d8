// Inputs and the exact doubles expected from them, shared by the host suite and the program
// that calls HUEREG32.dll's exports, so that both builds are held to the same bits.
//
// The expected values were computed apart from the library, with IEEE double arithmetic in
// the order of evaluation the library documents, and are written as hexadecimal literals so
// that no decimal conversion comes between them and the bits.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "huereg.h"
#include "platform/win32api.h"

namespace huereg_test {

// sRGB primaries with the D65 white, and one exponent per channel.
inline constexpr CSDChromaticities kSrgbChromaticities = {0.64, 0.33, 0.30, 0.60,
                                                          0.15, 0.06, 0.3127, 0.3290};
inline constexpr double kExampleExponents[3] = {2.2, 2.0, 1.8};

// The record mkCSDUsingChromsExps builds from them.
inline constexpr double kSrgbMatrix[9] = {
    0x1.a649c610130afp-2, 0x1.b37c144093a34p-3, 0x1.3cb7548c0e47ep-6,
    0x1.6e2a96ccdcb17p-2, 0x1.6e2a96ccdcb17p-1, 0x1.e838c91126422p-4,
    0x1.719fe95deff93p-3, 0x1.27b32117f32dcp-4, 0x1.e6ac26776ae5fp-1,
};
inline constexpr double kSrgbWhite[3] = {0x1.e6a228c5f3dc8p-1, 1.0, 0x1.16cc7d1ef8104p+0};

// What getRGBChromasGammas gives back for that record: x, y of red, green, blue and white.
inline constexpr double kSrgbExtracted[8] = {
    0x1.47ae147ae147cp-1, 0x1.51eb851eb851fp-2, 0x1.3333333333333p-2, 0x1.3333333333333p-1,
    0x1.3333333333334p-3, 0x1.eb851eb851ebap-5, 0x1.40346dc5d6388p-2, 0x1.50e5604189374p-2,
};

// A 256-sample table of (k / 255)^2.2 fits to this gamma: the thirteenth trial.
inline constexpr int kGammaTableSamples = 256;
inline constexpr double kGammaTablePower = 2.2;
inline constexpr double kGammaTableFit = 2.2001953125;

inline std::vector<double> powerTable(int samples, double power) {
    std::vector<double> table(static_cast<std::size_t>(samples));
    for (int k = 0; k < samples; ++k) {
        table[static_cast<std::size_t>(k)] =
            samples == 1 ? 0.0 : std::pow(static_cast<double>(k) / (samples - 1), power);
    }
    return table;
}

inline uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

inline void expectSameBits(const double *actual, const double *expected, int count,
                           const char *what) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(bitsOf(actual[i]), bitsOf(expected[i]))
            << what << "[" << i << "]: " << actual[i] << " instead of " << expected[i];
    }
}

// Builds the sRGB record with `make` (mkCSDUsingChromsExps or a pointer to it), takes it apart
// with `extract` (getRGBChromasGammas or a pointer to it), and does the same with a OneStage
// record of one 256-sample table shared by two channels; every double must have the expected
// bits.
template <typename Make, typename Extract>
void expectSharedColorimetryBits(Make make, Extract extract) {
    HGLOBAL record = make(&kSrgbChromaticities, 0, kExampleExponents);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(GlobalSize(record), sizeof(CSDRecord));
    CSDRecord built;
    std::memcpy(&built, GlobalLock(record), sizeof built);
    GlobalUnlock(record);
    EXPECT_EQ(built.kind, CSD_KIND_CRYPTIC);
    EXPECT_EQ(built.space, CSD_SPACE_RGBEXP);
    expectSameBits(built.matrixLMN, kSrgbMatrix, 9, "matrixLMN");
    expectSameBits(built.whitePoint, kSrgbWhite, 3, "whitePoint");
    const double zero[3] = {0.0, 0.0, 0.0};
    expectSameBits(built.blackPoint, zero, 3, "blackPoint");
    expectSameBits(built.exponents, kExampleExponents, 3, "exponents");

    CSDChromaticities chromaticities;
    double black[3] = {-1.0, -1.0, -1.0};
    double gammas[3] = {-1.0, -1.0, -1.0};
    EXPECT_EQ(extract(record, &chromaticities, black, gammas), CSD_EXPONENTS);
    double extracted[8];
    std::memcpy(extracted, &chromaticities, sizeof extracted);
    expectSameBits(extracted, kSrgbExtracted, 8, "chromaticities");
    expectSameBits(black, zero, 3, "black point");
    expectSameBits(gammas, kExampleExponents, 3, "gammas");
    EXPECT_EQ(GlobalFlags(record) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(record);

    // A OneStage record: channels 1 and 2 share one table, channel 3 has none.
    const std::vector<double> table = powerTable(kGammaTableSamples, kGammaTablePower);
    const std::size_t bytes = offsetof(CSDRecord, tableSamples) + sizeof(double) * table.size();
    HGLOBAL oneStage = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_NE(oneStage, nullptr);
    auto *csd = static_cast<CSDRecord *>(GlobalLock(oneStage));
    std::memcpy(csd, &built, offsetof(CSDRecord, tableSamples));
    csd->kind = CSD_KIND_ONESTAGE;
    csd->space = CSD_SPACE_RGB;
    csd->lmnTableSizes[0] = kGammaTableSamples;
    csd->lmnTableSizes[1] = -1;
    csd->lmnTableSizes[2] = 0;
    std::memcpy(reinterpret_cast<unsigned char *>(csd) + offsetof(CSDRecord, tableSamples),
                table.data(), sizeof(double) * table.size());
    GlobalUnlock(oneStage);
    EXPECT_EQ(extract(oneStage, nullptr, nullptr, gammas), CSD_OK);
    const double fitted[3] = {kGammaTableFit, kGammaTableFit, 1.0};
    expectSameBits(gammas, fitted, 3, "fitted gammas");
    EXPECT_EQ(GlobalFlags(oneStage) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(oneStage);
}

}  // namespace huereg_test
