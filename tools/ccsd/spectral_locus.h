// The spectral locus of the CIE 1931 2° standard observer: the chromaticity of each
// wavelength from 380 to 700 nm in 5 nm steps.
#pragma once

#include <span>

namespace ccsd {

struct LocusPoint {
    int wavelength;  // nm
    double x, y;
};

std::span<const LocusPoint> spectralLocus();

}  // namespace ccsd
