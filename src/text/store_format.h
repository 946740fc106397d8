// The store format's numbers, stated once: the version, the decimals each kind of value is
// written with, the samples a line, and the limits every writer and reader keeps. The body
// writer, the readers, the dictionary, the update and ccsd all take them from here, so that a
// text one of them writes is a text the others take back.
#pragma once

#include <cstdint>

namespace huereg {

// The version the first line of a store file names, and getCSDFormatVersion gives as a number.
inline constexpr char kStoreVersion[] = "0.006";

// The version text's digits as an integer over a power of ten: both are exact in a double,
// so their quotient is the double nearest the text, as the literal would give.
constexpr double versionNumberOf(const char *text) {
    int64_t digits = 0;
    int64_t scale = 1;
    bool fraction = false;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            fraction = true;
            continue;
        }
        digits = digits * 10 + (*c - '0');
        if (fraction) scale *= 10;
    }
    return static_cast<double>(digits) / static_cast<double>(scale);
}
inline constexpr double kStoreVersionNumber = versionNumberOf(kStoreVersion);
static_assert(kStoreVersionNumber == 0.006);

// Decimals of the written values; a value read back holds no more than these.
inline constexpr int32_t kPointDecimals = 6;     // white and black points, matrices
inline constexpr int32_t kExponentDecimals = 2;  // exponents
inline constexpr int32_t kSampleDecimals = 4;    // table samples

// Values a line: the three coordinates of a point or a matrix's channel, and table samples.
inline constexpr int32_t kPointValuesPerLine = 3;
inline constexpr int32_t kSamplesPerLine = 8;

// Longest header text (creator, description) a reader copies into a caller's buffer, which
// holds it and a zero, and so the longest one an update stores.
inline constexpr int32_t kHeaderTextMaxLength = 255;

// A store file this long or longer is refused by readers, so no update writes one.
inline constexpr int32_t kStoreFileLimit = 65536;

}  // namespace huereg
