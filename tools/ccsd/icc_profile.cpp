#include "icc_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "bounded_input.h"
#include "chromatic_adaptation.h"
#include "icc_description.h"
#include "shown_names.h"
#include "text/store_header.h"

using huereg::kHeaderTextMaxLength;

namespace ccsd {

namespace {

constexpr double kEdgeNoise = 1e-4;  // far above the error of s15Fixed16 colorants
// Half a step of the s15Fixed16 numbers that hold the colorants and the adaptation.
constexpr double kFixedHalfStep = 0.5 / 65536;
// How far from D50 a media white may land, taken as the display's own white or as the
// connection space's, and still be taken: far above the tags' fractions, far below the step
// between two whites that anyone tells apart.
constexpr double kWhiteMismatch = 1e-3;
// Bradford between any two daylight or lamp whites scales volumes by 0.5 to 2.
constexpr double kLeastAdaptationScale = 1e-3;

constexpr cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                              cmsSigBlueColorantTag};
constexpr cmsTagSignature kCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

// An open profile, closed when it goes out of scope whichever way a function leaves.
struct ProfileCloser {
    void operator()(void *profile) const { cmsCloseProfile(profile); }
};
using OpenProfile = std::unique_ptr<void, ProfileCloser>;

const Vector3 &d50() {
    static const Vector3 white = {cmsD50_XYZ()->X, cmsD50_XYZ()->Y, cmsD50_XYZ()->Z};
    return white;
}

// Little CMS reports through a handler of the process; the tool says what failed itself.
void ignoreLcmsMessage(cmsContext, cmsUInt32Number, const char *) {}

void silenceLcms() {
    cmsSetLogErrorHandler(ignoreLcmsMessage);
}

cmsToneCurve *buildToneCurve(const TransferCurve &curve) {
    if (curve.samples.empty()) return cmsBuildGamma(nullptr, curve.exponent);
    std::vector<cmsUInt16Number> entries(std::max<size_t>(curve.samples.size(), 2));
    for (size_t i = 0; i < entries.size(); ++i) {
        const double v = curve.samples.size() == 1 ? curve.samples[0] : curve.samples[i];
        entries[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(entries.size()),
                                        entries.data());
}

bool writeText(cmsHPROFILE profile, cmsTagSignature tag, const char *text) {
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    const bool ok =
        mlu != nullptr && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    if (mlu != nullptr) cmsMLUfree(mlu);
    return ok;
}

// The description in Unicode, in the tag type of the profile's version. Little CMS would take
// the text as 8-bit characters.
bool writeDescription(cmsHPROFILE profile, const std::string &text, IccVersion version) {
    const std::string tag =
        version == IccVersion::V4 ? multiLocalizedTag(text) : textDescriptionTag(text);
    return cmsWriteRawTag(profile, cmsSigProfileDescriptionTag, tag.data(),
                          static_cast<cmsUInt32Number>(tag.size()));
}

}  // namespace

bool renderIccProfile(const RgbDescriptor &rgb, const std::string &description, IccVersion version,
                      std::string *bytes) {
    silenceLcms();
    const Vector3 white = {rgb.whitePoint[0], rgb.whitePoint[1], rgb.whitePoint[2]};
    const Matrix3 adaptation = bradfordAdaptation(white, d50());
    // The record's matrix gives X = m0*R + m3*G + m6*B: channel c's colorant is column c.
    const Matrix3 colorants = {rgb.matrix[0], rgb.matrix[3], rgb.matrix[6],
                               rgb.matrix[1], rgb.matrix[4], rgb.matrix[7],
                               rgb.matrix[2], rgb.matrix[5], rgb.matrix[8]};
    const Matrix3 adapted = multiply(adaptation, colorants);

    const OpenProfile owned(cmsCreateProfilePlaceholder(nullptr));
    cmsHPROFILE profile = owned.get();
    if (profile == nullptr) return false;
    // Little CMS writes each tag in the types of the profile's version: for version 2 a
    // one-entry curv for a gamma, and textDescription and text for the texts.
    cmsSetProfileVersion(profile, version == IccVersion::V4 ? 4.3 : 2.4);
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile, INTENT_PERCEPTUAL);

