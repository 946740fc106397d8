// The three transfer curves of an RGB descriptor (device value to linear light), as `plot`
// draws them and `export --icc` writes them: an exponent per channel, or sampled tables.
#pragma once

#include <optional>
#include <vector>

#include "huereg.h"

namespace ccsd {

// The samples a table of a curve may hold: at least its two ends, and at most what keeps
// the store file of three tables small enough.
inline constexpr long kLeastCurveSamples = 2;
inline constexpr long kMostCurveSamples = 2048;

struct TransferCurve {
    double exponent = 1.0;        // used when samples is empty
    std::vector<double> samples;  // equally spaced from 0 to 1; empty: the exponent
    double valueAt(double v) const;
};

struct RgbDescriptor {
    CSDChromaticities chromaticities{};
    double whitePoint[3] = {};
    double matrix[9] = {};  // X = m0*R + m3*G + m6*B, and so on
    TransferCurve curves[3];
};

// The primaries, white, matrix and curves of a Cryptic/RGBExp or OneStage record; nullopt
// (with the library's result code in *code) for other records or broken ones.
std::optional<RgbDescriptor> readRgbDescriptor(HGLOBAL record, int32_t *code);

}  // namespace ccsd
