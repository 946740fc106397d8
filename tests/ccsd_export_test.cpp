// ccsd export --icc: profiles that read back as the descriptor and transform as it does, judged
// by Little CMS; without Little CMS, the answer that the build has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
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

#ifdef HUEREG_HAVE_LCMS

// XYZ seen under `from` brought to `to` by Little CMS's own Bradford adaptation: the judge
// of the tool's, which is written with constants of its own.
cmsCIEXYZ adaptedByLcms(const cmsCIEXYZ &value, const cmsCIEXYZ &from, const cmsCIEXYZ &to) {
    cmsCIEXYZ adapted{};
    EXPECT_TRUE(cmsAdaptToIlluminant(&adapted, &from, &to, &value));
    return adapted;
}

double decodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

TEST_F(Ccsd, ExportsAndReadsBackIccProfiles) {
    // Rec. 2020's red lies on x + y = 1; ProPhoto's white is not D65 and its blue has y 0.0001.
    const std::vector<std::vector<std::string>> sets = {
        {"set", "--preset", "rec2020", "--gamma", "1.8,2.2,2.6"},
        {"set", "--preset", "prophoto"},
        {"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3457,0.3585", "--gamma", "2.2"},
        {"set", "--preset", "srgb", "--sampled", "64"},
    };
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    const char *paths[] = {"primaries.red.x", "primaries.red.y", "primaries.green.x", "primaries.green.y",
                           "primaries.blue.x", "primaries.blue.y", "primaries.white.x", "primaries.white.y"};
    for (const auto &set : sets) {
        for (const char *version : {"4", "2"}) {
            SCOPED_TRACE(set[2] + " version " + version);
            ASSERT_EQ(runCcsd(set).status, 0);
            const FlatJson before(runCcsd({"show", "--json"}).out);
            const ProgramRun exported = runCcsd({"export", "--icc", profile, "--icc-version", version});
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(exported.out, "");
            const ProgramRun read = runCcsd({"set", "--from-icc", profile});
            ASSERT_EQ(read.status, 0) << read.err;
            const FlatJson after(runCcsd({"show", "--json"}).out);
            ASSERT_TRUE(before.ok() && after.ok());
            for (const char *path : paths) EXPECT_NEAR(after.number(path), before.number(path), 1e-4) << path;
            for (const char *path : {"gammas[0]", "gammas[1]", "gammas[2]"})
                EXPECT_NEAR(after.number(path), before.number(path), 1e-3) << path;
            EXPECT_EQ(after.text("kind.name"), before.text("kind.name"));
            if (!before.text("description").empty()) {
                EXPECT_EQ(after.text("description"), before.text("description")) << "the profile's description";
            }
        }
    }
}

// Whites far from D50. With primaries of almost no light and a white of almost no X and Z,
// whose adaptation stretches X and Z by up to 12, the rounding of the profile's numbers,
// undone, takes red and green (on the edge x + y = 1, with X + Y + Z of 0.0026 and 0.0020) off
// the edge by far more than for a daylight white; they still read. A white far outside the
// spectral locus, whose adaptation cannot be undone, gives no profile rather than one that
// cannot be read back.
TEST_F(Ccsd, ExportsProfilesOfWhitesFarFromD50OnlyWhereTheyReadBack) {
    struct Case {
        const char *name, *body;
        bool exported;
    };
    const Case cases[] = {
        {"dim primaries",
         "Cryptic RGBExp\n0.002325 1.000000 0.002949\n0.000000 0.000000 0.000000\n0.001898 0.000695 0.000000\n"
         "0.000322 0.001702 0.000000\n0.000105 0.997604 0.002949\n1.80 1.80 1.80\n",
         true},
        {"white outside the locus",
         "Cryptic RGBExp\n59.964203 1.000000 0.824890\n0.000000 0.000000 0.000000\n0.436035 0.222488 0.013916\n"
         "59.385117 0.716904 0.097061\n0.143051 0.060608 0.713913\n2.20 2.20 2.20\n",
         false},
    };
    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt"), profile = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        huereg_test::writeFile(body, c.body);
        const ProgramRun set = runCcsd({"set", "--from", body});
        ASSERT_EQ(set.status, 0) << set.err;
        const FlatJson before(runCcsd({"show", "--json"}).out);
        for (const char *version : {"4", "2"}) {
            SCOPED_TRACE(std::string(c.name) + " version " + version);
            std::remove(profile.c_str());
            const ProgramRun exported = runCcsd({"export", "--icc", profile, "--icc-version", version});
            if (!c.exported) {
                EXPECT_EQ(exported.status, 1);
                EXPECT_NE(exported.err.find("cannot make an ICC profile"), std::string::npos) << exported.err;
                EXPECT_FALSE(std::ifstream(profile).good()) << "nothing is written";
                continue;
            }
            ASSERT_EQ(exported.status, 0) << exported.err;
            const ProgramRun read = runCcsd({"set", "--from-icc", profile});
            ASSERT_EQ(read.status, 0) << read.err;
            const FlatJson after(runCcsd({"show", "--json"}).out);
            for (const char *path : {"primaries.red.x", "primaries.green.y", "primaries.blue.y", "primaries.white.x"})
                EXPECT_NEAR(after.number(path), before.number(path), 1e-2) << path;
            ASSERT_EQ(runCcsd({"set", "--from", body}).status, 0);
        }
    }
}

