// A descriptor as a picture (SVG): the CIE 1931 xy chromaticity diagram with the spectral
// locus, the primaries' triangle and the white point, and beside it the three transfer curves.
//
// The diagram maps chromaticity (x, y) to the point (70 + 500x, 490 - 500y) of the picture;
// the triangle is the polygon with id "primaries" (red, green, blue), the white point the
// circle "white-point", the curves the polylines "curve-red", "curve-green", "curve-blue".
// The title (a header text) is written as UTF-8, as utf8_text.h says.
#pragma once

#include <string>

#include "transfer_curves.h"

namespace ccsd {

std::string renderPlotSvg(const RgbDescriptor &rgb, const std::string &title);

}  // namespace ccsd
