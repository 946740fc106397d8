// Lengths of what the formatting operations write, known before anything is written, so
// that the renderers size their blocks from the text and never write past them.
#pragma once

#include <cstdint>
#include <cstring>

#include "text/number_format.h"

namespace huereg {

// Characters emitTexts writes for the three texts.
inline int64_t textsLength(const char *first, const char *second, const char *third) {
    return static_cast<int64_t>(std::strlen(first) + std::strlen(second) + std::strlen(third));
}

// Characters emitInteger writes.
inline int64_t integerLength(const char *before, int32_t value, const char *after) {
    return textsLength(before, "", after) + integerTextLength(value);
}

// Characters emitNumberList writes for these arguments, or -1 when a value has no text in
// the number format (numberTextLength).
inline int64_t numberListLength(const char *head, const char *linePrefix, const double *values,
                                int32_t k, int32_t count, int32_t perLine, const char *lineEnd,
                                const char *tail) {
    const int64_t prefix = static_cast<int64_t>(std::strlen(linePrefix));
    const int64_t end = static_cast<int64_t>(std::strlen(lineEnd));
    const double half = roundingHalf(k);
    int64_t length = textsLength(head, "", tail);
    for (int32_t j = 0; j < count; ++j) {
        const int32_t number = numberTextLength(values[j], k, half);
        if (number < 0) return -1;
        if (j % perLine == 0) length += prefix;
        length += number + ((j + 1) % perLine == 0 ? end : 1);
    }
    if (count % perLine != 0) length += end - 1;  // the last blank becomes the line end
    return length;
}

// Characters emitIntegerLine writes (count at least 1).
inline int64_t integerLineLength(const int32_t *values, int32_t count) {
    int64_t length = 0;
    for (int32_t i = 0; i < count; ++i) length += integerTextLength(values[i]) + 1;
    return length;
}

}  // namespace huereg
