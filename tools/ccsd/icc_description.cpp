#include "icc_description.h"

#include <cstdint>

#include "text/store_header.h"
#include "utf8_text.h"

using huereg::kHeaderTextMaxLength;

namespace ccsd {

namespace {

constexpr std::string_view kTextDescriptionType = "desc";
constexpr std::string_view kMultiLocalizedType = "mluc";
constexpr size_t kTypeHeaderBytes = 8;             // the type signature and four reserved bytes
constexpr size_t kMultiLocalizedRecordBytes = 12;  // language, country, length, offset
constexpr size_t kScriptCodeBytes = 2 + 1 + 67;    // its code, its count and its fixed 67 bytes

void appendUInt16(uint16_t value, std::string *bytes) {
    *bytes += static_cast<char>(value >> 8);
    *bytes += static_cast<char>(value & 0xFF);
}

void appendUInt32(uint32_t value, std::string *bytes) {
    appendUInt16(static_cast<uint16_t>(value >> 16), bytes);
    appendUInt16(static_cast<uint16_t>(value & 0xFFFF), bytes);
}

std::optional<uint32_t> readUInt32(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<uint16_t> readUInt16(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

// The text's UTF-16 code units, and its ASCII rendering with '?' for the other characters.
struct EncodedText {
    std::u16string units;
    std::string ascii;
};

EncodedText encode(std::string_view text) {
    EncodedText encoded;
    for (size_t at = 0; at < text.size();) {
        const Utf8Character c = decodeUtf8(text, at);
        at += c.length;
        encoded.ascii += c.codePoint < 0x80 ? static_cast<char>(c.codePoint) : '?';
        if (c.codePoint < 0x10000) {
            encoded.units += static_cast<char16_t>(c.codePoint);
        } else {
            const char32_t above = c.codePoint - 0x10000;
            encoded.units += static_cast<char16_t>(0xD800 + (above >> 10));
            encoded.units += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
        }
    }
    return encoded;
}

void appendUnits(const std::u16string &units, std::string *bytes) {
    for (const char16_t unit : units) appendUInt16(unit, bytes);
}

// Profiles that ccsd wrote before descriptions went in Unicode hold each byte of a UTF-8 text
// widened with its sign, 0xC3 as U+FFC3. A text of ASCII and such units only, whose low bytes
// are well-formed UTF-8 with a character beyond ASCII, is those bytes; no text in a language
// reads so.
std::optional<std::string> widenedBytes(const std::u16string &units) {
    std::string bytes;
    bool beyondAscii = false;
    for (const char16_t unit : units) {
        if (unit >= 0x80 && unit < 0xFF80) return std::nullopt;
        beyondAscii = beyondAscii || unit >= 0x80;
        bytes += static_cast<char>(unit & 0xFF);
    }
    if (!beyondAscii) return std::nullopt;
    for (size_t at = 0; at < bytes.size();) {
        const Utf8Character c = decodeUtf8(bytes, at);
        if (!c.wellFormed) return std::nullopt;
        at += c.length;
    }
    return bytes;
}

// The UTF-8 form of `count` big-endian UTF-16 units at bytes[at], up to the first zero; each
// unpaired surrogate as U+FFFD. None when the units do not fit in the bytes or hold no text.
std::optional<std::string> decodeUnits(std::string_view bytes, size_t at, size_t count) {
    if (at > bytes.size() || (bytes.size() - at) / 2 < count) return std::nullopt;
    std::u16string units;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = *readUInt16(bytes, at + 2 * i);
        if (unit == 0) break;
        units += unit;
    }
    if (units.empty()) return std::nullopt;
    if (auto bytesWidened = widenedBytes(units)) return bytesWidened;
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), &text);
            ++i;
        } else {
            appendUtf8(unit, &text);  // a lone surrogate becomes U+FFFD
        }
    }
    return text;
}

std::optional<std::string> textDescriptionUnicode(std::string_view tag) {
    const auto asciiCount = readUInt32(tag, kTypeHeaderBytes);
    if (!asciiCount || *asciiCount > tag.size()) return std::nullopt;
    // After the ASCII text: the Unicode language code, the count of units, the units.
    const size_t unicodePart = kTypeHeaderBytes + 4 + *asciiCount;
    const auto unitCount = readUInt32(tag, unicodePart + 4);
    if (!unitCount) return std::nullopt;
    return decodeUnits(tag, unicodePart + 8, *unitCount);
}

std::optional<std::string> multiLocalizedUnicode(std::string_view tag) {
    const auto records = readUInt32(tag, kTypeHeaderBytes);
    const auto recordSize = readUInt32(tag, kTypeHeaderBytes + 4);
    if (!records || !recordSize || *recordSize < kMultiLocalizedRecordBytes) return std::nullopt;
    const uint16_t english = ('e' << 8) | 'n', unitedStates = ('U' << 8) | 'S';
    std::optional<size_t> chosen;
    for (size_t i = 0; i < *records; ++i) {
        const size_t at = kTypeHeaderBytes + 8 + i * *recordSize;
        const auto language = readUInt16(tag, at), country = readUInt16(tag, at + 2);
        if (!readUInt32(tag, at + 8)) break;  // the records end with the tag
        if (!chosen) chosen = at;
        if (*language != english) continue;
        if (*country == unitedStates) {
            chosen = at;
            break;
        }
        if (*readUInt16(tag, *chosen) != english) chosen = at;
    }
    if (!chosen) return std::nullopt;
    const uint32_t length = *readUInt32(tag, *chosen + 4), offset = *readUInt32(tag, *chosen + 8);
    return decodeUnits(tag, offset, length / 2);
}

}  // namespace

std::string textDescriptionTag(std::string_view text) {
    const EncodedText encoded = encode(text);
    std::string tag(kTextDescriptionType);
    appendUInt32(0, &tag);
    appendUInt32(static_cast<uint32_t>(encoded.ascii.size() + 1), &tag);
    tag += encoded.ascii;
    tag += '\0';
    appendUInt32(0, &tag);  // no language code, as Little CMS writes it
    appendUInt32(static_cast<uint32_t>(encoded.units.size() + 1), &tag);
    appendUnits(encoded.units, &tag);
    appendUInt16(0, &tag);
    tag.append(kScriptCodeBytes, '\0');
    return tag;
}

std::string multiLocalizedTag(std::string_view text) {
    const EncodedText encoded = encode(text);
    std::string tag(kMultiLocalizedType);
    appendUInt32(0, &tag);
    appendUInt32(1, &tag);
    appendUInt32(kMultiLocalizedRecordBytes, &tag);
    tag += "enUS";
    appendUInt32(static_cast<uint32_t>(2 * encoded.units.size()), &tag);
    appendUInt32(static_cast<uint32_t>(tag.size() + 4), &tag);  // the text follows the record
    appendUnits(encoded.units, &tag);
    return tag;
}

std::optional<std::string> unicodeDescription(std::string_view tag) {
    if (tag.substr(0, 4) == kTextDescriptionType) return textDescriptionUnicode(tag);
    if (tag.substr(0, 4) == kMultiLocalizedType) return multiLocalizedUnicode(tag);
    return std::nullopt;
}

std::string headerTextLine(std::string_view text) {
    std::string line;
    for (size_t at = 0; at < text.size();) {
        const size_t length = decodeUtf8(text, at).length;
        if (line.size() + length > static_cast<size_t>(kHeaderTextMaxLength)) break;
        for (const char c : text.substr(at, length)) line += (c == '\n' || c == '\r') ? ' ' : c;
        at += length;
    }
    return line;
}

}  // namespace ccsd
