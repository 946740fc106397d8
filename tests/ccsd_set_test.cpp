// ccsd set: presets, sampled curves and descriptors taken from files and profiles, stored
// and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "huereg.h"
#include "support/ccsd_run.h"
#include "support/flat_json.h"

#ifdef HUEREG_HAVE_LCMS
#include <lcms2.h>
#endif

namespace {

using huereg_test::BoundedRun;
using huereg_test::Ccsd;
using huereg_test::expectBoundedRuns;
using huereg_test::FlatJson;
using huereg_test::kSrgbBody;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;

// One set is followed by three separate runs that read back what it stored: show, export --text
// and export --dictionary. They share nothing but the stored descriptor, so a set that fails ends
// the test at its ASSERT.
TEST_F(Ccsd, SetsAndShowsAPreset) {
    // The preset still gives the primaries, the white and the description sRGB, while --gamma
    // replaces its piecewise curve with a plain power. That is why show reports exponents of 2.2
    // below.
    const ProgramRun set = runCcsd({"set", "--preset", "srgb", "--gamma", "2.2", "--creator", "Calibrator"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "");

    const ProgramRun show = runCcsd({"show"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out,
              "creator      Calibrator\n"
              "description  sRGB\n"
              "version      0.006\n"
              "kind         Cryptic (17)\n"
              "space        RGBExp (65)\n"
              "white point   0.950456   1.000000   1.089058\n"
              "black point   0.000000   0.000000   0.000000\n"
              "matrix LMN    0.412391   0.357584   0.180481\n"
              "              0.212639   0.715169   0.072192\n"
              "              0.019331   0.119195   0.950532\n"
              "exponents       2.2000     2.2000     2.2000\n"
              "red          x 0.640000  y 0.330000\n"
              "green        x 0.300000  y 0.600000\n"
              "blue         x 0.150000  y 0.060000\n"
              "white        x 0.312700  y 0.329000\n"
              "gammas          2.2000     2.2000     2.2000\n"
              "transfer     2.20 power: 563/256 power (Adobe RGB (1998)) to two decimals\n");

    // The same constant is an input in TakesDescriptorsFromFiles, so the two tests together hold
    // the text that export writes and the text that --from reads to one form.
    const ProgramRun text = runCcsd({"export", "--text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);

    const ProgramRun dictionary = runCcsd({"export", "--dictionary"});
    ASSERT_EQ(dictionary.status, 0) << dictionary.err;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // dictionary begins with these lines.
    EXPECT_EQ(dictionary.out.rfind("4 dict 4 {dup} repeat\n/WhitePoint [\n0.950456 1.000000 1.089058\n", 0), 0u)
        << dictionary.out;
    // Equal gammas need one procedure: the two dups leave three references to it, one for each
    // channel.
    EXPECT_NE(dictionary.out.find("/DecodeLMN [\n{2.20 exp} bind dup dup\n] put\n"), std::string::npos);
}

TEST_F(Ccsd, StoresSampledCurvesAsTables) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--sampled", "16"}).status, 0);
    const ProgramRun show = runCcsd({"show", "--json"});
    const FlatJson json(show.out);
    ASSERT_TRUE(json.ok()) << show.out;
    EXPECT_EQ(json.text("kind.name"), "OneStage");
    EXPECT_EQ(json.text("space.name"), "RGB");
    EXPECT_EQ(json.text("tableSizes[0]") + json.text("tableSizes[1]") + json.text("tableSizes[2]"), "161616");
    // A table has no exponent of its own, so this gamma is a fit to the samples and gets a wide
    // tolerance.
    EXPECT_NEAR(json.number("gammas[0]"), 2.2, 0.05) << "the piecewise curve fits about 2.2";

    const ProgramRun text = runCcsd({"export", "--text"});
    EXPECT_NE(text.out.find("\n16 16 16\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0.0000 0.0056 0.0160 0.0331"), std::string::npos) << "the sRGB curve's first samples";
}

// Two kinds of file are read: a bare body, which must come back byte for byte, and a store file,
// whose leading comment lines carry the creator and the description.
TEST_F(Ccsd, TakesDescriptorsFromFiles) {
    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt");
    huereg_test::writeFile(body, kSrgbBody);
    const ProgramRun text = runCcsd({"export", "--text", "--from", body});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);

    const std::string store = dir.nativeFile("store");
    huereg_test::writeFile(store, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n"
                                              "% creator: Someone\n% description: From a file\n") +
                                      kSrgbBody);
    ASSERT_EQ(runCcsd({"set", "--from", store}).status, 0);
    const FlatJson json(runCcsd({"show", "--json"}).out);
    EXPECT_EQ(json.text("creator"), "Someone");
    EXPECT_EQ(json.text("description"), "From a file");
    // The bare body is written here without a creator line, and the previous set stored Someone,
    // so reading me shows that --creator filled the field and that nothing of the old descriptor
    // stayed.
    ASSERT_EQ(runCcsd({"set", "--from", body, "--creator", "me"}).status, 0);
    EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("creator"), "me");
}

#ifdef HUEREG_HAVE_LCMS

// --from-icc reads a profile only up to 16 MiB, from a file, a device or a pipe.
TEST_F(Ccsd, ReadsAProfileOnlyUpToItsBound) {
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb"}).status, 0);
    huereg_test::ScratchDir dir;
    const std::string profile = dir.nativeFile("display.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile}).status, 0);
    const std::string under = dir.nativeFile("under.icc"), at = dir.nativeFile("at.icc");
    // The bound itself is already too large: 16777215 bytes are accepted and 16777216 are refused.
    constexpr std::uintmax_t kBound = 16u << 20;
    // Both files start as copies of a valid profile, so size is what separates them. The profile's
    // header still states the old length, and the padding after it must not keep the smaller file
    // from being read.
    for (const auto &[path, size] : {std::pair{under, kBound - 1}, std::pair{at, kBound}}) {
        std::filesystem::copy_file(profile, path);
        std::filesystem::resize_file(path, size);  // the tags stay, the rest reads as zeros
    }
    const auto tooLarge = [](const std::string &path) {
        return "ccsd: '" + path + "' is too large for a display profile (16 MiB or more) (CSD_ERR_IO, -10)\n";
    };
    const std::string program = huereg_test::programBeside("ccsd");
    // The last field is the error text expected, empty where the profile is accepted. /dev/zero
    // never ends and a pipe has no size to ask for beforehand, so the bound has to hold while
    // reading, not just by a look at the file's size. In the shell case the arguments after the
    // command string become $0 and $1, the program and the profile, which spares quoting their
    // paths.
    const std::vector<BoundedRun> cases = {
        {program, {"set", "--from-icc", under}, ""},
        {program, {"set", "--from-icc", at}, tooLarge(at)},
        {program, {"set", "--from-icc", dir.path()}, "ccsd: '" + dir.path() + "' is a directory (CSD_ERR_IO, -10)\n"},
#ifndef _WIN32
        {program, {"set", "--from-icc", "/dev/zero"}, tooLarge("/dev/zero")},
        {"/bin/sh", {"-c", "cat \"$1\" | \"$0\" set --from-icc /dev/stdin", program, profile}, ""},
#endif
    };
    expectBoundedRuns(cases);
}

// Each file fails at a different point: the wrong colour space, one channel instead of three, no
// profile at all, an adaptation without an inverse, and no file. None may leave a descriptor in
// the store.
TEST_F(Ccsd, RefusesProfilesThatAreNotMatrixTrc) {
    huereg_test::ScratchDir dir;
    const std::string lab = dir.nativeFile("lab.icc"), gray = dir.nativeFile("gray.icc"), junk = dir.nativeFile("junk.icc");
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    ASSERT_TRUE(cmsSaveProfileToFile(labProfile, lab.c_str()));
    cmsCloseProfile(labProfile);
    // This curve also serves the three channels of the flattened profile below, so it is freed
    // only after that one is saved.
    cmsToneCurve *curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grayProfile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    ASSERT_TRUE(cmsSaveProfileToFile(grayProfile, gray.c_str()));
    cmsCloseProfile(grayProfile);
    // These 20 bytes are fewer than the 128 of an ICC header.
    huereg_test::writeFile(junk, "not a profile at all");
    // A display profile whose recorded adaptation is all zeros, which no white can be brought
    // back through.
    const std::string flattened = dir.nativeFile("flattened.icc");
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE flattenedProfile = cmsCreateRGBProfile(&d65, &primaries, curves);
    // cmsCreateRGBProfile has already recorded the adaptation from D65 to D50, a matrix of nine
    // numbers; writing the tag again replaces it. The rest of the profile stays a valid RGB
    // matrix/TRC one, so the refusal can come from the adaptation alone.
    const double zeros[9] = {};
    ASSERT_TRUE(cmsWriteTag(flattenedProfile, cmsSigChromaticAdaptationTag, zeros));
    ASSERT_TRUE(cmsSaveProfileToFile(flattenedProfile, flattened.c_str()));
    cmsCloseProfile(flattenedProfile);
    cmsFreeToneCurve(curve);
    struct Case {
        std::string file;
        const char *message;
    };
    const Case cases[] = {
        {lab, "is not an RGB matrix/TRC profile"},
        {gray, "is not an RGB matrix/TRC profile"},
        {junk, "cannot be read as an ICC profile"},
        {flattened, "has a chromatic adaptation that cannot be undone"},
        {dir.nativeFile("missing.icc"), "does not exist"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd({"set", "--from-icc", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first line break must be the last character. An empty text would also satisfy this,
        // since npos equals size() - 1 wrapped around, but the check for the message above fails
        // on it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // show fails when there is no current descriptor. This test makes no successful set before
    // this point, so a failure here means that every refused profile left the store empty.
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";
    // A usage error gives status 2 where a refused file gives 1. The Lab profile would be refused
    // by itself, so the 2 shows that the clash of options is what gets reported.
    const ProgramRun mixed = runCcsd({"set", "--from-icc", lab, "--preset", "srgb"});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("--from-icc cannot be combined with --preset"), std::string::npos) << mixed.err;
}

// Descriptions as other programs write them, and as ccsd wrote them before they went in
// Unicode (each UTF-8 byte widened with its sign, which gave U+FFC3 for 0xC3), read as one line
// of at most 255 bytes that ends with a whole character. Of several languages en-US is taken,
// else the first English one, else the first.
TEST_F(Ccsd, ReadsProfileDescriptions) {
    struct Entry {
        const char *language, *country;
        std::wstring text;
    };
    // A case fills either bytes or entries; bytes is null where entries supply the text.
    struct Case {
        const char *name;
        double version;
        const char *bytes;  // given to Little CMS as 8-bit characters, as ccsd did before
        std::vector<Entry> entries;
        std::string readBack;
    };
    // Each é takes two bytes in UTF-8, so the text of 2 + 400 bytes must be cut. 126 of them after
    // xx make 254 bytes; one more would make 256, and a cut at exactly 255 would split it. The
    // expected text is therefore 254 bytes long.
    const std::wstring accents(200, L'é');
    std::string cut = "xx";
    for (int i = 0; i < 126; ++i) cut += "é";
    // In the line break case \r and \n each become a space of their own, hence two spaces in the
    // middle and one at the end. The language cases put the expected entry last, second and first,
    // so taking a fixed position would fail.
    const Case cases[] = {
        {"ASCII v4", 4.3, "sRGB display", {}, "sRGB display"},
        {"ASCII v2", 2.4, "sRGB display", {}, "sRGB display"},
        {"widened bytes v4", 4.3, "Écran — 27″ 🖥", {}, "Écran — 27″ 🖥"},
        {"widened bytes v2", 2.4, "Écran — 27″ 🖥", {}, "Écran — 27″ 🖥"},
        {"Unicode v2", 2.4, nullptr, {{"en", "US", L"Écran — bureau"}}, "Écran — bureau"},
        {"line breaks", 4.3, nullptr, {{"en", "US", L"Écran\r\nbureau\n"}}, "Écran  bureau "},
        {"en-US", 4.3, nullptr,
         {{"de", "DE", L"Bildschirm"}, {"en", "GB", L"Monitor (GB)"}, {"en", "US", L"Monitor"}}, "Monitor"},
        {"English", 4.3, nullptr, {{"de", "DE", L"Bildschirm"}, {"en", "GB", L"Monitor (GB)"}}, "Monitor (GB)"},
        {"first", 4.3, nullptr, {{"de", "DE", L"Bildschirm"}, {"fr", "FR", L"Écran"}}, "Bildschirm"},
        {"long v4", 4.3, nullptr, {{"en", "US", L"xx" + accents}}, cut},
        {"long v2", 2.4, nullptr, {{"en", "US", L"xx" + accents}}, cut},
    };
    const cmsCIExyY d65 = {0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    huereg_test::ScratchDir dir;
    const std::string path = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
        ASSERT_NE(profile, nullptr);
        // The version must be set before the description is written: Little CMS picks the tag's
        // type from it, a text description for version 2 and multi-localized Unicode for version
        // 4. Set later, the v2 cases would not test the older type.
        cmsSetProfileVersion(profile, c.version);
        cmsMLU *mlu = cmsMLUalloc(nullptr, 3);
        if (c.bytes != nullptr) {
            EXPECT_TRUE(cmsMLUsetASCII(mlu, "en", "US", c.bytes));
        }
        for (const Entry &entry : c.entries) {
            EXPECT_TRUE(cmsMLUsetWide(mlu, entry.language, entry.country, entry.text.c_str()));
        }
        // The profile keeps its own copy of the tag, so the strings can be freed before the
        // profile is saved.
        ASSERT_TRUE(cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu));
        cmsMLUfree(mlu);
        ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
        cmsCloseProfile(profile);
        const ProgramRun set = runCcsd({"set", "--from-icc", path});
        ASSERT_EQ(set.status, 0) << set.err;
        EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("description"), c.readBack);
    }
    cmsFreeToneCurve(gamma);
}

// The white comes from the profile's media white: the display's own in version 2 profiles that
// give it so (with or without the adaptation recorded), and D50 brought back through the
// recorded adaptation in those that give the connection space's white, as version 4 has it.
// The colorants here are rounded on their own, as some makers' are, so that their sum misses
// the white by 5e-5; the white comes back to within the tags' fractions (the adaptation's
// nine of them where it is brought back).
TEST_F(Ccsd, TakesTheWhiteFromTheMediaWhitePoint) {
    // ConnectionSpace leaves the profile as cmsCreateRGBProfile makes it, with D50 as media white
    // and the adaptation recorded. OwnWithAdaptation replaces the media white and keeps the
    // adaptation; OwnAlone replaces the white and removes the adaptation too.
    enum class Media { ConnectionSpace, OwnWithAdaptation, OwnAlone };
    struct Case {
        const char *name;
        cmsCIExyY white;
        double version;
        Media media;
    };
    const cmsCIExyY d65 = {0.3127, 0.3290, 1}, bluish = {0.2831, 0.2971, 1}, warm = {0.4476, 0.4074, 1},
                    d50 = {0.3457, 0.3585, 1};
    // The version 2 profile with the connection space's white shows that the version number alone
    // must not decide how the white is read. The bluish and warm whites lie on either side of D65,
    // and D50 needs almost no adaptation.
    const Case cases[] = {
        {"D65 v4", d65, 4.3, Media::ConnectionSpace},      {"bluish v4", bluish, 4.3, Media::ConnectionSpace},
        {"warm v4", warm, 4.3, Media::ConnectionSpace},    {"D50 v4", d50, 4.3, Media::ConnectionSpace},
        {"D65 v2", d65, 2.1, Media::ConnectionSpace},      {"bluish v2", bluish, 2.4, Media::OwnWithAdaptation},
        {"warm v2", warm, 2.4, Media::OwnWithAdaptation},  {"D65 v2 alone", d65, 2.1, Media::OwnAlone},
        {"bluish v2 alone", bluish, 2.1, Media::OwnAlone},
    };
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    huereg_test::ScratchDir dir;
    const std::string path = dir.nativeFile("display.icc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cmsHPROFILE profile = cmsCreateRGBProfile(&c.white, &primaries, curves);
        ASSERT_NE(profile, nullptr);
        cmsSetProfileVersion(profile, c.version);
        cmsCIEXYZ own;
        cmsxyY2XYZ(&own, &c.white);
        if (c.media != Media::ConnectionSpace) {
            ASSERT_TRUE(cmsWriteTag(profile, cmsSigMediaWhitePointTag, &own));
        }
        // Writing a null pointer makes Little CMS delete the tag.
        if (c.media == Media::OwnAlone) {
            ASSERT_TRUE(cmsWriteTag(profile, cmsSigChromaticAdaptationTag, nullptr));
        }
        // cmsReadTag returns memory that belongs to the profile, so the colorant is copied before
        // it is changed and written back.
        cmsCIEXYZ green = *static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, cmsSigGreenColorantTag));
        // The tag's fractions are steps of 1/65536, about 1.5e-5, so this shift survives the
        // rounding. A white taken from the sum of the colorants would be off by about 1.1e-5 in y,
        // more than either tolerance below allows.
        green.Y += 5e-5;
        ASSERT_TRUE(cmsWriteTag(profile, cmsSigGreenColorantTag, &green));
        ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
        cmsCloseProfile(profile);
        const ProgramRun set = runCcsd({"set", "--from-icc", path});
        ASSERT_EQ(set.status, 0) << set.err;
        const FlatJson json(runCcsd({"show", "--json"}).out);
        // For D65 given directly, rounding X and Z by at most half a step, 7.6e-6, moves x by no
        // more than 7.6e-6 / 3.04 = 2.5e-6, where 3.04 is X + Y + Z. A white brought back through
        // the matrix gathers more such errors.
        const double within = c.media == Media::ConnectionSpace ? 5e-6 : 3e-6;
        EXPECT_NEAR(json.number("primaries.white.x"), c.white.x, within);
        EXPECT_NEAR(json.number("primaries.white.y"), c.white.y, within);
    }
    cmsFreeToneCurve(gamma);
#ifdef HUEREG_ARGYLL_SRGB
    // A version 2 profile of ArgyllCMS's own, its white D65 and no adaptation recorded.
    ASSERT_EQ(runCcsd({"set", "--from-icc", HUEREG_ARGYLL_SRGB}).status, 0);
    const FlatJson json(runCcsd({"show", "--json"}).out);
    EXPECT_NEAR(json.number("primaries.white.x"), d65.x, 2e-6);
    EXPECT_NEAR(json.number("primaries.white.y"), d65.y, 2e-6);
#endif
}

#endif

}  // namespace