// The UTF-16 units of the first record of a version 4 description (multiLocalizedUnicode),
// read from the tag's bytes by its record's length and offset.
std::u16string firstRecordUnits(cmsHPROFILE profile) {
    std::string tag(cmsReadRawTag(profile, cmsSigProfileDescriptionTag, nullptr, 0), '\0');
    tag.resize(cmsReadRawTag(profile, cmsSigProfileDescriptionTag, tag.data(), static_cast<cmsUInt32Number>(tag.size())));
    const auto number = [&tag](size_t at) {
        uint32_t value = 0;
        for (size_t i = at; i < at + 4 && i < tag.size(); ++i) value = (value << 8) | static_cast<unsigned char>(tag[i]);
        return value;
    };
    std::u16string units;
    EXPECT_EQ(tag.substr(0, 4), "mluc");
    const uint32_t length = number(20), offset = number(24);
    for (size_t at = offset; at + 1 < tag.size() && at < offset + length; at += 2)
        units += static_cast<char16_t>((static_cast<unsigned char>(tag[at]) << 8) | static_cast<unsigned char>(tag[at + 1]));
    return units;
}

// What other programs read of a description: the UTF-16 text of a version 4 profile's mluc
// (also as Little CMS reads it, which 2.14 does right only without pairs beyond U+FFFF: it
// reads a pair as one character and leaves one unit of its text unfilled), the ASCII part of
// a version 2 desc (all that Little CMS reads of it), and what ccsd reads back. Ill-formed
// pieces of a description are U+FFFD, one for each maximal subpart, as show --json has them.
TEST_F(Ccsd, WritesDescriptionsInUnicode) {
    struct Case {
        const char *description;
        std::u16string unicode;
        const char *ascii;
        const char *readBack;
    };
    const Case cases[] = {
        {"Écran — 27″", u"Écran — 27″", "?cran ? 27?", "Écran — 27″"},
        {"Écran — 27″ 🖥", u"Écran — 27″ 🖥", "?cran ? 27? ?", "Écran — 27″ 🖥"},
        {"caf\xE9 \xF0\x9F\x96 ok", u"caf\uFFFD \uFFFD ok", "caf? ? ok", "caf\uFFFD \uFFFD ok"},
        {"Studio display 2", u"Studio display 2", "Studio display 2", "Studio display 2"},
    };
    huereg_test::ScratchDir dir;
    const std::string path = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        for (const char *version : {"4", "2"}) {
            SCOPED_TRACE(std::string(c.ascii) + " version " + version);
            ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--description", c.description}).status, 0);
            ASSERT_EQ(runCcsd({"export", "--icc", path, "--icc-version", version}).status, 0);
            cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
            ASSERT_NE(profile, nullptr);
            if (version[0] == '4') {
                EXPECT_EQ(firstRecordUnits(profile), c.unicode);
                if (std::none_of(c.unicode.begin(), c.unicode.end(), [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; })) {
                    wchar_t wide[256] = L"";
                    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide, sizeof wide);
                    EXPECT_EQ(std::wstring(wide), std::wstring(c.unicode.begin(), c.unicode.end()));
                }
            } else {
                char ascii[256] = "";
                cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", ascii, sizeof ascii);
                EXPECT_STREQ(ascii, c.ascii);
            }
            cmsCloseProfile(profile);
            ASSERT_EQ(runCcsd({"set", "--from-icc", path}).status, 0);
            EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("description"), c.readBack);
        }
    }
}

