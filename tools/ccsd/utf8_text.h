// Header texts are 8-bit characters of no declared encoding. Outputs that must be UTF-8
// (JSON, SVG) take them as UTF-8: well-formed characters pass through unchanged, and each
// ill-formed piece becomes U+FFFD, one for each maximal subpart of a sequence as Unicode
// recommends (the same result as Python's bytes.decode("utf-8", "replace")).
#pragma once

#include <string>
#include <string_view>

namespace ccsd {

struct Utf8Character {
    size_t length;       // bytes taken from the text, at least 1
    char32_t codePoint;  // U+FFFD for an ill-formed piece
    bool wellFormed;
};

// The character that begins at text[at], at < text.size().
Utf8Character decodeUtf8(std::string_view text, size_t at);

// Appends the UTF-8 form of a code point; a surrogate or one beyond U+10FFFF as U+FFFD.
void appendUtf8(char32_t codePoint, std::string *text);

// The text as a JSON string, quotes included: '"', '\\' and control characters escaped,
// ill-formed pieces as \ufffd.
std::string jsonString(std::string_view text);

// The text as XML character data: '&', '<' and '>' escaped; ill-formed pieces, and the
// characters XML does not allow (control characters other than tab, line feed and carriage
// return, U+FFFE and U+FFFF), as U+FFFD.
std::string xmlText(std::string_view text);

}  // namespace ccsd
