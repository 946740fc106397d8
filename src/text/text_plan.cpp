/*
 * Collects the formatting calls of one text as pieces in a fixed array, then replays them through
 * a sink, once to count the characters and once to write them. Both passes go through putPlan, so
 * the count and the written text come from the same calls. A call that does not fit sets the
 * plan's overflowed flag, which stays set and makes measurePlan and renderPlan give up. writePlan
 * and fillPlan look neither at that flag nor at the room, so a caller measures first and provides
 * one byte more for the zero.
 */
#include "text/text_plan.h"

#include <algorithm>

#include "model/global_block.h"

namespace huereg {

namespace {

// The piece is cleared because the array has no initial values, and its texts become empty strings
// so that putPiece can pass all three to putText.
TextPiece *nextPiece(TextPlan &plan, PieceKind kind) {
    if (plan.count == kMaxTextPieces) {
        plan.overflowed = true;
        return nullptr;
    }
    TextPiece &piece = plan.pieces[plan.count++];
    piece = TextPiece{};
    piece.kind = kind;
    for (const char *&text : piece.texts) text = "";
    return &piece;
}

// The piece's call; false when one of its values has no text.
template <typename Sink>
bool putPiece(Sink &sink, const TextPiece &piece) {
    switch (piece.kind) {
        case PieceKind::Texts:
            for (const char *text : piece.texts) putText(sink, text);
            return true;
        case PieceKind::Integer:
            putText(sink, piece.texts[0]);
            putInteger(sink, piece.integer);
            putText(sink, piece.texts[1]);
            return true;
        case PieceKind::IntegerLine:
            putIntegerLine(sink, piece.lineValues, piece.lineCount);
            return true;
        case PieceKind::Numbers: {
            // The values are pointed at the piece's own array only here: a pointer into the piece
            // kept in the plan would still lead to the old plan after a copy.
            NumberList list = piece.numbers;
            if (piece.numbersOwned) list.values = piece.ownNumbers;
            return putNumberList(sink, list);
        }
    }
    return false;
}

template <typename Sink>
bool putPlan(Sink &sink, const TextPlan &plan) {
    bool allHaveText = true;
    // &= does not short-circuit, so the pieces after a failed one are still put.
    for (int p = 0; p < plan.count; ++p) allHaveText &= putPiece(sink, plan.pieces[p]);
    endText(sink);
    return allHaveText;
}

}  // namespace

void planTexts(TextPlan &plan, const char *first, const char *second, const char *third) {
    if (TextPiece *piece = nextPiece(plan, PieceKind::Texts)) {
        piece->texts[0] = first;
        piece->texts[1] = second;
        piece->texts[2] = third;
    }
}

void planInteger(TextPlan &plan, const char *before, int32_t value, const char *after) {
    if (TextPiece *piece = nextPiece(plan, PieceKind::Integer)) {
        piece->texts[0] = before;
        piece->integer = value;
        piece->texts[1] = after;
    }
}

void planIntegerLine(TextPlan &plan, const int32_t *values, int32_t count) {
    if (count > kPieceIntegers) {
        plan.overflowed = true;
        return;
    }
    if (TextPiece *piece = nextPiece(plan, PieceKind::IntegerLine)) {
        piece->lineCount = count > 0 ? count : 0;
        std::copy_n(values, piece->lineCount, piece->lineValues);
    }
}

void planNumbers(TextPlan &plan, const NumberList &numbers) {
    if (numbers.count > kPieceNumbers) {
        plan.overflowed = true;
        return;
    }
    if (TextPiece *piece = nextPiece(plan, PieceKind::Numbers)) {
        piece->numbers = numbers;
        piece->numbers.values = nullptr;  // the copy is used, never the caller's values
        piece->numbersOwned = true;
        std::copy_n(numbers.values, numbers.count > 0 ? numbers.count : 0, piece->ownNumbers);
    }
}

void planSamples(TextPlan &plan, const NumberList &samples) {
    // numbersOwned stays false from the clearing, so putPiece reads the caller's samples.
    if (TextPiece *piece = nextPiece(plan, PieceKind::Numbers)) piece->numbers = samples;
}

int64_t measurePlan(const TextPlan &plan) {
    if (plan.overflowed) return -1;
    CountingSink sink;
    return putPlan(sink, plan) ? sink.length : -1;
}

int32_t writePlan(const TextPlan &plan, char *destination) {
    WritingSink sink{destination};
    putPlan(sink, plan);
    return static_cast<int32_t>(sink.out - destination);
}

bool fillPlan(const TextPlan &plan, char *destination) {
    WritingSink sink{destination};
    return putPlan(sink, plan);
}

HGLOBAL renderPlan(const TextPlan &plan) {
    if (plan.overflowed) return nullptr;
    const int64_t length = measurePlan(plan);
    if (length < 0) return nullptr;
    // With a length of 99, a formulaBytes of 64 gives a block of 100 bytes and one of 120 gives
    // 120.
    const int64_t blockSize = length + 1 > plan.formulaBytes ? length + 1 : plan.formulaBytes;
    HGLOBAL text;
    auto *out = static_cast<char *>(allocateForFilling(static_cast<uint64_t>(blockSize), &text));
    if (out == nullptr) return nullptr;
    // Checked again because counting misses some values without a text.
    const bool allHaveText = fillPlan(plan, out);
    finishFilling(text);
    if (!allHaveText) {
        GlobalFree(text);
        return nullptr;
    }
    return text;
}

}  // namespace huereg