TEST_F(Ccsd, IccTransformAgreesWithTheDescriptor) {
    struct Case {
        std::vector<std::string> set;
        double (*decode)(int channel, double v);
    };
    const Case cases[] = {
        {{"set", "--primaries", "0.64,0.33,0.21,0.71,0.15,0.06", "--white", "0.3127,0.329", "--gamma", "1.8,2.2,2.6"},
         [](int channel, double v) { return std::pow(v, channel == 0 ? 1.8 : channel == 1 ? 2.2 : 2.6); }},
        {{"set", "--preset", "srgb", "--sampled", "1024"}, [](int, double v) { return decodeSrgb(v); }},
        // A bluish white far from D50, where the adaptation moves the colors most.
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.2831,0.2971", "--gamma", "2.2"},
         [](int, double v) { return std::pow(v, 2.2); }},
    };
    const double inputs[][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},   {0, 0, 1},
                                {0.5, 0.5, 0.5}, {0.2, 0.7, 0.4}, {0.9, 0.1, 0.6}, {0.05, 0.02, 0.01}};
    huereg_test::ScratchDir dir;
    const std::string path = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        for (const char *version : {"4", "2"}) {
            SCOPED_TRACE(c.set[2] + " version " + version);
            ASSERT_EQ(runCcsd(c.set).status, 0);
            const FlatJson json(runCcsd({"show", "--json"}).out);
            ASSERT_EQ(runCcsd({"export", "--icc", path, "--icc-version", version}).status, 0);
            double matrix[9];
            for (int i = 0; i < 9; ++i) matrix[i] = json.number("matrixLMN[" + std::to_string(i) + "]");
            const cmsCIEXYZ white = {json.number("whitePoint[0]"), json.number("whitePoint[1]"), json.number("whitePoint[2]")};

            cmsHPROFILE display = cmsOpenProfileFromFile(path.c_str(), "r");
            ASSERT_NE(display, nullptr);
            EXPECT_TRUE(cmsIsMatrixShaper(display));
            // The media white is the connection space's D50 in version 4 and the display's own
            // white in version 2, and the recorded adaptation is the one Little CMS computes
            // from the descriptor's white to D50, column by column, to within a step of the
            // tag's 16-bit fractions.
            EXPECT_EQ(cmsGetEncodedICCversion(display) >> 24, version[0] == '4' ? 4u : 2u);
            const auto *media = static_cast<const cmsCIEXYZ *>(cmsReadTag(display, cmsSigMediaWhitePointTag));
            ASSERT_NE(media, nullptr);
            const cmsCIEXYZ &expectedMedia = version[0] == '4' ? *cmsD50_XYZ() : white;
            EXPECT_NEAR(media->X, expectedMedia.X, 1e-4);
            EXPECT_NEAR(media->Y, expectedMedia.Y, 1e-4);
            EXPECT_NEAR(media->Z, expectedMedia.Z, 1e-4);
            const auto *chad = static_cast<const cmsFloat64Number *>(cmsReadTag(display, cmsSigChromaticAdaptationTag));
            ASSERT_NE(chad, nullptr) << "the adaptation is recorded";
            for (int column = 0; column < 3; ++column) {
                const cmsCIEXYZ unit = {column == 0 ? 1.0 : 0.0, column == 1 ? 1.0 : 0.0, column == 2 ? 1.0 : 0.0};
                const cmsCIEXYZ expected = adaptedByLcms(unit, white, *cmsD50_XYZ());
                const double rows[3] = {expected.X, expected.Y, expected.Z};
                for (int row = 0; row < 3; ++row)
                    EXPECT_NEAR(chad[3 * row + column], rows[row], 1.0 / 65536) << "chad row " << row << " column " << column;
            }
            cmsHPROFILE xyz = cmsCreateXYZProfile();
            cmsHTRANSFORM transform = cmsCreateTransform(display, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
            ASSERT_NE(transform, nullptr);
            for (const auto &rgb : inputs) {
                cmsCIEXYZ pcs;
                cmsDoTransform(transform, rgb, &pcs, 1);
                // The profile's colors seen under the descriptor's white again.
                const cmsCIEXYZ seen = adaptedByLcms(pcs, *cmsD50_XYZ(), white);
                const double viaProfileRows[3] = {seen.X, seen.Y, seen.Z};
                for (int row = 0; row < 3; ++row) {
                    const double viaProfile = viaProfileRows[row];
                    double viaDescriptor = 0;
                    for (int channel = 0; channel < 3; ++channel)
                        viaDescriptor += matrix[row + 3 * channel] * c.decode(channel, rgb[channel]);
                    EXPECT_NEAR(viaProfile, viaDescriptor, 1e-3) << rgb[0] << "," << rgb[1] << "," << rgb[2] << " row " << row;
                }
            }
            cmsDeleteTransform(transform);
            cmsCloseProfile(xyz);
            cmsCloseProfile(display);
        }
    }
}

