// The path every renderer of a text takes: plan the formatting calls, count the text they
// make, allocate the block once, write the text with the same calls.
#pragma once

#include <cstdint>

#include "platform/win32api.h"
#include "text/emit_core.h"

namespace huereg {

// One formatting call, as emitTexts, emitInteger, emitIntegerLine or emitNumberList makes it.
enum class PieceKind : uint8_t { Texts, Integer, IntegerLine, Numbers };

struct TextPiece {
    PieceKind kind;
    const char *texts[3];     // Texts: the three; Integer: before, after
    int32_t integer;          // Integer: the value; IntegerLine: the count
    const int32_t *integers;  // IntegerLine
    NumberList numbers;       // Numbers
};

// The largest text planned is a two-stage dictionary: 15 calls around six table procedures
// of three calls each.
inline constexpr int kMaxTextPieces = 40;

// The calls of one text, in order, and the block size of its form. The texts and values the
// pieces point to must outlive the plan.
struct TextPlan {
    TextPiece pieces[kMaxTextPieces];
    int count = 0;
    bool overflowed = false;   // more calls than the plan holds: nothing is rendered
    int64_t formulaBytes = 0;  // the block size the form's rule gives
};

void planTexts(TextPlan &plan, const char *first, const char *second = "", const char *third = "");
void planInteger(TextPlan &plan, const char *before, int32_t value, const char *after);
void planIntegerLine(TextPlan &plan, const int32_t *values, int32_t count);
void planNumbers(TextPlan &plan, const NumberList &numbers);

// Characters of the planned text without its zero byte, or -1 when a value that rounds to
// 10 or more, or below -1, has no text (the others are told by writing).
int64_t measurePlan(const TextPlan &plan);

// Writes the planned text and its zero byte at destination and gives the characters written,
// the zero not counted, as the formatting operations do; checks no room.
int32_t writePlan(const TextPlan &plan, char *destination);

// The planned text in a new, unlocked movable block of formulaBytes, or of the text's own
// length with its zero where that is longer. Null, with no block left behind, when a value
// has no text in the number format, the plan overflowed or there is no memory.
HGLOBAL renderPlan(const TextPlan &plan);

}  // namespace huereg
