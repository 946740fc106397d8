// ccsd set --preset: each preset's stored descriptor against Little CMS's own profile of the same
// standard, color by color, and what show says of its transfer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/ccsd_run.h"
#include "support/flat_json.h"

#ifdef HUEREG_HAVE_LCMS
#include <lcms2.h>
#endif

namespace {

using huereg_test::Ccsd;
using huereg_test::FlatJson;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;

// --gamma still asks for a pure power, and --sampled for tables of the preset's transfer.
TEST_F(Ccsd, PresetsTakeAPowerOrACountInsteadOfTheirTransfer) {
    struct Case {
        std::vector<std::string> set;
        const char *kind;
        const char *transfer;
    };
    const Case cases[] = {
        {{"set", "--preset", "srgb", "--gamma", "2.4"}, "Cryptic", "2.40 power: BT.1886 display (Rec. 2020, Rec. 709)"},
        {{"set", "--preset", "prophoto", "--gamma", "1.8"}, "Cryptic", "1.80 power"},
        {{"set", "--preset", "display-p3", "--sampled", "1024"}, "OneStage",
         "IEC 61966-2-1 curve (sRGB, Display P3), 1024-sample tables"},
        {{"set", "--preset", "adobe-rgb", "--sampled", "64"}, "OneStage",
         "563/256 power (Adobe RGB (1998)), 64-sample tables"},
        {{"set", "--preset", "srgb", "--gamma", "2.2", "--sampled", "64"}, "OneStage", "tables of no standard's curve"},
        {{"set", "--preset", "rec709", "--gamma", "1.8,2.2,2.6"}, "Cryptic", "powers 1.80, 2.20, 2.60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[2] + " " + c.set[3]);
        ASSERT_EQ(runCcsd(c.set).status, 0);
        const FlatJson json(runCcsd({"show", "--json"}).out);
        EXPECT_EQ(json.text("kind.name"), c.kind);
        EXPECT_EQ(json.text("transfer"), c.transfer);
    }
}

#ifdef HUEREG_HAVE_LCMS

// A body text as the store writes it, read independently of the tool and the library: the
// white, the matrix (X, Y, Z of each channel in turn) and either three exponents or three
// tables, which a size -k takes from channel k.
struct StoredBody {
    bool tables = false;
    double white[3] = {}, matrix[9] = {}, exponents[3] = {};
    std::vector<double> samples[3];

    explicit StoredBody(const std::string &text) {
        std::istringstream in(text);
        std::string kind, space;
        in >> kind >> space;
        tables = kind == "OneStage";
        int sizes[3] = {};
        if (tables) in >> sizes[0] >> sizes[1] >> sizes[2];
        double black[3];
        for (double &v : white) in >> v;
        for (double &v : black) in >> v;
        for (double &v : matrix) in >> v;
        if (!tables) {
            for (double &v : exponents) in >> v;
            return;
        }
        for (int c = 0; c < 3; ++c) {
            samples[c].resize(sizes[c] > 0 ? static_cast<size_t>(sizes[c]) : 0);
            for (double &v : samples[c]) in >> v;
        }
        for (int c = 0; c < 3; ++c)
            if (sizes[c] < 0) samples[c] = samples[-sizes[c] - 1];
    }

    // Linear light of channel c: the power, or linear between equally spaced samples.
    double decode(int c, double v) const {
        if (!tables) return std::pow(v, exponents[c]);
        const std::vector<double> &s = samples[c];
        const double at = v * static_cast<double>(s.size() - 1);
        const size_t below = static_cast<size_t>(at);
        if (below + 1 >= s.size()) return s.back();
        return s[below] + (at - static_cast<double>(below)) * (s[below + 1] - s[below]);
    }
};

cmsHPROFILE rgbProfile(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, cmsToneCurve *curve) {
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

// The piecewise curves as Little CMS's parametric type 4: (a x + b)^g from d on, c x below.
cmsToneCurve *piecewise(double g, double a, double b, double c, double d) {
    const double parameters[5] = {g, a, b, c, d};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

struct Standard {
    const char *preset;
    cmsHPROFILE (*reference)();
    const char *kind;      // the form the preset is stored in
    const char *transfer;  // what show says of it
};

const cmsCIExyY kD65 = {0.3127, 0.3290, 1}, kD50 = {0.3457, 0.3585, 1};

const Standard kStandards[] = {
    {"srgb", [] { return cmsCreate_sRGBProfile(); }, "OneStage",
     "IEC 61966-2-1 curve (sRGB, Display P3), 156-sample tables"},
    {"display-p3",
     [] {
         return rgbProfile(kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                           piecewise(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045));
     },
     "OneStage", "IEC 61966-2-1 curve (sRGB, Display P3), 156-sample tables"},
    {"adobe-rgb",
     [] {
         return rgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                           cmsBuildGamma(nullptr, 563.0 / 256.0));
     },
     "Cryptic", "2.20 power: 563/256 power (Adobe RGB (1998)) to two decimals"},
    {"rec709",
     [] { return rgbProfile(kD65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 2.4)); },
     "Cryptic", "2.40 power: BT.1886 display (Rec. 2020, Rec. 709)"},
    {"rec2020",
     [] {
         return rgbProfile(kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}},
                           cmsBuildGamma(nullptr, 2.4));
     },
     "Cryptic", "2.40 power: BT.1886 display (Rec. 2020, Rec. 709)"},
    {"prophoto",
     [] {
         return rgbProfile(kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}},
                           piecewise(1.8, 1, 0, 1.0 / 16, 16.0 / 512));
     },
     "OneStage", "1.8 power, linear below 1/32 (ProPhoto RGB), 448-sample tables"},
};

