// Any bytes as the display profile of ccsd set --from-icc, and as a description tag alone.
// Reading must give the profile or a reason, never read out of bounds or leak; what it gives
// must be a header text the store takes, and curves within the table sizes a descriptor
// holds. A profile that passes set's tests builds a record as set builds it; the profile that
// export writes of that record must read back, with its description unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "chromaticity_checks.h"
#include "colorimetry/csd_builders.h"
#include "huereg.h"
#include "icc_description.h"
#include "icc_profile.h"
#include "platform/win32api.h"
#include "text/store_header.h"
#include "transfer_curves.h"
#include "utf8_text.h"

namespace {

bool wellFormedUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const ccsd::Utf8Character c = ccsd::decodeUtf8(text, at);
        if (!c.wellFormed) return false;
        at += c.length;
    }
    return true;
}

// A text that reads back as itself: well-formed, and without the characters from U+FF80 on,
// as which the profiles of older ccsd held a description's bytes (read back as those bytes).
bool readsBackUnchanged(std::string_view text) {
    if (text.empty() || !wellFormedUtf8(text)) return false;
    for (size_t at = 0; at < text.size();) {
        const ccsd::Utf8Character c = ccsd::decodeUtf8(text, at);
        if (c.codePoint >= 0xFF80 && c.codePoint <= 0xFFFF) return false;
        at += c.length;
    }
    return true;
}

bool storable(const std::string &text) {
    return text.find('\0') == std::string::npos && huereg::isStorableHeaderText(text.c_str());
}

// The record that set builds of a profile's reading: its exponents, else its tables.
HGLOBAL buildRecord(const ccsd::IccRgb &icc) {
    HGLOBAL record = nullptr;
    int32_t result;
    if (icc.hasExponents) {
        result = buildCSDUsingChromsExps(&record, &icc.chromaticities, icc.exponents);
    } else {
        int32_t sizes[3];
        std::vector<double> samples;
        for (int c = 0; c < 3; ++c) {
            sizes[c] = static_cast<int32_t>(icc.tables[c].size());
            samples.insert(samples.end(), icc.tables[c].begin(), icc.tables[c].end());
        }
        result = buildCSDUsingChromsTables(&record, &icc.chromaticities, sizes, samples.data());
    }
    if ((result < 0) != (record == nullptr)) abort();
    return record;
}

// Export of the record, read back: our own profile must read, and say what it was given.
void checkExportReadsBack(HGLOBAL record, const std::string &description) {
    int32_t code = 0;
    const auto rgb = ccsd::readRgbDescriptor(record, &code);
    if (!rgb) return;
    for (const ccsd::IccVersion version : {ccsd::IccVersion::V4, ccsd::IccVersion::V2}) {
        std::string profile;
        if (!ccsd::renderIccProfile(*rgb, description, version, &profile)) continue;
        ccsd::IccRgb again;
        std::string why;
        if (!ccsd::readIccProfileBytes(profile, "the profile", &again, &why)) abort();
        if (readsBackUnchanged(description) && again.description != description) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    if (const auto text = ccsd::unicodeDescription(bytes)) {
        if (text->empty() || !wellFormedUtf8(*text)) abort();
        const std::string line = ccsd::headerTextLine(*text);
        if (!storable(line) || !wellFormedUtf8(line)) abort();
    }

    ccsd::IccRgb icc;
    std::string why;
    if (!ccsd::readIccProfileBytes(std::string(bytes), "the input", &icc, &why)) {
        if (why.empty()) abort();
        return 0;
    }
    if (!storable(icc.description)) abort();
    if (!icc.hasExponents)
        for (const auto &table : icc.tables)
            if (table.size() < static_cast<size_t>(ccsd::kLeastCurveSamples) ||
                table.size() > static_cast<size_t>(ccsd::kMostCurveSamples))
                abort();
    if (!ccsd::descriptorProblem(icc.chromaticities).cause.empty()) return 0;
    HGLOBAL record = buildRecord(icc);
    if (record == nullptr) return 0;
    checkExportReadsBack(record, icc.description);
    if (GlobalFlags(record) & GMEM_LOCKCOUNT) abort();
    GlobalFree(record);
    return 0;
}
