/*
 * Translates between codes and names by scanning one constant table in either direction. The table
 * mixes kinds and spaces, so the code-to-name direction separates them with a check of its own,
 * while the name-to-code direction matches both. The zero-terminated lookup only measures its text
 * and hands it to the lookup by length.
 */
#include "model/csd_names.h"

#include <cstring>
#include <string>

#include "huereg.h"

namespace {

struct NamedCode {
    int32_t code;
    const char *name;
    size_t length = std::char_traits<char>::length(name);
};

// In increasing order of code; the lookup compares whole texts.
constexpr NamedCode kNames[] = {
    {CSD_KIND_CRYPTIC, "Cryptic"}, {CSD_KIND_ONESTAGE, "OneStage"}, {CSD_KIND_TWOSTAGE, "TwoStage"},
    {CSD_SPACE_RGBEXP, "RGBExp"},  {CSD_SPACE_RGB, "RGB"},          {CSD_SPACE_CIEXYZ, "CIEXYZ"},
    {CSD_SPACE_CIELAB, "CIELAB"},
};

constexpr const char *kUnknownSpaceName = "unknown";

const char *nameOf(int32_t code) {
    for (const NamedCode &entry : kNames) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

bool isKindCode(int32_t code) {
    return code == CSD_KIND_CRYPTIC || code == CSD_KIND_ONESTAGE || code == CSD_KIND_TWOSTAGE;
}

constexpr bool namesFitBuffer() {
    for (const NamedCode &entry : kNames) {
        if (std::char_traits<char>::length(entry.name) + 1 > kCsdNameBufferSize) return false;
    }
    return std::char_traits<char>::length(kUnknownSpaceName) + 1 <= kCsdNameBufferSize;
}
// Both copies in csdCodeToName check no room and rely on this: the longest names, "OneStage" and
// "TwoStage", take 8 + 1 = 9 bytes.
static_assert(namesFitBuffer());

}  // namespace

extern "C" int32_t csdCodeToName(int32_t selector, int32_t code, char *name) {
    if (selector == CSD_CLASS_KIND) {
        if (!isKindCode(code)) return CSD_ERR_KIND;
        std::strcpy(name, nameOf(code));
        return CSD_OK;
    }
    // Kind codes are in the table too, so without the first test a kind would be reported as a
    // known space.
    if (isKindCode(code) || nameOf(code) == nullptr) {
        std::strcpy(name, kUnknownSpaceName);
        return CSD_SPACE_UNKNOWN;
    }
    std::strcpy(name, nameOf(code));
    return CSD_OK;
}

extern "C" int32_t csdNameToCode(const char *name) {
    if (name == nullptr) return -1;
    return huereg::nameCodeOf(name, std::strlen(name));
}

// The lengths tell most names apart; the rest are compared a character at a time, which for
// names this short costs less than a call to compare them.
int32_t huereg::nameCodeOf(const char *name, size_t length) {
    for (const NamedCode &entry : kNames) {
        // Equal lengths keep the comparison inside both texts and stop a prefix from matching:
        // "RGB" (3) never meets "RGBExp" (6). An empty text matches no entry.
        if (entry.length != length) continue;
        size_t same = 0;
        while (same < length && entry.name[same] == name[same]) ++same;
        if (same == length) return entry.code;
    }
    return -1;
}
