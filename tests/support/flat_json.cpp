/*
 * Checks and writes UTF-8 for the JSON reader: isUtf8 judges the whole text before parsing, and
 * appendUtf8 encodes the code points that its escapes name.
 */
#include "support/flat_json.h"

namespace huereg_test {

bool isUtf8(const std::string &text) {
    for (size_t at = 0; at < text.size();) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // C0, C1 and F5 to FF can start no well-formed sequence and get length 0, as do stray
        // continuation bytes.
        const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4                   ? 4
                                                                               : 0;
        if (length == 0 || at + length > text.size()) return false;
        // Keeps the payload bits of the lead byte: for E2, length 3, the mask is 0x0F and leaves
        // 2; 82 and AC then make 0x20AC.
        uint32_t code = lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte(at + i) & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Indexed by length, this catches overlong forms the lead byte cannot show: E0 80 AF
        // decodes to 0x2F, below 0x800.
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// Does not check `code`; the caller must keep out surrogates and values beyond U+10FFFF.
void appendUtf8(std::string *out, uint32_t code) {
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | (code >> 6));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | (code >> 12));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (code >> 18));
        *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace huereg_test
