// The three header lines of a store file: the signature with the format version
// (store_format.h), the creator and the description, each ended by a line feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/store_format.h"

namespace huereg {

inline constexpr char kStoreSignature[] = "% Velmo-Current-Color-Space-Descriptor ";
inline constexpr char kCreatorTag[] = "% creator: ";
inline constexpr char kDescriptionTag[] = "% description: ";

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
