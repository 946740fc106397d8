/*
 * Describes a descriptor as aligned text lines or as a JSON object. Both writers first call
 * gatherFacts, which copies the record's fixed part and derives names, table sizes,
 * chromaticities, gammas and a description of the curves; after that they work from the copy and
 * no longer touch the block. The same conditions on kind, space and extracted values decide in
 * both what appears, so a change to one usually belongs in the other. Values that cannot be
 * derived are left out, not reported as errors.
 */
#include "report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "huereg.h"
#include "model/csd_names.h"
#include "model/csd_record.h"
#include "model/table_sizes.h"
#include "presets.h"
#include "text/store_format.h"
#include "transfer_curves.h"
#include "utf8_text.h"

using huereg::copyTableSizes;
using huereg::isCrypticPointsOnly;
using huereg::kExponentDecimals;
using huereg::kMaxTableChannels;
using huereg::kPointDecimals;
using huereg::kRecordFixedBytes;
using huereg::kSampleDecimals;

namespace ccsd {

namespace {

// What `show` prints of a record, copied out of its block.
struct Facts {
    CSDRecord csd{};
    char kindName[kCsdNameBufferSize] = "";
    char spaceName[kCsdNameBufferSize] = "";
    int sizeCount = 0;  // table sizes of the kind: 0, 3 or 6
    int32_t sizes[kMaxTableChannels] = {};
    // The writers print chromaticities, gammas and transfer only when this is set.
    bool hasRgb = false;  // primaries and gammas were had from the record
    bool gammasAreExponents = false;
    CSDChromaticities chromaticities{};
    double gammas[3] = {};
    std::string transfer;  // what the curves are, when they can be read
};

// A block that cannot be locked gives the defaults: zeros, empty names and hasRgb false.
Facts gatherFacts(HGLOBAL record) {
    Facts facts;
    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    if (csd == nullptr) return facts;
    // Only the fixed part is copied, so csd holds nothing that lies behind it in the block. The
    // lock can end right after, since the later calls take the handle itself.
    std::memcpy(&facts.csd, csd, kRecordFixedBytes);
    GlobalUnlock(record);
    csdCodeToName(CSD_CLASS_KIND, facts.csd.kind, facts.kindName);
    csdCodeToName(CSD_CLASS_SPACE, facts.csd.space, facts.spaceName);
    // Other kinds keep sizeCount 0, and then no sizes are printed, whatever copyTableSizes stores.
    if (facts.csd.kind == CSD_KIND_ONESTAGE) facts.sizeCount = 3;
    if (facts.csd.kind == CSD_KIND_TWOSTAGE) facts.sizeCount = 6;
    copyTableSizes(facts.csd, facts.sizes);
    double black[3];
    const int32_t extracted =
        getRGBChromasGammas(record, &facts.chromaticities, black, facts.gammas);
    // A result below 0 is a failure. CSD_EXPONENTS says that the gammas are exponents; after
    // another success they are fitted to tables.
    facts.hasRgb = extracted >= 0;
    facts.gammasAreExponents = extracted == CSD_EXPONENTS;
    int32_t code = CSD_OK;
    // A second reading, for the curves themselves. Its failure is not reported: transfer stays
    // empty and the writers leave that entry out, while the gammas still appear.
    if (facts.hasRgb)
        if (const std::optional<RgbDescriptor> rgb = readRgbDescriptor(record, &code))
            facts.transfer = describeTransfer(rgb->curves);
    return facts;
}

// `pattern` must hold exactly one conversion, for a double; a result of more than 63 characters is
// cut.
std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string numbers(const double *values, int count, const char *pattern) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0) line += "  ";
        line += format(pattern, values[i]);
    }
    return line;
}

std::string line(const char *label, const std::string &value) {
    char head[32];
    // Pads the label to 13 columns so that the values line up: "red" gets ten spaces, and an empty
    // label becomes 13.
    std::snprintf(head, sizeof head, "%-13s", label);
    return std::string(head) + value + "\n";
}

