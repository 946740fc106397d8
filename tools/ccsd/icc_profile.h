// RGB descriptors as ICC matrix/TRC display profiles, through Little CMS (host builds with
// liblcms2 only; HUEREG_HAVE_LCMS).
//
// Written profiles are version 4.3: colorants are the descriptor's matrix columns adapted from
// its white to D50 with the Bradford transform, the media white point is D50 and the
// adaptation matrix is recorded in the chromaticAdaptation tag; the tone curves are parametric
// gammas for exponents, or 16-bit tables of the descriptor's samples.
#pragma once

#include <string>
#include <vector>

#include "huereg.h"
#include "transfer_curves.h"

namespace ccsd {

// The bytes of the profile in *bytes; false when Little CMS cannot make it.
bool renderIccProfile(const RgbDescriptor &rgb, const std::string &description, std::string *bytes);

// What a matrix/TRC profile gives back: chromaticities with the adaptation undone, and
// exponents when all three curves are pure gammas, else tables.
struct IccRgb {
    CSDChromaticities chromaticities{};
    bool hasExponents = true;
    double exponents[3] = {};
    std::vector<double> tables[3];
    std::string description;  // one line that the store takes as a header text
};

// The profile in the file at `path` ("-": standard input). False with the reason in *error
// for a file that is no ICC profile, or a profile that is not an RGB matrix/TRC one.
bool readIccProfile(const std::string &path, IccRgb *out, std::string *error);

}  // namespace ccsd
