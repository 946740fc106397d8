#include "presets.h"

#include <cmath>
#include <string>

namespace ccsd {

namespace {

// Piecewise curve of sRGB and Display P3: a line near black, then a 2.4 power.
double decodeSrgb(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Adobe RGB (1998): a pure power of 563/256.
double decodeAdobeRgb(double v) {
    return std::pow(v, 563.0 / 256.0);
}

// Rec. 709 and Rec. 2020 displays: the reference display's 2.4 power (black level 0).
double decodeReferenceDisplay(double v) {
    return std::pow(v, 2.4);
}

// ProPhoto RGB: a line below 1/32 (16/512), then a 1.8 power.
double decodeProPhoto(double v) {
    return v < 16.0 / 512.0 ? v / 16.0 : std::pow(v, 1.8);
}

const RgbPreset kPresets[] = {
    {"srgb", "sRGB", {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y}, 2.2, decodeSrgb},
    {"adobe-rgb",
     "Adobe RGB (1998)",
     {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, kD65x, kD65y},
     563.0 / 256.0,
     decodeAdobeRgb},
    {"display-p3",
     "Display P3",
     {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y},
     2.2,
     decodeSrgb},
    {"rec2020",
     "Rec. 2020",
     {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y},
     2.4,
     decodeReferenceDisplay},
    {"rec709",
     "Rec. 709",
     {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y},
     2.4,
     decodeReferenceDisplay},
    {"prophoto",
     "ProPhoto RGB",
     {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585},
     1.8,
     decodeProPhoto},
};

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

}  // namespace ccsd
