// The first step of a set: its options read and checked before anything is built, so that
// a refusal names the option that is wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "huereg.h"
#include "presets.h"
#include "record_storing.h"

namespace ccsd {

// Exponents are stored with 2 decimals: a smaller one would read back as 0.
inline constexpr double kLeastGamma = 0.01, kGreatestGamma = 100;

// "0.01 to 100" and "2 to 2048", for help and messages.
std::string gammaRange();
std::string sampleRange();

// The checks of every set: exactly one source (--preset, --primaries, --from, --from-icc,
// --from-x11; parsing refused one given twice), header texts that the store takes (then in
// *given), --white, --gamma and --sampled only with a preset or primaries, and --display
// only with --from-x11. The exit status of a usage error.
std::optional<int> checkSetOptions(const ParsedOptions &options, HeaderTexts *given);

// A set from a preset or primaries, with the white, gammas and samples that modify them.
struct SetRequest {
    const RgbPreset *preset = nullptr;
    CSDChromaticities chromaticities{};
    std::optional<std::vector<double>> gammas;  // three; none: the library's default
    bool gammasGiven = false;                   // by --gamma, over the preset's curve
    long samples = 0;  // 0: the exponent form; a preset's own count, or --sampled's
};

// The request of options that passed checkSetOptions with --preset or --primaries. The exit
// status of a refusal, which is reported: bad usage, or chromaticities that give no
// descriptor (CSD_ERR_VALUE, before the store is touched).
std::optional<int> readSetRequest(const ParsedOptions &options, SetRequest *request);

}  // namespace ccsd