    bool ok =
        writeDescription(profile, description.empty() ? "ccsd descriptor" : description, version) &&
        writeText(profile, cmsSigCopyrightTag, "No copyright, use freely");
    const cmsCIEXYZ ownWhite = {white[0], white[1], white[2]};
    ok = ok && cmsWriteTag(profile, cmsSigMediaWhitePointTag,
                           version == IccVersion::V4 ? cmsD50_XYZ() : &ownWhite);
    // The tag is nine numbers, the adaptation matrix by rows.
    cmsFloat64Number chad[9];
    std::copy(adaptation.begin(), adaptation.end(), chad);
    ok = ok && cmsWriteTag(profile, cmsSigChromaticAdaptationTag, chad);
    for (int c = 0; c < 3 && ok; ++c) {
        const cmsCIEXYZ colorant = {adapted[c], adapted[3 + c], adapted[6 + c]};
        cmsToneCurve *curve = buildToneCurve(rgb.curves[c]);
        ok = curve != nullptr && cmsWriteTag(profile, kColorantTags[c], &colorant) &&
             cmsWriteTag(profile, kCurveTags[c], curve);
        if (curve != nullptr) cmsFreeToneCurve(curve);
    }
    if (!ok) return false;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return false;
    bytes->resize(size);
    const bool saved = cmsSaveProfileToMem(profile, bytes->data(), &size);
    bytes->resize(size);
    // What set --from-icc cannot read back is not given out: a white so far from D50 (outside
    // the spectral locus) that its adaptation squashes colors together, or colorants that the
    // tags' rounding takes beyond x + y = 1.
    IccRgb readBack;
    std::string why;
    if (saved && readIccProfileBytes(*bytes, "the profile", &readBack, &why)) return true;
    bytes->clear();
    return false;
}

