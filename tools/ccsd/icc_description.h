// A profile's description in Unicode. The descriptor's description is taken as UTF-8, each
// ill-formed piece as U+FFFD (as show --json has it); the tags hold it as UTF-16 big-endian,
// with the characters beyond U+FFFF as surrogate pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ccsd {

// A textDescription tag (the type of version 2 profiles): the text in Unicode, and in ASCII
// with '?' for each other character; no ScriptCode text.
std::string textDescriptionTag(std::string_view text);

// A multiLocalizedUnicode tag (the type of version 4 profiles) with the text as its one
// record, in en-US.
std::string multiLocalizedTag(std::string_view text);

// The Unicode text of a description tag's bytes in UTF-8: a textDescription's Unicode part, or
// of a multiLocalizedUnicode's records en-US, else the first in English, else the first (as
// Little CMS picks them). None when the tag holds no Unicode text, is of neither type or is cut
// short of what it declares.
std::optional<std::string> unicodeDescription(std::string_view tag);

// The text as the store takes a header text: one line (line breaks as spaces), cut to the
// store's length at the end of a character.
std::string headerTextLine(std::string_view text);

}  // namespace ccsd
