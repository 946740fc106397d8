// Formatting operations of the descriptor texts.
//
// Each one writes at `destination`, ends what it wrote with a zero byte and gives the number
// of characters written, the zero not counted, so the next text is appended at
// destination + count. None checks room: the caller's buffer holds the text and the zero.
#pragma once

#include <cstdint>

extern "C" {

// first, second and third one after another.
int32_t emitTexts(char *destination, const char *first, const char *second, const char *third);

// before, the value in decimal (with a minus sign when negative), after.
int32_t emitInteger(char *destination, const char *before, int32_t value, const char *after);

// Exactly k (0 to 9) digits of the fraction of `value`, cut, not rounded; gives k. A k
// outside 0 ... 9 is taken as the nearest of them.
int32_t emitFraction(char *destination, double value, int32_t k);

// head; `count` values with k decimals, rounded by half a unit of the last decimal, `perLine`
// to a line, each line started by `linePrefix` and ended by `lineEnd`, values of a line
// separated by one blank; then tail. A count of 0 or less writes head and tail only; a
// perLine below 1 is taken as 1; k as for emitFraction.
int32_t emitNumberList(char *destination, const char *head, const char *linePrefix,
                       const double *values, int32_t k, int32_t count, int32_t perLine,
                       const char *lineEnd, const char *tail);

// The values separated by single blanks and ended by a line feed; a count of 0 or less
// writes only the zero byte.
int32_t emitIntegerLine(char *destination, const int32_t *values, int32_t count);

}  // extern "C"
