// The three header lines of a store file: the signature with the format version, the
// creator and the description, each ended by a line feed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace huereg {

inline constexpr char kStoreSignature[] = "% Velmo-Current-Color-Space-Descriptor ";
inline constexpr char kStoreVersion[] = "0.006";
inline constexpr char kCreatorTag[] = "% creator: ";
inline constexpr char kDescriptionTag[] = "% description: ";

// Longest header text a reader copies into a caller's buffer (which holds it and a zero),
// and so the longest creator or description an update stores.
inline constexpr int32_t kHeaderTextMaxLength = 255;

// A header text is stored only when it reads back whole: no line break, and no longer than
// the readers' buffers take.
inline bool isStorableHeaderText(const char *text) {
    if (text == nullptr) return false;
    size_t length = 0;
    for (const char *c = text; *c != '\0'; ++c, ++length) {
        if (*c == '\n' || *c == '\r' || length >= static_cast<size_t>(kHeaderTextMaxLength))
            return false;
    }
    return true;
}

}  // namespace huereg
