// Well-known RGB spaces: their published primaries and white, an exponent that stands for
// the transfer curve, and the exact curve (device value to linear light).
#pragma once

#include <string_view>

#include "huereg.h"

namespace ccsd {

// The white of most presets, and of --primaries unless --white gives another.
inline constexpr double kD65x = 0.3127, kD65y = 0.3290;

struct RgbPreset {
    const char *name;
    const char *description;
    CSDChromaticities chromaticities;
    double exponent;
    double (*decode)(double value);  // the exact curve, for sampled tables
};

// The preset of that name, or null.
const RgbPreset *findPreset(std::string_view name);

// The presets' names, separated by ", ", for help and error texts.
const char *presetNames();

}  // namespace ccsd
