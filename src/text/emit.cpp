/*
 * Exposes the shared formatting templates as C functions that store into a caller's buffer. A sink
 * starts at the destination, the put functions advance it, and finish turns that advance into the
 * returned count. Only emitFraction does without a sink, its length being known beforehand.
 */
#include "text/emit.h"

#include "text/emit_core.h"

using huereg::WritingSink;

namespace {

// What every operation gives: the characters written, the zero byte after them not counted.
int32_t finish(WritingSink &sink, const char *destination) {
    // Leaves sink.out on the zero, so the difference below excludes it.
    huereg::endText(sink);
    return static_cast<int32_t>(sink.out - destination);
}

}  // namespace

extern "C" int32_t emitTexts(char *destination, const char *first, const char *second,
                             const char *third) {
    WritingSink sink{destination};
    huereg::putText(sink, first);
    huereg::putText(sink, second);
    huereg::putText(sink, third);
    return finish(sink, destination);
}

extern "C" int32_t emitInteger(char *destination, const char *before, int32_t value,
                               const char *after) {
    WritingSink sink{destination};
    huereg::putText(sink, before);
    // INT32_MIN is written correctly too, since its magnitude is negated as unsigned.
    huereg::putInteger(sink, value);
    huereg::putText(sink, after);
    return finish(sink, destination);
}

extern "C" int32_t emitFraction(char *destination, double value, int32_t k) {
    const int32_t decimals = huereg::clampDecimals(k);
    // Leading zeros are kept: scaled 5 with 3 decimals gives "005".
    huereg::putDigits(destination, huereg::cutNumber(value, decimals).scaled, decimals);
    destination[decimals] = '\0';
    return decimals;
}

extern "C" int32_t emitNumberList(char *destination, const char *head, const char *linePrefix,
                                  const double *values, int32_t k, int32_t count, int32_t perLine,
                                  const char *lineEnd, const char *tail) {
    WritingSink sink{destination};
    // The bool result is dropped, so the count doesn't reveal a value without a text.
    huereg::putNumberList(sink, {head, linePrefix, values, k, count, perLine, lineEnd, tail});
    return finish(sink, destination);
}

extern "C" int32_t emitIntegerLine(char *destination, const int32_t *values, int32_t count) {
    WritingSink sink{destination};
    // Values 3 and -1 give "3 -1" and a line feed, 5 characters.
    huereg::putIntegerLine(sink, values, count);
    return finish(sink, destination);
}
