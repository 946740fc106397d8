// The path every renderer of a text takes: plan the formatting calls, count the text they
// make, allocate the block once, write the text with the same calls.
#pragma once

#include <cstdint>

#include "platform/win32api.h"
#include "text/emit_core.h"

namespace huereg {

// One formatting call, as emitTexts, emitInteger, emitIntegerLine or emitNumberList makes it.
enum class PieceKind : uint8_t { Texts, Integer, IntegerLine, Numbers };

// The longest integer line a piece holds: a TwoStage record's six table sizes.
inline constexpr int kPieceIntegers = 6;
// The longest list of numbers a piece holds of its own: a matrix's nine values.
inline constexpr int kPieceNumbers = 9;

// A piece holds the integers and the short lists of numbers it writes as copies, so that a
// value changed or gone after the planning changes nothing in the text. Texts and sample
// tables stay referenced (see planTexts and planSamples).
struct TextPiece {
    PieceKind kind;
    const char *texts[3];                // Texts: the three; Integer: before, after
    int32_t integer;                     // Integer: the value
    int32_t lineCount;                   // IntegerLine: the values of `lineValues` written
    int32_t lineValues[kPieceIntegers];  // IntegerLine: the values
    NumberList numbers;                  // Numbers: the list, whose values are
    bool numbersOwned;                   // `ownNumbers` when set, else the caller's samples
    double ownNumbers[kPieceNumbers];
};

// The largest text planned is a two-stage dictionary: 15 calls around six table procedures
// of three calls each.
inline constexpr int kMaxTextPieces = 40;

// The calls of one text, in order, and the block size of its form. The texts and sample
// tables the pieces point to must outlive the plan; every other value is the plan's own.
struct TextPlan {
    TextPiece pieces[kMaxTextPieces];
    int count = 0;
    // A call the plan cannot hold (more calls than pieces, a list longer than a piece's
    // copy): nothing is rendered.
    bool overflowed = false;
    int64_t formulaBytes = 0;  // the block size the form's rule gives
};

// The texts are referenced, not copied: they are constants, or texts the renderer keeps for
// the whole rendering (the header texts, the names it looked up).
void planTexts(TextPlan &plan, const char *first, const char *second = "", const char *third = "");
void planInteger(TextPlan &plan, const char *before, int32_t value, const char *after);
// At most kPieceIntegers values, copied.
void planIntegerLine(TextPlan &plan, const int32_t *values, int32_t count);
// A short list (a point, a matrix, exponents) of at most kPieceNumbers values, copied.
void planNumbers(TextPlan &plan, const NumberList &numbers);
// A list of any length, a table's samples, referenced: a table holds up to thousands of
// values, more than a plan of fixed size could hold, and a copy would cost the writer another
// pass over the largest part of its text. They lie in the record's block, which the renderer
// holds for the whole rendering.
void planSamples(TextPlan &plan, const NumberList &samples);

// Characters of the planned text without its zero byte, or -1 when the plan overflowed or a
// value that rounds to 10 or more, or below -1, has no text (the others are told by writing).
int64_t measurePlan(const TextPlan &plan);

// Writes the planned text and its zero byte at destination and gives the characters written,
// the zero not counted, as the formatting operations do; checks no room.
int32_t writePlan(const TextPlan &plan, char *destination);

// Writes the planned text and its zero byte into the measurePlan(plan) + 1 bytes at
// destination; false when a value has no text in the number format (its characters are
// written all the same, and the text is no text of the format).
bool fillPlan(const TextPlan &plan, char *destination);

// The planned text in a new, unlocked movable block of formulaBytes, or of the text's own
// length with its zero where that is longer. Null, with no block left behind, when a value
// has no text in the number format, the plan overflowed or there is no memory.
HGLOBAL renderPlan(const TextPlan &plan);

}  // namespace huereg
