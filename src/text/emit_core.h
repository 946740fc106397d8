// The one writer behind every formatting operation and renderer: each operation is written
// once, over a sink that either counts the characters or stores them. A renderer counts a
// text first to size its block, then writes the same text with the same code.
//
// The integers are written with constant divisors and a table of digit pairs, the decimals
// with a code path for each count of decimals, so no digit costs a division by a variable.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "text/number_format.h"

namespace huereg {

// Counts the characters it is given.
struct CountingSink {
    int64_t length = 0;
};

// Stores the characters it is given from `out` on; the room is the caller's to provide.
struct WritingSink {
    char *out;
};

template <typename Sink>
inline constexpr bool kCountsOnly = std::is_same_v<Sink, CountingSink>;

inline void putChar(CountingSink &sink, char) {
    ++sink.length;
}
inline void putChar(WritingSink &sink, char c) {
    *sink.out++ = c;
}

inline void putChars(CountingSink &sink, const char *, size_t count) {
    sink.length += static_cast<int64_t>(count);
}
inline void putChars(WritingSink &sink, const char *chars, size_t count) {
    if (count == 1) {  // a line end or a blank: no call for it
        *sink.out++ = *chars;
        return;
    }
    std::memcpy(sink.out, chars, count);
    sink.out += count;
}

template <typename Sink>
inline void putText(Sink &sink, const char *text) {
    putChars(sink, text, std::strlen(text));
}

// Takes back the last character (the blank after the last value of a short line).
inline void stepBack(CountingSink &sink) {
    --sink.length;
}
inline void stepBack(WritingSink &sink) {
    --sink.out;
}

// The zero byte that ends every text; not counted, and the next text goes over it.
inline void endText(CountingSink &) {}
inline void endText(WritingSink &sink) {
    *sink.out = '\0';
}

struct DigitPairs {
    char chars[200];
};

constexpr DigitPairs makeDigitPairs() {
    DigitPairs pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs.chars[2 * i] = static_cast<char>('0' + i / 10);
        pairs.chars[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

// "00", "01", ... "99" one after another.
inline constexpr DigitPairs kDigitPairs = makeDigitPairs();

inline void putPair(char *out, uint32_t twoDigits) {
    std::memcpy(out, kDigitPairs.chars + 2 * twoDigits, 2);
}

// The integer in decimal as "%i" writes it: a minus sign when negative, no leading zeros.
inline void putInteger(CountingSink &sink, int32_t value) {
    sink.length += integerTextLength(value);
}
// Writes the integer at `out` and gives the end; apart from the sink, so that a caller's
// sink never has its address taken and stays in a register.
inline char *writeInteger(char *out, int32_t value) {
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    char *start = digits + sizeof digits;
    while (magnitude >= 100) {
        start -= 2;
        putPair(start, magnitude % 100);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        start -= 2;
        putPair(start, magnitude);
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    const auto length = static_cast<size_t>(digits + sizeof digits - start);
    std::memcpy(out, start, length);
    return out + length;
}

inline void putInteger(WritingSink &sink, int32_t value) {
    sink.out = writeInteger(sink.out, value);
}

// The K digits of a scaled fraction in [0, 10^K), leading zeros kept.
template <int K>
inline void putFixedDigits(char *out, uint32_t scaled) {
    if constexpr (K == 1) {
        out[0] = static_cast<char>('0' + scaled);
    } else if constexpr (K >= 2) {
        putFixedDigits<K - 2>(out, scaled / 100);
        putPair(out + K - 2, scaled % 100);
    }
}

// Exactly k digits of `scaled`: for each place, the digit is what the scaled fraction holds
// of the place's unit, and the rest goes on. Outside [0, 10^k) (a value with no text) these
// are the characters "0" plus each quotient, whatever they are.
inline void putDigitsByUnits(char *out, int32_t scaled, int32_t k) {
    int32_t unit = powerOfTen(k);
    for (int32_t i = 0; i < k; ++i) {
        unit /= 10;
        out[i] = static_cast<char>('0' + scaled / unit);
        scaled %= unit;
    }
}

// Exactly k (0 to 9) digits of `scaled`: by digit pairs within [0, 10^k), by units outside.
inline void putDigits(char *out, int32_t scaled, int32_t k) {
    if (scaled < 0 || scaled >= powerOfTen(k)) return putDigitsByUnits(out, scaled, k);
    const auto digits = static_cast<uint32_t>(scaled);
    switch (k) {
        case 1:
            return putFixedDigits<1>(out, digits);
        case 2:
            return putFixedDigits<2>(out, digits);
        case 3:
            return putFixedDigits<3>(out, digits);
        case 4:
            return putFixedDigits<4>(out, digits);
        case 5:
            return putFixedDigits<5>(out, digits);
        case 6:
            return putFixedDigits<6>(out, digits);
        case 7:
            return putFixedDigits<7>(out, digits);
        case 8:
            return putFixedDigits<8>(out, digits);
        case 9:
            return putFixedDigits<9>(out, digits);
        default:
            return;
    }
}

template <int K>
inline void putFraction(CountingSink &sink, int32_t) {
    sink.length += K;
}
template <int K>
inline void putFraction(WritingSink &sink, int32_t scaled) {
    putDigits(sink.out, scaled, K);  // K is a constant here: the switch folds away
    sink.out += K;
}

// One rounded value: its integer part, a point and its decimals. False when it has no text
// in the number format; its characters are written all the same.
template <int K, typename Sink>
inline bool putNumber(Sink &sink, double rounded) {
    constexpr int32_t unit = powerOfTen(K);
    if (rounded >= 0.0 && rounded < 10.0) {
        // Nearly every value: one integer digit, and both cuts in range, so the general
        // cuts below give the same two integers.
        const auto whole = static_cast<int32_t>(rounded);
        const auto scaled = static_cast<int32_t>((rounded - whole) * unit);
        putChar(sink, static_cast<char>('0' + whole));
        putChar(sink, '.');
        putFraction<K>(sink, scaled);
        return scaled < unit;
    }
    const NumberParts parts = cutNumber(rounded, K);
    putInteger(sink, parts.whole);
    putChar(sink, '.');
    putFraction<K>(sink, parts.scaled);
    return hasText(rounded, parts, K);
}

// Decimals are 0 to 9, since 10^k must fit an int32; other counts are taken as the nearest.
constexpr int32_t clampDecimals(int32_t k) {
    return k < 0 ? 0 : k > 9 ? 9 : k;
}

// The arguments of emitNumberList.
struct NumberList {
    const char *head;
    const char *linePrefix;
    const double *values;
    int32_t decimals;
    int32_t count;
    int32_t perLine;
    const char *lineEnd;
    const char *tail;
};

// True when every value rounds into [0, 10): a number of one integer digit and no sign,
// which then takes exactly 2 + k characters whatever its digits (so every value has a
// length, if not a text). Such doubles are the ones whose bits, as an unsigned integer, lie
// below those of 10: one comparison, which keeps out negatives, NaN and the infinities.
inline bool roundsToOneDigit(const double *values, int32_t count, double half) {
    constexpr uint64_t tenBits = std::bit_cast<uint64_t>(10.0);
    uint64_t outside = 0;
    for (int32_t j = 0; j < count; ++j)
        outside |= static_cast<uint64_t>(std::bit_cast<uint64_t>(values[j] + half) >= tenBits);
    return outside == 0;
}

template <int K, typename Sink>
bool putNumberListOf(Sink &target, const NumberList &list) {
    // A copy of the sink's own: stores of characters cannot change it, so it stays in a
    // register instead of being reloaded after each one.
    Sink sink = target;
    constexpr int32_t k = K;
    const double half = roundingHalf(k);
    const int32_t count = list.count > 0 ? list.count : 0;
    const int32_t perLine = list.perLine > 0 ? list.perLine : 1;
    const size_t prefixLength = std::strlen(list.linePrefix);
    const size_t endLength = std::strlen(list.lineEnd);
    putText(sink, list.head);
    if constexpr (kCountsOnly<Sink>) {
        // Counted without a pass over the digits. Whether each value has a text is then
        // left to the writing, which always tells.
        if (roundsToOneDigit(list.values, count, half)) {
            const int64_t lines = (static_cast<int64_t>(count) + perLine - 1) / perLine;
            sink.length += static_cast<int64_t>(count) * (2 + k) +
                           lines * static_cast<int64_t>(prefixLength + endLength) + count - lines;
            putText(sink, list.tail);
            target = sink;
            return true;
        }
    }
    bool allHaveText = true;
    int32_t inLine = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (inLine == 0) putChars(sink, list.linePrefix, prefixLength);
        allHaveText &= putNumber<K>(sink, list.values[j] + half);
        if (++inLine == perLine) {
            putChars(sink, list.lineEnd, endLength);
            inLine = 0;
        } else {
            putChar(sink, ' ');
        }
    }
    if (inLine != 0) {
        stepBack(sink);  // over the blank after the last value
        putChars(sink, list.lineEnd, endLength);
    }
    putText(sink, list.tail);
    target = sink;
    return allHaveText;
}

// The list as emitNumberList writes it; false when a value has no text in the number format
// (which a counting sink tells only where a value rounds to 10 or more, or below -1).
template <typename Sink>
bool putNumberList(Sink &sink, const NumberList &list) {
    switch (clampDecimals(list.decimals)) {
        case 0:
            return putNumberListOf<0>(sink, list);
        case 1:
            return putNumberListOf<1>(sink, list);
        case 2:
            return putNumberListOf<2>(sink, list);
        case 3:
            return putNumberListOf<3>(sink, list);
        case 4:
            return putNumberListOf<4>(sink, list);
        case 5:
            return putNumberListOf<5>(sink, list);
        case 6:
            return putNumberListOf<6>(sink, list);
        case 7:
            return putNumberListOf<7>(sink, list);
        case 8:
            return putNumberListOf<8>(sink, list);
        default:
            return putNumberListOf<9>(sink, list);
    }
}

// The values separated by single blanks and ended by a line feed.
template <typename Sink>
void putIntegerLine(Sink &sink, const int32_t *values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        putInteger(sink, values[i]);
        putChar(sink, i + 1 == count ? '\n' : ' ');
    }
}

}  // namespace huereg
