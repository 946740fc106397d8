// Well-known RGB spaces: their published primaries and white, and the display transfer of
// their standard (device value to linear light) with the form the store holds it in.
#pragma once

#include <string>
#include <string_view>

#include "huereg.h"
#include "transfer_curves.h"

namespace ccsd {

// The white of most presets, and of --primaries unless --white gives another.
inline constexpr double kD65x = 0.3127, kD65y = 0.3290;

// A standard's display transfer and how a preset stores it: as an exponent where the store's
// two decimals hold the curve closer than tables could, else as tables of `samples` samples,
// each count chosen by measurement against reference profiles of the standards.
struct StandardTransfer {
    const char *name;  // as show and set --help say it
    double (*decode)(double value);
    double exponent;  // the exponent form, or 0
    long samples;     // with no exponent: the tables' samples
};

struct RgbPreset {
    const char *name;
    const char *description;
    CSDChromaticities chromaticities;
    const StandardTransfer *transfer;
};

// The preset of that name, or null.
const RgbPreset *findPreset(std::string_view name);

// The presets' names, separated by ", ", for help and error texts.
const char *presetNames();

// One line a preset ("    srgb        sRGB: IEC 61966-2-1 curve, as 156-sample tables"),
// for set --help.
std::string presetLines();

// What the three curves are, for show: a standard's curve when tables hold it to the store's
// decimals, a power (with the standards it is, or stands for), or plain tables.
std::string describeTransfer(const TransferCurve (&curves)[3]);

}  // namespace ccsd
