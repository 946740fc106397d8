// The tests that chromaticities pass before a descriptor is built of them, so that a
// refusal says which value is wrong instead of what the store would later refuse.
#pragma once

#include <string>

#include "huereg.h"

namespace ccsd {

// The cause of chromaticities that give no matrix where no other test tells why.
extern const char kOnOneLine[];

// What is wrong with a set of chromaticities; no cause: nothing.
struct PointsProblem {
    std::string cause;     // "the red primary (0.9, 0.3) is no chromaticity: ..."
    bool ofWhite = false;  // the white is wrong, not the primaries
};

// The first of the four points of `c` that is no chromaticity (x and y at least 0, x + y at
// most 1).
PointsProblem chromaticitiesProblem(const CSDChromaticities &c);

// Why the chromaticities give no matrix as the library computes it (a white or primary with
// y = 0, primaries on one line), or no descriptor that the store takes (a white outside the
// primaries' triangle gives a primary a negative luminance).
PointsProblem descriptorProblem(const CSDChromaticities &c);

}  // namespace ccsd