namespace {

// The media white tag, scaled to Y = 1; none when the profile has no usable one.
std::optional<Vector3> mediaWhite(cmsHPROFILE profile) {
    const auto *media =
        static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    if (media == nullptr || !(media->Y > 0) || !std::isfinite(media->X) || !std::isfinite(media->Z))
        return std::nullopt;
    return Vector3{media->X / media->Y, 1.0, media->Z / media->Y};
}

double distance(const Vector3 &a, const Vector3 &b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The display's own white, from a media white that is either that white itself (as version 2
// profiles give it) or the connection space's D50 (as version 4 has it for every display
// profile; the recorded adaptation brings it back). The one the adaptation agrees with is
// taken; none when it agrees with neither.
std::optional<Vector3> displayWhite(const std::optional<Vector3> &media,
                                    const Matrix3 &adaptation) {
    if (!media) return std::nullopt;
    const double asOwn = distance(multiply(adaptation, *media), d50());
    const double asConnectionSpace = distance(*media, d50());
    if (std::min(asOwn, asConnectionSpace) > kWhiteMismatch) return std::nullopt;
    if (asOwn <= asConnectionSpace) return media;
    return multiply(invert(adaptation), *media);
}

// The description as one header text: the tag's Unicode text where it has one, else the 8-bit
// text that Little CMS gives (a version 2 tag's ASCII part, or a text tag).
std::string readDescription(cmsHPROFILE profile) {
    std::string tag(cmsReadRawTag(profile, cmsSigProfileDescriptionTag, nullptr, 0), '\0');
    if (!tag.empty())
        tag.resize(cmsReadRawTag(profile, cmsSigProfileDescriptionTag, tag.data(),
                                 static_cast<cmsUInt32Number>(tag.size())));
    if (const auto unicode = unicodeDescription(tag)) return headerTextLine(*unicode);
    char text[kHeaderTextMaxLength + 1] = "";
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return headerTextLine(text);
}

// How far beyond x + y = 1 the rounding of a profile's numbers may take colorant c: at least
// kEdgeNoise, more where undoing an adaptation from a white far from D50 magnifies it. Each of
// X, Y and Z comes back off by at most the inverse's largest row sum times the rounding of
// the adapted colorant and of the adaptation (which the colorant's own size scales), and
// x + y = 1 - Z / (X + Y + Z) off by at most four times that over the sum.
double edgeNoise(const Matrix3 &undo, const Matrix3 &colorants, int c) {
    double largestRow = 0;
    for (int row = 0; row < 3; ++row)
        largestRow = std::max(largestRow, std::fabs(undo[3 * row]) + std::fabs(undo[3 * row + 1]) +
                                              std::fabs(undo[3 * row + 2]));
    const double x = colorants[c], y = colorants[3 + c], z = colorants[6 + c];
    const double sum = x + y + z, size = std::fabs(x) + std::fabs(y) + std::fabs(z);
    if (!(sum > 0)) return kEdgeNoise;
    const double error = largestRow * kFixedHalfStep * (1 + size);
    return std::max(kEdgeNoise, 4 * error / sum);
}

// The primaries, white and curves of an open profile; false with what is wrong with it in *why.
bool readMatrixTrc(cmsHPROFILE profile, IccRgb *out, std::string *why) {
    if (cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData ||
        !cmsIsMatrixShaper(profile))
        return *why = "is not an RGB matrix/TRC profile (only those can be read into a descriptor)",
               false;

    // Colorants as the profile holds them, adapted to D50.
    Matrix3 adapted{};
    for (int c = 0; c < 3; ++c) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, kColorantTags[c]));
        if (xyz == nullptr) return *why = "has a colorant that cannot be read", false;
        adapted[c] = xyz->X, adapted[3 + c] = xyz->Y, adapted[6 + c] = xyz->Z;
    }
    // The adaptation to undo: the recorded one, else (older profiles) Bradford from the media
    // white to D50.
    const std::optional<Vector3> media = mediaWhite(profile);
    Matrix3 adaptation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const auto *chad =
        static_cast<const cmsFloat64Number *>(cmsReadTag(profile, cmsSigChromaticAdaptationTag));
    if (chad != nullptr)
        std::copy(chad, chad + 9, adaptation.begin());
    else if (media)
        adaptation = bradfordAdaptation(*media, d50());
    // An adaptation moves whites about, it does not squash colors together: one that cannot
    // be undone is no adaptation.
    const double scale = determinant(adaptation);
    if (!std::isfinite(scale) || std::fabs(scale) < kLeastAdaptationScale)
        return *why = "has a chromatic adaptation that cannot be undone", false;
    const Matrix3 undo = invert(adaptation);
    const Matrix3 colorants = multiply(undo, adapted);
    // The white the media white tag gives, else the colorants' sum: one tag's fractions are
    // closer to it than the sum of three.
    const Vector3 white = displayWhite(media, adaptation)
                              .value_or(Vector3{colorants[0] + colorants[1] + colorants[2],
                                                colorants[3] + colorants[4] + colorants[5],
                                                colorants[6] + colorants[7] + colorants[8]});
    auto chromaticity = [](double x, double y, double z, double *cx, double *cy) {
        const double sum = x + y + z;
        *cx = sum != 0 ? x / sum : 0;
        *cy = sum != 0 ? y / sum : 0;
    };
    CSDChromaticities &c = out->chromaticities;
    chromaticity(colorants[0], colorants[3], colorants[6], &c.xr, &c.yr);
    chromaticity(colorants[1], colorants[4], colorants[7], &c.xg, &c.yg);
    chromaticity(colorants[2], colorants[5], colorants[8], &c.xb, &c.yb);
    chromaticity(white[0], white[1], white[2], &c.xw, &c.yw);

    // A primary on the edge x + y = 1 (Z = 0, as Rec. 2020's red) comes back a little beyond
    // it from the profile's 16-bit fractions; a descriptor holds no negative Z, so the noise is
    // taken off. Primaries beyond the edge by more are refused.
    const std::pair<double *, double *> primaries[3] = {
        {&c.xr, &c.yr}, {&c.xg, &c.yg}, {&c.xb, &c.yb}};
    for (int p = 0; p < 3; ++p) {
        const auto &[x, y] = primaries[p];
        const double sum = *x + *y;
        if (sum > 1 + edgeNoise(undo, colorants, p))
            return *why = "has a primary beyond x + y = 1, which a descriptor cannot hold", false;
        if (sum > 1) *x /= sum, *y /= sum;
    }

    const cmsToneCurve *curves[3];
    out->hasExponents = true;
    for (int ch = 0; ch < 3; ++ch) {
        curves[ch] = static_cast<const cmsToneCurve *>(cmsReadTag(profile, kCurveTags[ch]));
        if (curves[ch] == nullptr) return *why = "has a tone curve that cannot be read", false;
        if (cmsGetToneCurveParametricType(curves[ch]) == 1)
            out->exponents[ch] = cmsGetToneCurveParams(curves[ch])[0];
        else
            out->hasExponents = false;
    }
    if (!out->hasExponents) {
        for (int ch = 0; ch < 3; ++ch) {
            const size_t entries =
                std::clamp<size_t>(cmsGetToneCurveEstimatedTableEntries(curves[ch]),
                                   kLeastCurveSamples, kMostCurveSamples);
            out->tables[ch].resize(entries);
            for (size_t i = 0; i < entries; ++i)
                out->tables[ch][i] = cmsEvalToneCurveFloat(
                    curves[ch],
                    static_cast<cmsFloat32Number>(i) / static_cast<cmsFloat32Number>(entries - 1));
        }
    }
    out->description = readDescription(profile);
    return true;
}

}  // namespace

bool readIccProfile(const std::string &path, IccRgb *out, std::string *error) {
    const auto bytes = readBoundedInput(path, kLargestIccProfile, "a display profile", error);
    return bytes && readIccProfileBytes(*bytes, shownInput(path), out, error);
}

bool readIccProfileBytes(const std::string &bytes, const std::string &source, IccRgb *out,
                         std::string *error) {
    silenceLcms();
    if (bytes.size() >= kLargestIccProfile)
        return *error = source + " is too large for a display profile", false;
    const OpenProfile profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (profile == nullptr) return *error = source + " cannot be read as an ICC profile", false;
    std::string why;
    if (readMatrixTrc(profile.get(), out, &why)) return true;
    *error = source + " " + why;
    return false;
}

}  // namespace ccsd
