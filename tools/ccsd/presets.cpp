#include "presets.h"

#include <cmath>
#include <cstdio>

#include "text/store_format.h"

using huereg::kExponentDecimals;
using huereg::kSampleDecimals;

namespace ccsd {

namespace {

// Piecewise curve of sRGB and Display P3 (IEC 61966-2-1): a line near black, then a 2.4
// power.
double decodeSrgb(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Adobe RGB (1998): a pure power of 563/256.
double decodeAdobeRgb(double v) {
    return std::pow(v, 563.0 / 256.0);
}

// Rec. 709 and Rec. 2020 displays: the BT.1886 reference display, a 2.4 power with a black
// level of 0.
double decodeReferenceDisplay(double v) {
    return std::pow(v, 2.4);
}

// ProPhoto RGB: a line below 1/32 (16/512), then a 1.8 power.
double decodeProPhoto(double v) {
    return v < 16.0 / 512.0 ? v / 16.0 : std::pow(v, 1.8);
}

// The forms and counts were measured as the largest CIE76 difference from reference profiles
// of the standards over 256 greys and the three primary ramps, and over 4096 steps of each,
// for every count from 64 to 2048. With 156 samples the line of the sRGB curve near black
// falls on the store's 4 decimals (155 * 12.92 is 2002.6), and no other count does better
// (at most 0.053 for sRGB, 0.060 for Display P3); ProPhoto's curve stays near 0.1 at every
// count, least at 448 (0.097 at the 8-bit codes, 0.104 between them). 563/256 as the
// exponent 2.20 differs by 0.041 at most, less than tables of 4-decimal samples (0.08).
constexpr StandardTransfer kSrgbCurve = {"IEC 61966-2-1 curve", decodeSrgb, 0, 156};
constexpr StandardTransfer kAdobeRgbPower = {"563/256 power", decodeAdobeRgb, 2.2, 0};
constexpr StandardTransfer kReferenceDisplay = {"BT.1886 display", decodeReferenceDisplay, 2.4, 0};
constexpr StandardTransfer kProPhotoCurve = {"1.8 power, linear below 1/32", decodeProPhoto, 0,
                                             448};

const RgbPreset kPresets[] = {
    {"srgb", "sRGB", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y}, &kSrgbCurve},
    {"adobe-rgb",
     "Adobe RGB (1998)",
     {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, kD65x, kD65y},
     &kAdobeRgbPower},
    {"display-p3",
     "Display P3",
     {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y},
     &kSrgbCurve},
    {"rec2020",
     "Rec. 2020",
     {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y},
     &kReferenceDisplay},
    {"rec709", "Rec. 709", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y}, &kReferenceDisplay},
    {"prophoto",
     "ProPhoto RGB",
     {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585},
     &kProPhotoCurve},
};

// The transfers that tables are recognised as, and the standards whose exponent form a
// power is.
constexpr const StandardTransfer *kTransfers[] = {&kSrgbCurve, &kAdobeRgbPower, &kReferenceDisplay,
                                                  &kProPhotoCurve};

std::string numberText(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// How a preset's transfer is stored, for help.
std::string storedForm(const StandardTransfer &transfer) {
    if (transfer.samples > 0) return "as " + std::to_string(transfer.samples) + "-sample tables";
    return "as the exponent " + numberText(transfer.exponent, kExponentDecimals);
}

// The names of the presets whose standard's transfer is this one, "sRGB, Display P3".
std::string standardsOf(const StandardTransfer &transfer) {
    std::string names;
    for (const RgbPreset &preset : kPresets)
        if (preset.transfer == &transfer)
            names += (names.empty() ? "" : ", ") + std::string(preset.description);
    return names;
}

// Whether every sample is the transfer's value at its place, to the store's decimals.
bool tableHolds(const std::vector<double> &samples, const StandardTransfer &transfer) {
    const double halfStep = 0.5 * std::pow(10.0, -kSampleDecimals) * 1.01;
    const double last = static_cast<double>(samples.size() - 1);
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i] - transfer.decode(static_cast<double>(i) / last)) > halfStep)
            return false;
    return samples.size() >= 2;
}

std::string describeTables(const TransferCurve (&curves)[3]) {
    for (const StandardTransfer *transfer : kTransfers) {
        bool all = true;
        for (const TransferCurve &curve : curves) all = all && tableHolds(curve.samples, *transfer);
        if (all)
            return std::string(transfer->name) + " (" + standardsOf(*transfer) + "), " +
                   std::to_string(curves[0].samples.size()) + "-sample tables";
    }
    return "tables of no standard's curve";
}

std::string describePowers(const TransferCurve (&curves)[3]) {
    if (curves[1].exponent != curves[0].exponent || curves[2].exponent != curves[0].exponent)
        return "powers " + numberText(curves[0].exponent, kExponentDecimals) + ", " +
               numberText(curves[1].exponent, kExponentDecimals) + ", " +
               numberText(curves[2].exponent, kExponentDecimals);
    const std::string power = numberText(curves[0].exponent, kExponentDecimals) + " power";
    for (const StandardTransfer *transfer : kTransfers) {
        if (transfer->samples > 0 || numberText(transfer->exponent, kExponentDecimals) !=
                                         numberText(curves[0].exponent, kExponentDecimals))
            continue;
        // Exact where the exponent is the standard's own, else the standard's to two decimals.
        const bool exact = std::pow(0.5, transfer->exponent) == transfer->decode(0.5);
        return power + ": " + transfer->name + " (" + standardsOf(*transfer) + ")" +
               (exact ? "" : " to two decimals");
    }
    return power;
}

}  // namespace

const RgbPreset *findPreset(std::string_view name) {
    for (const RgbPreset &preset : kPresets)
        if (name == preset.name) return &preset;
    return nullptr;
}

const char *presetNames() {
    static const std::string names = [] {
        std::string joined;
        for (const RgbPreset &preset : kPresets)
            joined += (joined.empty() ? "" : ", ") + std::string(preset.name);
        return joined;
    }();
    return names.c_str();
}

std::string presetLines() {
    std::string lines;
    for (const RgbPreset &preset : kPresets) {
        std::string line = std::string("    ") + preset.name;
        line.resize(16, ' ');
        lines += line + preset.description + ": " + preset.transfer->name + ", " +
                 storedForm(*preset.transfer) + "\n";
    }
    return lines;
}

std::string describeTransfer(const TransferCurve (&curves)[3]) {
    bool tables = false;
    for (const TransferCurve &curve : curves) tables = tables || !curve.samples.empty();
    return tables ? describeTables(curves) : describePowers(curves);
}

}  // namespace ccsd