// The 256 greys and the three primary ramps of 8-bit device values.
std::vector<std::vector<double>> greysAndRamps() {
    std::vector<std::vector<double>> colors;
    for (int ramp = 0; ramp < 4; ++ramp)
        for (int code = 0; code < 256; ++code) {
            const double v = code / 255.0;
            colors.push_back({ramp == 0 || ramp == 1 ? v : 0, ramp == 0 || ramp == 2 ? v : 0, ramp == 0 || ramp == 3 ? v : 0});
        }
    return colors;
}

// Colors are compared in CIELAB under D50, the descriptor's brought there from its own white by
// Little CMS's Bradford adaptation, as the reference profile's colorants are.
TEST_F(Ccsd, PresetsAgreeWithLittleCmsProfilesOfTheirStandards) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const std::vector<std::vector<double>> colors = greysAndRamps();
    for (const Standard &standard : kStandards) {
        SCOPED_TRACE(standard.preset);
        ASSERT_EQ(runCcsd({"set", "--preset", standard.preset}).status, 0);
        const ProgramRun text = runCcsd({"export", "--text"});
        ASSERT_EQ(text.status, 0) << text.err;
        const StoredBody body(text.out);
        const FlatJson json(runCcsd({"show", "--json"}).out);
        EXPECT_EQ(json.text("kind.name"), standard.kind);
        EXPECT_EQ(json.text("transfer"), standard.transfer);
        EXPECT_LT(huereg_test::fileContents(huereg_test::storePath("\\CColorSD")).size(), 16384u)
            << "well under the store file's limit";

        cmsHPROFILE reference = standard.reference();
        ASSERT_NE(reference, nullptr);
        cmsHTRANSFORM toLab = cmsCreateTransform(reference, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(toLab, nullptr);
        const cmsCIEXYZ white = {body.white[0], body.white[1], body.white[2]};
        double worst = 0;
        std::string worstColor;
        for (const auto &rgb : colors) {
            cmsCIELab expected;
            cmsDoTransform(toLab, rgb.data(), &expected, 1);
            cmsCIEXYZ own{}, adapted;
            for (int c = 0; c < 3; ++c) {
                const double linear = body.decode(c, rgb[static_cast<size_t>(c)]);
                own.X += body.matrix[3 * c] * linear;
                own.Y += body.matrix[3 * c + 1] * linear;
                own.Z += body.matrix[3 * c + 2] * linear;
            }
            ASSERT_TRUE(cmsAdaptToIlluminant(&adapted, &white, cmsD50_XYZ(), &own));
            cmsCIELab stored;
            cmsXYZ2Lab(cmsD50_XYZ(), &stored, &adapted);
            const double difference = cmsDeltaE(&stored, &expected);
            if (difference > worst) {
                worst = difference;
                worstColor = std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
            }
        }
        EXPECT_LE(worst, 0.1) << "at " << worstColor;
        RecordProperty(std::string(standard.preset) + "_worst_delta_e76", std::to_string(worst));
        cmsDeleteTransform(toLab);
        cmsCloseProfile(reference);
    }
    cmsCloseProfile(lab);
}

#endif

}  // namespace