// The matrix by rows: X, Y and Z of the three channels.
std::string matrixLines(const char *label, const double *m) {
    std::string text;
    for (int row = 0; row < 3; ++row) {
        // The channels are stored one after the other, so a row takes every third value: row 1 is
        // m[1], m[4] and m[7], the Y of each channel. The label stands on the first row alone.
        const double values[3] = {m[row], m[row + 3], m[row + 6]};
        text += line(row == 0 ? label : "", numbers(values, 3, "%9.6f"));
    }
    return text;
}

// The decimals that the store writes (store_format.h): a descriptor read back holds no more.
// The chromaticities computed from the points and matrices take the points' decimals, and
// gammas fitted to tables the samples'.
constexpr int kGammaDecimals = kSampleDecimals;

// The value at that many decimals, without the zeros at the end; JSON has no NaN or infinity.
std::string jsonNumber(double value, int decimals) {
    if (!std::isfinite(value)) return "null";
    // The largest double has 309 digits before the point; the sign, the point, the decimals and
    // the closing null must fit as well.
    char text[400];  // room for every finite double in fixed notation
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // Zeros are cut only when there is a point, since without one 100 would become 1. At 6
    // decimals, 0.3127 is printed as 0.312700 and cut back to 0.3127, while 1.000000 is cut to
    // "1." and then loses its point too.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    // A tiny negative value rounds to minus zero: -0.0000001 at 6 decimals prints as -0.000000,
    // which the cutting leaves as -0.
    return out == "-0" ? "0" : out;
}

std::string jsonArray(const double *values, int count, int decimals) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += jsonNumber(values[i], decimals);
    }
    return out + "]";
}

// A record's matrix by rows: row r holds m[r], m[r + 3], m[r + 6], so that X, Y, Z are the
// rows times the three channels.
std::string jsonMatrixRows(const double *m) {
    std::string out = "[";
    for (int row = 0; row < 3; ++row) {
        const double values[3] = {m[row], m[row + 3], m[row + 6]};
        out += (row > 0 ? "," : "") + jsonArray(values, 3, kPointDecimals);
    }
    return out + "]";
}

std::string jsonPoint(double x, double y) {
    return "{\"x\":" + jsonNumber(x, kPointDecimals) + ",\"y\":" + jsonNumber(y, kPointDecimals) +
           "}";
}

}  // namespace

std::string describeForPeople(const Descriptor &descriptor) {
    const Facts facts = gatherFacts(descriptor.record);
    const CSDRecord &csd = facts.csd;
    std::string text;
    text += line("creator", descriptor.creator);
    text += line("description", descriptor.description);
    text += line("version", descriptor.version);
    text += line("kind", std::string(facts.kindName) + " (" + std::to_string(csd.kind) + ")");
    text += line("space", std::string(facts.spaceName) + " (" + std::to_string(csd.space) + ")");
    // Nine columns with 6 decimals leave room for a sign and one digit before the point, so
    // -0.014700 and 0.950470 take the same width.
    text += line("white point", numbers(csd.whitePoint, 3, "%9.6f"));
    text += line("black point", numbers(csd.blackPoint, 3, "%9.6f"));
    if (!isCrypticPointsOnly(csd)) text += matrixLines("matrix LMN", csd.matrixLMN);
    // These are the exponents stored in the record. The gammas line further down shows what
    // getRGBChromasGammas gave, and can appear for records that have no exponents line.
    if (csd.kind == CSD_KIND_CRYPTIC && csd.space == CSD_SPACE_RGBEXP)
        text += line("exponents", numbers(csd.exponents, 3, "%9.4f"));
    if (csd.kind == CSD_KIND_TWOSTAGE) text += matrixLines("matrix ABC", csd.matrixABC);
    if (facts.sizeCount > 0) {
        std::string sizes;
        for (int i = 0; i < facts.sizeCount; ++i) {
            if (i > 0) sizes += "  ";
            sizes += std::to_string(facts.sizes[i]);
        }
        text += line("table sizes", sizes);
    }
    if (facts.hasRgb) {
        const CSDChromaticities &c = facts.chromaticities;
        text += line("red", "x " + format("%.6f", c.xr) + "  y " + format("%.6f", c.yr));
        text += line("green", "x " + format("%.6f", c.xg) + "  y " + format("%.6f", c.yg));
        text += line("blue", "x " + format("%.6f", c.xb) + "  y " + format("%.6f", c.yb));
        text += line("white", "x " + format("%.6f", c.xw) + "  y " + format("%.6f", c.yw));
        text += line("gammas", numbers(facts.gammas, 3, "%9.4f"));
        if (!facts.transfer.empty()) text += line("transfer", facts.transfer);
    }
    return text;
}