// Version 2 profiles as ArgyllCMS reads them, whose tools take no version 4 profile.
#if defined(HUEREG_ICCDUMP) && defined(HUEREG_XICCLU) && defined(HUEREG_ARGYLL_SRGB)

// The XYZ numbers of a tag as iccdump prints them ("    0:  0.43603516, 0.22248840, ...").
std::vector<double> xyzTagByArgyll(const std::string &profile, const char *tag) {
    const ProgramRun dump = huereg_test::runProgram(HUEREG_ICCDUMP, {"-v3", "-t", tag, profile});
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<double> xyz(3, NAN);
    const size_t at = dump.out.find("0:  ");
    EXPECT_NE(at, std::string::npos) << tag << " in\n" << dump.out;
    if (at != std::string::npos) {
        EXPECT_EQ(std::sscanf(dump.out.c_str() + at + 4, "%lf, %lf, %lf", &xyz[0], &xyz[1], &xyz[2]), 3) << dump.out;
    }
    return xyz;
}

// The PCS XYZ (white Y = 100) that xicclu gives for each device value, in the intent given
// ("r" relative, "a" absolute).
std::vector<std::vector<double>> xyzByArgyll(const std::string &profile, const char *intent,
                                             const std::vector<std::vector<double>> &inputs) {
    std::string lines;
    for (const auto &rgb : inputs)
        lines += std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + "\n";
    const ProgramRun run = huereg_test::runProgram(
        "/bin/sh", {"-c", "printf '%s' \"$2\" | \"$0\" -ff -i\"$3\" -pX \"$1\"", HUEREG_XICCLU, profile, lines, intent});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<double>> out;
    std::istringstream printed(run.out);
    for (std::string line; std::getline(printed, line);) {
        const size_t arrow = line.rfind("-> ");
        std::vector<double> xyz(3, NAN);
        if (arrow != std::string::npos &&
            std::sscanf(line.c_str() + arrow + 3, "%lf %lf %lf", &xyz[0], &xyz[1], &xyz[2]) == 3)
            out.push_back(xyz);
    }
    EXPECT_EQ(out.size(), inputs.size()) << run.out;
    out.resize(inputs.size(), std::vector<double>(3, NAN));
    return out;
}

