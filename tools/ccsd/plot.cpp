/*
 * Builds the whole picture as one string of SVG text, appended piece by piece. renderPlotSvg
 * writes the frame, background and title, then diagram and curves each add one closed group. Both
 * turn their own units into picture points through diagramPoint or curvePoint and hand these to
 * the small helpers that write numbers, lines and labels. SVG paints elements in the order they
 * are written, so the order of the appends decides what lies on top: the grids come before the
 * shapes drawn over them.
 */
#include "plot.h"

#include <cstdio>

#include "spectral_locus.h"
#include "utf8_text.h"

namespace ccsd {

namespace {

constexpr int kWidth = 960, kHeight = 540;
// The chromaticity diagram: x 0..0.8, y 0..0.9.
constexpr double kDiagramLeft = 70, kDiagramBottom = 490, kDiagramScale = 500;
// The transfer curves' square: input 0..1 to the right, output 0..1 upwards.
constexpr double kCurvesLeft = 590, kCurvesBottom = 490, kCurvesSize = 340;
constexpr int kExponentCurvePoints = 101;

struct Point {
    double px, py;
};

// SVG's y grows downwards, hence the minus. A white of 0.3127, 0.3290 lands at 226.35, 325.50.
Point diagramPoint(double x, double y) {
    return {kDiagramLeft + kDiagramScale * x, kDiagramBottom - kDiagramScale * y};
}
Point curvePoint(double v, double out) {
    return {kCurvesLeft + kCurvesSize * v, kCurvesBottom - kCurvesSize * out};
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string pointList(const std::vector<Point> &points) {
    std::string text;
    for (const Point &p : points) {
        if (!text.empty()) text += ' ';
        text += number(p.px);
        text += ',';
        text += number(p.py);
    }
    return text;
}

// The style is pasted in as it is, here and in label, so it must be complete, well-formed
// attributes.
std::string line(Point a, Point b, const char *style) {
    return "<line x1=\"" + number(a.px) + "\" y1=\"" + number(a.py) + "\" x2=\"" + number(b.px) +
           "\" y2=\"" + number(b.py) + "\" " + style + "/>\n";
}

std::string label(Point at, const std::string &text, const char *style) {
    return "<text x=\"" + number(at.px) + "\" y=\"" + number(at.py) + "\" " + style + ">" +
           xmlText(text) + "</text>\n";
}

std::string diagram(const RgbDescriptor &rgb) {
    std::string svg =
        "<g id=\"chromaticity-diagram\" font-family=\"sans-serif\" font-size=\"12\">\n";
    for (int i = 0; i <= 8; ++i) {
        // Dividing a whole counter keeps rounding errors from adding up over the steps; the last x
        // is 0.8, the diagram's right edge.
        const double x = i / 10.0;
        svg += line(diagramPoint(x, 0), diagramPoint(x, 0.9), "stroke=\"#e4e4e4\"");
        // number gives "0.80" and the cut to three characters leaves "0.8", which works while the
        // values stay below 10.
        svg +=
            label(diagramPoint(x, 0), number(x).substr(0, 3), "text-anchor=\"middle\" dy=\"16\"");
    }
    for (int i = 0; i <= 9; ++i) {
        const double y = i / 10.0;
        svg += line(diagramPoint(0, y), diagramPoint(0.8, y), "stroke=\"#e4e4e4\"");
        svg += label(diagramPoint(0, y), number(y).substr(0, 3),
                     "text-anchor=\"end\" dx=\"-6\" dy=\"4\"");
    }
    svg += label(diagramPoint(0.4, 0), "x", "text-anchor=\"middle\" dy=\"34\"");
    svg += label(diagramPoint(0, 0.45), "y", "text-anchor=\"end\" dx=\"-34\"");

    std::vector<Point> locus;
    for (const LocusPoint &p : spectralLocus()) locus.push_back(diagramPoint(p.x, p.y));
    // The polygon closes the locus with the line of purples.
    svg += "<polygon id=\"spectral-locus\" points=\"" + pointList(locus) +
           "\" fill=\"#f3f0fa\" stroke=\"#555\" stroke-width=\"1.5\"/>\n";
    for (const LocusPoint &p : spectralLocus()) {
        // Both ends, and every 20 nm from 460 to 620: 480 is labelled, 470 and 640 are not. Points
        // with x below 0.2 get the label on their left, the others on their right.
        const bool labelled =
            p.wavelength == 380 || p.wavelength == 700 ||
            (p.wavelength >= 460 && p.wavelength <= 620 && p.wavelength % 20 == 0);
        if (labelled)
            svg += label(diagramPoint(p.x, p.y), std::to_string(p.wavelength),
                         p.x < 0.2 ? "text-anchor=\"end\" dx=\"-6\" font-size=\"10\""
                                   : "dx=\"6\" font-size=\"10\"");
    }

    const CSDChromaticities &c = rgb.chromaticities;
    const Point red = diagramPoint(c.xr, c.yr), green = diagramPoint(c.xg, c.yg),
                blue = diagramPoint(c.xb, c.yb);
    // Without a fill, so that the locus and the grid beneath stay visible.
    svg += "<polygon id=\"primaries\" points=\"" + pointList({red, green, blue}) +
           "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    const struct {
        const char *id;
        Point at;
        const char *color;
    } vertices[] = {{"primary-red", red, "#d62728"},
                    {"primary-green", green, "#2ca02c"},
                    {"primary-blue", blue, "#1f77b4"}};
    for (const auto &v : vertices)
        svg += std::string("<circle id=\"") + v.id + "\" cx=\"" + number(v.at.px) + "\" cy=\"" +
               number(v.at.py) + "\" r=\"4\" fill=\"" + v.color + "\"/>\n";
    const Point white = diagramPoint(c.xw, c.yw);
    svg += "<circle id=\"white-point\" cx=\"" + number(white.px) + "\" cy=\"" + number(white.py) +
           "\" r=\"4\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    // Formatted apart from number, whose two decimals would show 0.3127 as 0.31.
    char whiteText[64];
    std::snprintf(whiteText, sizeof whiteText, "white %.4f, %.4f", c.xw, c.yw);
    svg += label(white, whiteText, "dx=\"8\" dy=\"14\" font-size=\"10\"");
    return svg + "</g>\n";
}

std::string curves(const RgbDescriptor &rgb) {
    std::string svg = "<g id=\"transfer-curves\" font-family=\"sans-serif\" font-size=\"12\">\n";
    for (int i = 0; i <= 4; ++i) {
        const double t = i / 4.0;
        svg += line(curvePoint(t, 0), curvePoint(t, 1), "stroke=\"#e4e4e4\"");
        svg += line(curvePoint(0, t), curvePoint(1, t), "stroke=\"#e4e4e4\"");
        svg += label(curvePoint(t, 0), number(t), "text-anchor=\"middle\" dy=\"16\"");
        svg += label(curvePoint(0, t), number(t), "text-anchor=\"end\" dx=\"-6\" dy=\"4\"");
    }
    // A rect is placed by its top left corner, so its y is the bottom less the size: 490 - 340 =
    // 150.
    svg += "<rect x=\"" + number(kCurvesLeft) + "\" y=\"" + number(kCurvesBottom - kCurvesSize) +
           "\" width=\"" + number(kCurvesSize) + "\" height=\"" + number(kCurvesSize) +
           "\" fill=\"none\" stroke=\"#555\"/>\n";
    svg += label(curvePoint(0.5, 0), "device value", "text-anchor=\"middle\" dy=\"34\"");
    svg += label(curvePoint(0.5, 1), "transfer curves (linear light)",
                 "text-anchor=\"middle\" dy=\"-10\"");

    const struct {
        const char *name;
        const char *color;
    } channels[] = {{"red", "#d62728"}, {"green", "#2ca02c"}, {"blue", "#1f77b4"}};
    // The index ties channels to rgb.curves, so both must keep the order red, green, blue.
    for (int c = 0; c < 3; ++c) {
        const TransferCurve &curve = rgb.curves[c];
        std::vector<Point> points;
        // No samples means that the curve is in exponent form and is evaluated at even steps; a
        // table is drawn from its own samples instead.
        if (curve.samples.empty()) {
            for (int i = 0; i < kExponentCurvePoints; ++i) {
                // 101 points have 100 gaps, so v moves by 0.01 and the last one is exactly 1.
                const double v = i / static_cast<double>(kExponentCurvePoints - 1);
                points.push_back(curvePoint(v, curve.valueAt(v)));
            }
        } else {
            const size_t n = curve.samples.size();
            // Sample i of n lies at i / (n - 1): of 156 samples, the second is at 1/155. A lone
            // sample goes to 0, which avoids dividing by zero.
            for (size_t i = 0; i < n; ++i)
                points.push_back(
                    curvePoint(n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0,
                               curve.samples[i]));
        }
        svg += std::string("<polyline id=\"curve-") + channels[c].name + "\" points=\"" +
               pointList(points) + "\" fill=\"none\" stroke=\"" + channels[c].color +
               "\" stroke-width=\"1.5\" stroke-opacity=\"0.8\"/>\n";
        char legend[96];
        if (curve.samples.empty())
            std::snprintf(legend, sizeof legend, "%s: exponent %.4f", channels[c].name,
                          curve.exponent);
        else
            std::snprintf(legend, sizeof legend, "%s: table of %zu samples", channels[c].name,
                          curve.samples.size());
        // Each channel's baseline is 0.07 of the square, 23.8 units, below the one before: 163.6,
        // 187.4, 211.2. The temporary style string lives until label has returned, so its c_str
        // stays valid.
        svg += label(curvePoint(0.04, 0.96 - 0.07 * c), legend,
                     (std::string("fill=\"") + channels[c].color + "\"").c_str());
    }
    return svg + "</g>\n";
}

}  // namespace

std::string renderPlotSvg(const RgbDescriptor &rgb, const std::string &title) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
           " " + std::to_string(kHeight) + "\">\n";
    // Must come before the other shapes, or it would cover them.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    // This point is in picture units and does not go through diagramPoint: 70 across lines up with
    // the diagram's left edge, 24 down is near the top.
    svg += label({kDiagramLeft, 24}, title.empty() ? "CIE 1931 xy chromaticity" : title,
                 "font-family=\"sans-serif\" font-size=\"16\"");
    svg += diagram(rgb);
    svg += curves(rgb);
    return svg + "</svg>\n";
}

}  // namespace ccsd