// The version comes first, without a comma, and is always written. Each later member brings its
// own comma in front, so an optional one can be left out and the JSON stays valid.
std::string describeAsJson(const Descriptor &descriptor) {
    const Facts facts = gatherFacts(descriptor.record);
    const CSDRecord &csd = facts.csd;
    std::string json = "{";
    json += "\"version\":" + jsonString(descriptor.version);
    json += ",\"creator\":" + jsonString(descriptor.creator);
    json += ",\"description\":" + jsonString(descriptor.description);
    json += ",\"kind\":{\"name\":" + jsonString(facts.kindName) +
            ",\"code\":" + std::to_string(csd.kind) + "}";
    json += ",\"space\":{\"name\":" + jsonString(facts.spaceName) +
            ",\"code\":" + std::to_string(csd.space) + "}";
    json += ",\"whitePoint\":" + jsonArray(csd.whitePoint, 3, kPointDecimals);
    json += ",\"blackPoint\":" + jsonArray(csd.blackPoint, 3, kPointDecimals);
    // The matrices as the store writes them (X, Y, Z of each channel in turn), and by rows.
    if (!isCrypticPointsOnly(csd)) {
        // The first array keeps the stored order, m[0] to m[8]; the second holds the same nine
        // values as three arrays, beginning with m[0], m[3] and m[6].
        json += ",\"matrixLMN\":" + jsonArray(csd.matrixLMN, 9, kPointDecimals);
        json += ",\"matrixLMNRows\":" + jsonMatrixRows(csd.matrixLMN);
    }
    if (csd.kind == CSD_KIND_CRYPTIC && csd.space == CSD_SPACE_RGBEXP)
        json += ",\"exponents\":" + jsonArray(csd.exponents, 3, kExponentDecimals);
    if (csd.kind == CSD_KIND_TWOSTAGE) {
        json += ",\"matrixABC\":" + jsonArray(csd.matrixABC, 9, kPointDecimals);
        json += ",\"matrixABCRows\":" + jsonMatrixRows(csd.matrixABC);
    }
    // Without tables the member is absent, not an empty array.
    if (facts.sizeCount > 0) {
        json += ",\"tableSizes\":[";
        for (int i = 0; i < facts.sizeCount; ++i)
            json += (i > 0 ? "," : "") + std::to_string(facts.sizes[i]);
        json += "]";
    }
    if (facts.hasRgb) {
        const CSDChromaticities &c = facts.chromaticities;
        json += ",\"primaries\":{\"red\":" + jsonPoint(c.xr, c.yr) +
                ",\"green\":" + jsonPoint(c.xg, c.yg) + ",\"blue\":" + jsonPoint(c.xb, c.yb) +
                ",\"white\":" + jsonPoint(c.xw, c.yw) + "}";
        // Exponents take the same decimals here as in the exponents member, so the two agree when
        // they hold the same values.
        json += ",\"gammas\":" +
                jsonArray(facts.gammas, 3,
                          facts.gammasAreExponents ? kExponentDecimals : kGammaDecimals);
        if (!facts.transfer.empty()) json += ",\"transfer\":" + jsonString(facts.transfer);
    }
    return json + "}\n";
}

}  // namespace ccsd
