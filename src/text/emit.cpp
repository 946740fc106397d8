#include "text/emit.h"

#include "platform/win32api.h"
#include "text/number_format.h"

using huereg::powerOfTen;
using huereg::roundingHalf;
using huereg::scaledFraction;
using huereg::truncateToInt32;

extern "C" int32_t emitTexts(char *destination, const char *first, const char *second,
                             const char *third) {
    return wsprintfA(destination, "%s%s%s", first, second, third);
}

extern "C" int32_t emitInteger(char *destination, const char *before, int32_t value,
                               const char *after) {
    return wsprintfA(destination, "%s%i%s", before, static_cast<int>(value), after);
}

extern "C" int32_t emitFraction(char *destination, double value, int32_t k) {
    int32_t unit = powerOfTen(k);
    int32_t scaled = scaledFraction(value, k);
    char *out = destination;
    for (int32_t i = 0; i < k; ++i) {
        unit /= 10;
        *out++ = static_cast<char>('0' + scaled / unit);
        scaled %= unit;
    }
    *out = '\0';
    return k;
}

extern "C" int32_t emitNumberList(char *destination, const char *head, const char *linePrefix,
                                  const double *values, int32_t k, int32_t count,
                                  int32_t perLine, const char *lineEnd, const char *tail) {
    char *out = destination;
    out += emitTexts(out, head, "", "");
    const double half = roundingHalf(k);
    for (int32_t j = 0; j < count; ++j) {
        if (j % perLine == 0) out += emitTexts(out, linePrefix, "", "");
        const double rounded = values[j] + half;
        out += emitInteger(out, "", truncateToInt32(rounded), ".");
        out += emitFraction(out, rounded, k);
        out += emitTexts(out, (j + 1) % perLine == 0 ? lineEnd : " ", "", "");
    }
    if (count % perLine != 0) {
        --out;  // over the blank after the last value
        out += emitTexts(out, lineEnd, "", "");
    }
    out += emitTexts(out, tail, "", "");
    return static_cast<int32_t>(out - destination);
}

extern "C" int32_t emitIntegerLine(char *destination, const int32_t *values, int32_t count) {
    char *out = destination;
    for (int32_t i = 0; i < count; ++i) out += wsprintfA(out, "%i ", static_cast<int>(values[i]));
    out[-1] = '\n';
    return static_cast<int32_t>(out - destination);
}
