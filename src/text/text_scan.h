// Scanning a loaded store text: its characters, whitespace runs and the digit arithmetic
// of sizes and numbers.
//
// A text is seen through a bounded view of its block. Every offset outside the block
// reads as a zero, so a scan that stops at the first zero never leaves the text and never
// leaves the block, even when the block holds no zero at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace huereg {

// The bytes of a text block. A handle that gives no block is an empty view.
struct TextView {
    char *bytes;
    int32_t size;  // bytes of the block, at most INT32_MAX, so every offset fits an int32
};

// The character at `offset`, or a zero outside the block.
inline unsigned char charAt(const TextView &text, int32_t offset) {
    if (offset < 0 || offset >= text.size) return 0;
    return static_cast<unsigned char>(text.bytes[offset]);
}

// LF, CR and blank; tab and every other character are not whitespace, nor is the zero.
inline bool isTextWhitespace(unsigned char c) {
    return c == '\n' || c == '\r' || c == ' ';
}

// The ASCII digits only; bytes of 128 and above are not digits.
inline bool isTextDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Ends a header line's text and a name.
inline bool endsLine(unsigned char c) {
    return c == 0 || c == '\n' || c == '\r';
}

inline void skipWhitespace(const TextView &text, int32_t &position) {
    while (isTextWhitespace(charAt(text, position))) ++position;
}

// Characters from `position` to the zero that ends the text (or to the block's end). One
// memchr: a store's text is long, and a scan byte by byte took a quarter of its reading.
inline int32_t charactersLeft(const TextView &text, int32_t position) {
    const int32_t start = position < 0 ? 0 : position;
    if (start >= text.size) return 0;
    const size_t room = static_cast<size_t>(text.size - start);
    const void *zero = std::memchr(text.bytes + start, 0, room);
    return static_cast<int32_t>(zero != nullptr
                                    ? static_cast<const char *>(zero) - (text.bytes + start)
                                    : static_cast<ptrdiff_t>(room));
}

// The digit arithmetic of a number, each operation rounded to double as written: the
// result is this sum of digit terms, not the correctly rounded value of the decimal text
// (0.7500 gives one unit in the last place above 0.75).
inline double appendIntegerDigit(double value, unsigned char digit) {
    return value * 10.0 + static_cast<double>(digit - '0');
}
inline double appendFractionDigit(double value, double weight, unsigned char digit) {
    return value + weight * static_cast<double>(digit - '0');
}
inline constexpr double kFirstFractionWeight = 0.1;
inline double nextFractionWeight(double weight) {
    return weight * 0.1;
}

}  // namespace huereg