TEST_F(Ccsd, Version2ProfilesAreReadByArgyll) {
    struct Case {
        std::vector<std::string> set;
        double (*decode)(int channel, double v);
    };
    const Case cases[] = {
        {{"set", "--preset", "rec2020", "--gamma", "1.8,2.2,2.6"},
         [](int channel, double v) { return std::pow(v, channel == 0 ? 1.8 : channel == 1 ? 2.2 : 2.6); }},
        {{"set", "--preset", "srgb", "--sampled", "256"}, [](int, double v) { return decodeSrgb(v); }},
        // ProPhoto's white is D50, which needs no adaptation; a bluish white needs much.
        {{"set", "--preset", "prophoto", "--gamma", "1.8"}, [](int, double v) { return std::pow(v, 1.8); }},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.2831,0.2971", "--gamma", "2.4"},
         [](int, double v) { return std::pow(v, 2.4); }},
    };
    const std::vector<std::vector<double>> inputs = {{1, 1, 1}, {0, 0, 0},     {1, 0, 0},       {0, 1, 0},
                                                     {0, 0, 1}, {0.5, 0.5, 0.5}, {0.2, 0.7, 0.4}, {0.9, 0.1, 0.6}};
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set[2]);
        ASSERT_EQ(runCcsd(c.set).status, 0);
        ASSERT_EQ(runCcsd({"export", "--icc", profile, "--icc-version", "2"}).status, 0);
        const FlatJson json(runCcsd({"show", "--json"}).out);
        const ProgramRun dump = huereg_test::runProgram(HUEREG_ICCDUMP, {"-v3", profile});
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.err, "");
        EXPECT_NE(dump.out.find("Version      = 2.4.0"), std::string::npos) << dump.out;

        const cmsCIEXYZ white = {json.number("whitePoint[0]"), json.number("whitePoint[1]"), json.number("whitePoint[2]")};
        const auto relative = xyzByArgyll(profile, "r", inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            cmsCIEXYZ own{};
            for (int channel = 0; channel < 3; ++channel) {
                const double linear = c.decode(channel, inputs[i][static_cast<size_t>(channel)]);
                own.X += json.number("matrixLMN[" + std::to_string(3 * channel) + "]") * linear;
                own.Y += json.number("matrixLMN[" + std::to_string(3 * channel + 1) + "]") * linear;
                own.Z += json.number("matrixLMN[" + std::to_string(3 * channel + 2) + "]") * linear;
            }
            const cmsCIEXYZ expected = adaptedByLcms(own, white, *cmsD50_XYZ());
            const double rows[3] = {expected.X, expected.Y, expected.Z};
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(relative[i][static_cast<size_t>(row)] / 100, rows[row], 1e-3) << "input " << i << " row " << row;
        }
        // Absolute colorimetry shows the display's own white.
        const auto absolute = xyzByArgyll(profile, "a", {{1, 1, 1}});
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(absolute[0][static_cast<size_t>(row)] / 100,
                        json.number("whitePoint[" + std::to_string(row) + "]"), 1e-4) << "white row " << row;
    }
}

// A version 2 description as ArgyllCMS reads it: its ASCII part, and its Unicode part as the
// UTF-16 units that iccdump prints in hexadecimal, 13 a line, the closing zero included.
TEST_F(Ccsd, Version2DescriptionsAreReadByArgyll) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--description", "Écran — 27″ 🖥"}).status, 0);
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile, "--icc-version", "2"}).status, 0);
    const ProgramRun dump = huereg_test::runProgram(HUEREG_ICCDUMP, {"-v3", "-t", "desc", profile});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::istringstream lines(dump.out);
    std::string line, ascii;
    std::u16string units;
    bool inUnicode = false;
    while (std::getline(lines, line)) {
        if (line.find("Unicode Data") != std::string::npos) inUnicode = true;
        if (line.find("ScriptCode") != std::string::npos) inUnicode = false;
        const size_t data = line.find("0x00");
        if (data == std::string::npos || line.find(": ", data) == std::string::npos) continue;
        const std::string rest = line.substr(line.find(": ", data) + 2);
        if (!inUnicode) {
            ascii = rest;
            continue;
        }
        std::istringstream hex(rest);
        for (unsigned unit; hex >> std::hex >> unit;) units += static_cast<char16_t>(unit);
    }
    EXPECT_EQ(ascii, "?cran ? 27? ?") << dump.out;
    EXPECT_EQ(units, std::u16string(u"Écran — 27″ 🖥") + u'\0') << dump.out;
}

// The sRGB preset's profile holds what ArgyllCMS's own sRGB profile holds, to within about a
// step of the 16-bit fractions of the tags.
TEST_F(Ccsd, Version2SrgbAgreesWithArgyllsSrgb) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("srgb.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile, "--icc-version", "2"}).status, 0);
    for (const char *tag : {"rXYZ", "gXYZ", "bXYZ", "wtpt"}) {
        const std::vector<double> own = xyzTagByArgyll(profile, tag);
        const std::vector<double> reference = xyzTagByArgyll(HUEREG_ARGYLL_SRGB, tag);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(own[i], reference[i], 2e-5) << tag << " " << i;
    }
}

#else

TEST(CcsdArgyll, IsInstalled) { GTEST_SKIP() << "ArgyllCMS (iccdump, xicclu, ref/sRGB.icm) is not installed"; }

#endif

#else

TEST_F(Ccsd, SaysIccProfilesAreNotSupportedWithoutLittleCms) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"export", "--icc", "out.icc"}, {"set", "--from-icc", "in.icc"}}) {
        const ProgramRun run = runCcsd(arguments);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_EQ(run.err, "ccsd: ICC profiles are not supported in this build\n");
        EXPECT_EQ(run.out, "");
    }
}

#endif

}  // namespace
