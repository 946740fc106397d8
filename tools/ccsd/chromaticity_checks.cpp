#include "chromaticity_checks.h"

#include <cmath>
#include <cstdio>

namespace ccsd {

const char kOnOneLine[] =
    "the three primaries lie on one line, or too nearly, which gives no matrix";

namespace {

// Twice the area of the primaries' triangle below which they count as on one line; the
// triangles of real primaries are thousands of times larger.
constexpr double kLeastTriangle = 1e-6;

struct Point {
    const char *what;
    double x, y;
};

std::string pointText(const Point &p) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (%g, %g)", p.what, p.x, p.y);
    return text;
}

// Twice the signed area of the triangle a, b, p: positive when p lies to the left of a->b.
double side(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

PointsProblem chromaticitiesProblem(const CSDChromaticities &c) {
    const Point points[] = {{"the red primary", c.xr, c.yr},
                            {"the green primary", c.xg, c.yg},
                            {"the blue primary", c.xb, c.yb},
                            {"the white", c.xw, c.yw}};
    for (const Point &p : points) {
        if (p.x >= 0 && p.y >= 0 && p.x + p.y <= 1) continue;
        return {pointText(p) +
                    " is no chromaticity: x and y must be at least 0 and add up to at most 1",
                &p == &points[3]};
    }
    return {};
}

PointsProblem descriptorProblem(const CSDChromaticities &c) {
    // In the order the library tests them: the white's y and the primaries' line are
    // factors of its determinant, the primaries' y the divisors of their columns.
    const Point white = {"the white", c.xw, c.yw};
    if (c.yw == 0) return {pointText(white) + " has y = 0, which gives no matrix", true};
    // The library's own term. Near zero, rounding leaves the matrix's white far from Y = 1,
    // which the library refuses too.
    const double onOneLine = ((c.xg - c.xb) * c.yr - (c.xr - c.xb) * c.yg) + (c.xr - c.xg) * c.yb;
    if (std::fabs(onOneLine) < kLeastTriangle) return {kOnOneLine, false};
    const Point primaries[] = {{"the red primary", c.xr, c.yr},
                               {"the green primary", c.xg, c.yg},
                               {"the blue primary", c.xb, c.yb}};
    for (const Point &p : primaries)
        if (p.y == 0) return {pointText(p) + " has y = 0, which gives no matrix", false};
    // The white is inside (or on the edge of) the triangle when it lies on the same side of
    // each edge as the third primary.
    const double area = side(c.xr, c.yr, c.xg, c.yg, c.xb, c.yb);
    const double sides[3] = {side(c.xr, c.yr, c.xg, c.yg, c.xw, c.yw),
                             side(c.xg, c.yg, c.xb, c.yb, c.xw, c.yw),
                             side(c.xb, c.yb, c.xr, c.yr, c.xw, c.yw)};
    for (const double s : sides)
        if (s * area < 0)
            return {pointText(white) +
                        " lies outside the primaries' triangle, which gives a primary a negative "
                        "luminance",
                    true};
    return {};
}

}  // namespace ccsd
