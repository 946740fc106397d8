/*
 * Decodes and encodes UTF-8 and writes texts as JSON strings or XML character data. decodeUtf8 is
 * the core: both writers step through their input by the length it returns, which is at least 1
 * even for malformed bytes, so they always reach the end. Malformed input becomes U+FFFD and never
 * stops the output, while well-formed characters that need no escape are copied byte for byte.
 */
#include "utf8_text.h"

#include <cstdio>

namespace ccsd {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kReplacementBytes[] = "\xEF\xBF\xBD";

// The second byte's range after a lead byte: narrower after E0, ED, F0 and F4, which
// excludes overlong forms, surrogates and code points beyond U+10FFFF.
struct LeadByte {
    size_t length;  // 0: the byte begins no sequence
    unsigned char secondLow, secondHigh;
};

LeadByte leadByte(unsigned char byte) {
    if (byte < 0x80) return {1, 0, 0};
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to length 0, as do
    // stray continuation bytes and F5 to FF.
    if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
    if (byte == 0xE0) return {3, 0xA0, 0xBF};
    if (byte == 0xED) return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
    if (byte == 0xF0) return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
    if (byte == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

// `at` must lie inside the text, as the first byte is read without a test.
Utf8Character decodeUtf8(std::string_view text, size_t at) {
    const auto first = static_cast<unsigned char>(text[at]);
    const LeadByte lead = leadByte(first);
    if (lead.length == 0) return {1, kReplacement, false};
    if (lead.length == 1) return {1, first, true};
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC the value goes from 0x2 to 0x82 to 0x20AC.
    char32_t codePoint = first & (0xFF >> (lead.length + 1));
    for (size_t i = 1; i < lead.length; ++i) {
        const unsigned char low = i == 1 ? lead.secondLow : 0x80,
                            high = i == 1 ? lead.secondHigh : 0xBF;
        // A sequence cut off by the end of the text counts as one bad unit of the bytes present: a
        // final E2 82 gives length 2 and a single replacement.
        if (at + i >= text.size()) return {i, kReplacement, false};
        const auto next = static_cast<unsigned char>(text[at + i]);
        // The offending byte is not consumed, so it is decoded afresh: E2 41 gives one replacement
        // of length 1, then the letter A.
        if (next < low || next > high) return {i, kReplacement, false};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {lead.length, codePoint, true};
}

void appendUtf8(char32_t codePoint, std::string *text) {
    // Values with no UTF-8 form are swapped first, so that three continuation bytes suffice below.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = kReplacement;
    if (codePoint < 0x80) {
        *text += static_cast<char>(codePoint);
        return;
    }
    // The lead byte's marker and the number of continuation bytes after it.
    const int continuations = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    // Indexed by the number of continuation bytes; entry 0 is unused, as ASCII has returned.
    // U+20AC has two: E0 | 2 gives E2, then 82 and AC follow.
    constexpr unsigned char kLeadMarkers[] = {0, 0xC0, 0xE0, 0xF0};
    *text += static_cast<char>(kLeadMarkers[continuations] | (codePoint >> (6 * continuations)));
    for (int i = continuations - 1; i >= 0; --i)
        *text += static_cast<char>(0x80 | ((codePoint >> (6 * i)) & 0x3F));
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const Utf8Character c = decodeUtf8(text, at);
        if (!c.wellFormed) {
            out += "\\ufffd";
        } else if (c.codePoint == '"' || c.codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(c.codePoint);
        } else if (c.codePoint < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c.codePoint));
            out += escaped;
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    return out + "\"";
}

std::string xmlText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const Utf8Character c = decodeUtf8(text, at);
        // XML 1.0 admits no control characters below 0x20 but tab, line feed and carriage return,
        // even as references, so the others are replaced, not escaped. U+FFFE and U+FFFF are
        // excluded too.
        const bool allowed = c.wellFormed &&
                             (c.codePoint >= 0x20 || c.codePoint == '\t' || c.codePoint == '\n' ||
                              c.codePoint == '\r') &&
                             c.codePoint != 0xFFFE && c.codePoint != 0xFFFF;
        if (!allowed)
            out += kReplacementBytes;
        else if (c.codePoint == '&')
            out += "&amp;";
        else if (c.codePoint == '<')
            out += "&lt;";
        else if (c.codePoint == '>')
            out += "&gt;";
        else
            out.append(text.substr(at, c.length));
        at += c.length;
    }
    return out;
}

}  // namespace ccsd
