// RGB descriptors as ICC matrix/TRC display profiles, through Little CMS (host builds with
// liblcms2 only; HUEREG_HAVE_LCMS).
//
// Written profiles are version 4.3 or 2.4. Both hold the same colorants, the descriptor's matrix
// columns adapted from its white to D50 with the Bradford transform, the same adaptation matrix
// in the chromaticAdaptation tag and the same description, in Unicode (icc_description.h). A
// version 4 profile's media white is D50, as that version has it for every display profile; a
// version 2 profile's is the display's own white, as readers of that version take it. Tone
// curves are gammas for exponents (parametric in version 4, a one-entry curv in version 2), or
// 16-bit tables of the descriptor's samples.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "huereg.h"
#include "transfer_curves.h"

namespace ccsd {

enum class IccVersion { V2, V4 };

// The bytes of the profile in *bytes; false when Little CMS cannot make it.
bool renderIccProfile(const RgbDescriptor &rgb, const std::string &description, IccVersion version,
                      std::string *bytes);

// What a matrix/TRC profile gives back: chromaticities with the adaptation undone, the white
// that the media white tag gives (the colorants' sum when it has none, or one that fits
// neither version's reading), and exponents when all three curves are pure gammas, else
// tables.
struct IccRgb {
    CSDChromaticities chromaticities{};
    bool hasExponents = true;
    double exponents[3] = {};
    std::vector<double> tables[3];
    std::string description;  // one line that the store takes as a header text
};

// Larger profiles are refused unread. The matrix/TRC display profiles that calibrators write
// stay within a few MiB even with their measurement, calibration and other extra tags.
inline constexpr size_t kLargestIccProfile = 16 * 1024 * 1024;

// The profile in the file at `path` ("-": standard input). False with the reason in *error
// for a file that is no ICC profile, or a profile that is not an RGB matrix/TRC one.
bool readIccProfile(const std::string &path, IccRgb *out, std::string *error);
// The same of a profile's bytes from elsewhere; `source` names it in the reason.
bool readIccProfileBytes(const std::string &bytes, const std::string &source, IccRgb *out,
                         std::string *error);

}  // namespace ccsd
