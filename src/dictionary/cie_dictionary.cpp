#include "dictionary/cie_dictionary.h"

#include <cstdint>

#include "dictionary/table_procedure.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"
#include "text/emit.h"
#include "text/emit_length.h"

namespace {

constexpr int32_t kPointDecimals = 6;     // points, matrices, the white in decode procedures
constexpr int32_t kExponentDecimals = 2;  // exponents

// Block sizes of the forms. The table forms take 7 bytes a sample (one integer digit, the
// point, four decimals and a separator) on top of 24 a dictionary entry, 561 a stage and 78.
constexpr int64_t kRgbExpBlock = 320;
constexpr int64_t kCieXyzBlock = 196;
constexpr int64_t kCieLabBlock = 540;
constexpr int64_t kBytesPerSample = 7;
constexpr int64_t kBytesPerEntry = 24;
constexpr int64_t kBytesPerStage = 561;
constexpr int64_t kBytesFixed = 78;

// The CIELAB form: the inverse of the CIELAB function f, scaled by the white, and the stage
// that turns L*, a*, b* (given in 0 ... 1) into (L* + 16) / 116, a* / 500 and b* / 200.
constexpr char kLabInverse[] =
    "{dup 6 29 div ge {dup dup mul mul}{4 29 div sub 108 841 div mul} ifelse ";
constexpr char kLabMatrixABC[] = "1 1 1 1 0 0 0 0 -1\n";
constexpr char kLabDecodeABC[] =
    "{.16 add 1.16 div} bind\n{.51 mul .256 sub} bind\n{1.275 mul .64 sub} bind\n";

// A second-stage channel that uses a first-stage table fetches that procedure from the
// DecodeLMN array already put into the dictionary. Inside the DecodeABC array under
// construction the stack holds, from the top: the procedures written so far (counttomark
// of them), the mark, the name /DecodeABC, and a reference to the dictionary.
constexpr char kFirstStageProcedure[] = "counttomark 2 add index /DecodeLMN get ";

// One call of a formatting operation, planned before anything is written so that the text
// can be measured first and written second from the same description.
enum class PieceKind { Texts, Integer, Numbers, Table };

struct Piece {
    PieceKind kind = PieceKind::Texts;
    // Texts: first, second, third. Integer: before, after. Numbers: head, line prefix,
    // line end, tail.
    const char *texts[4] = {"", "", "", ""};
    int32_t integer = 0;             // Integer
    const double *values = nullptr;  // Numbers and Table
    int32_t count = 0;               // Numbers and Table
    int32_t decimals = 0;            // Numbers
    int32_t perLine = 1;             // Numbers
};

// Prologue, three matrix and point entries, two stages of a head, three channels and a close.
constexpr int kMaxPieces = 16;

struct DictionaryPlan {
    Piece pieces[kMaxPieces];
    int count = 0;
    int64_t formulaBytes = 0;  // the block size of the record's form
};

void addTexts(DictionaryPlan &plan, const char *first, const char *second = "",
              const char *third = "") {
    Piece &piece = plan.pieces[plan.count++];
    piece.kind = PieceKind::Texts;
    piece.texts[0] = first;
    piece.texts[1] = second;
    piece.texts[2] = third;
}

void addInteger(DictionaryPlan &plan, const char *before, int32_t value, const char *after) {
    Piece &piece = plan.pieces[plan.count++];
    piece.kind = PieceKind::Integer;
    piece.texts[0] = before;
    piece.integer = value;
    piece.texts[1] = after;
}

void addNumbers(DictionaryPlan &plan, const char *head, const char *linePrefix,
                const double *values, int32_t decimals, int32_t count, int32_t perLine,
                const char *lineEnd, const char *tail) {
    Piece &piece = plan.pieces[plan.count++];
    piece.kind = PieceKind::Numbers;
    piece.texts[0] = head;
    piece.texts[1] = linePrefix;
    piece.texts[2] = lineEnd;
    piece.texts[3] = tail;
    piece.values = values;
    piece.decimals = decimals;
    piece.count = count;
    piece.perLine = perLine;
}

void addTable(DictionaryPlan &plan, const double *samples, int32_t count) {
    Piece &piece = plan.pieces[plan.count++];
    piece.kind = PieceKind::Table;
    piece.values = samples;
    piece.count = count;
}

// An entry whose array holds `count` numbers with 6 decimals, three to a line.
void addEntry(DictionaryPlan &plan, const char *head, const double *values, int32_t count) {
    addNumbers(plan, head, "", values, kPointDecimals, count, 3, "\n", "] put\n");
}

void planPoints(const CSDRecord &csd, DictionaryPlan &plan) {
    addEntry(plan, "/WhitePoint [\n", csd.whitePoint, 3);
    addEntry(plan, "/BlackPoint [\n", csd.blackPoint, 3);
}

// Cryptic records: a fixed form per space; false for a space without one.
bool planCryptic(const CSDRecord &csd, DictionaryPlan &plan) {
    switch (csd.space) {
        case CSD_SPACE_RGBEXP: {
            plan.formulaBytes = kRgbExpBlock;
            addTexts(plan, "4 dict 4 {dup} repeat\n");
            planPoints(csd, plan);
            addEntry(plan, "/MatrixLMN [\n", csd.matrixLMN, 9);
            const double *e = csd.exponents;
            if (e[0] == e[1] && e[2] == e[1]) {
                addNumbers(plan, "/DecodeLMN [\n", "{", e, kExponentDecimals, 1, 1,
                           " exp} bind dup dup\n", "] put\n");
            } else {
                addNumbers(plan, "/DecodeLMN [\n", "{", e, kExponentDecimals, 3, 1, " exp} bind\n",
                           "] put\n");
            }
            return true;
        }
        case CSD_SPACE_CIEXYZ:
            plan.formulaBytes = kCieXyzBlock;
            addTexts(plan, "3 dict 3 {dup} repeat\n");
            planPoints(csd, plan);
            addNumbers(plan, "/DecodeLMN [\n", "{", csd.whitePoint, kPointDecimals, 3, 1,
                       " mul} bind\n", "] put\n");
            return true;
        case CSD_SPACE_CIELAB:
            plan.formulaBytes = kCieLabBlock;
            addTexts(plan, "5 dict 5 {dup} repeat\n");
            planPoints(csd, plan);
            addNumbers(plan, "/DecodeLMN [\n", kLabInverse, csd.whitePoint, kPointDecimals, 3, 1,
                       " mul} bind\n", "] put\n");
            addTexts(plan, "/MatrixABC [\n", kLabMatrixABC, "] put\n");
            addTexts(plan, "/DecodeABC [\n", kLabDecodeABC, "] put\n");
            return true;
        default:
            return false;
    }
}

// The decode procedures of channels first ... last (0-based), one stage's array. A channel
// with a table of its own takes the next samples; one that uses an earlier table of the same
// array repeats that procedure, the topmost ("dup") or the second ("1 index") element on the
// stack; one that uses a table of the first stage fetches it from DecodeLMN.
void planChannels(const int32_t *sizes, int first, int last, const double *&next,
                  DictionaryPlan &plan) {
    for (int c = first; c <= last; ++c) {
        const int32_t size = sizes[c];
        if (size >= 0) {
            addTable(plan, next, size);
            next += size;
            continue;
        }
        const int32_t k = -size;  // the 1-based channel whose table this one uses
        if (k <= first) {
            // Channel k lies in the first stage: element k - 1 of DecodeLMN.
            addInteger(plan, kFirstStageProcedure, k - 1, " get\n");
        } else {
            addTexts(plan, c + 1 - k == 1 ? "dup\n" : "1 index\n");
        }
    }
}

// OneStage and TwoStage records; false when the sizes break the rules or the record's block
// does not hold the samples they imply.
bool planTables(HGLOBAL record, const CSDRecord &csd, DictionaryPlan &plan) {
    const bool twoStage = csd.kind == CSD_KIND_TWOSTAGE;
    const int32_t stages = twoStage ? 2 : 1;
    const int32_t entries = twoStage ? 6 : 4;
    int32_t sizes[kMaxTableChannels];
    copyTableSizes(csd, sizes);
    const int32_t samples = countTableSamples(sizes, twoStage ? 6 : 3);
    if (samples < 0 || !huereg::blockHoldsRecord(record, samples)) return false;

    plan.formulaBytes = kBytesPerSample * samples + kBytesPerEntry * entries +
                        kBytesPerStage * stages + kBytesFixed;
    addInteger(plan, "", entries, " dup dict exch {dup} repeat\n");
    planPoints(csd, plan);
    addEntry(plan, "/MatrixLMN [\n", csd.matrixLMN, 9);
    const double *next = recordSamples(&csd);
    addTexts(plan, "", "/DecodeLMN [", "\n");
    planChannels(sizes, 0, 2, next, plan);
    addTexts(plan, "", "] put", "\n");
    if (twoStage) {
        addEntry(plan, "/MatrixABC [\n", csd.matrixABC, 9);
        addTexts(plan, "", "/DecodeABC [", "\n");
        planChannels(sizes, 3, 5, next, plan);
        addTexts(plan, "", "] put\n", "");
    }
    return true;
}

bool planDictionary(HGLOBAL record, const CSDRecord &csd, DictionaryPlan &plan) {
    switch (csd.kind) {
        case CSD_KIND_CRYPTIC:
            return planCryptic(csd, plan);
        case CSD_KIND_ONESTAGE:
        case CSD_KIND_TWOSTAGE:
            return planTables(record, csd, plan);
        default:
            return false;
    }
}

// Characters the piece writes, or -1 when one of its values has no text.
int64_t pieceLength(const Piece &piece) {
    switch (piece.kind) {
        case PieceKind::Texts:
            return huereg::textsLength(piece.texts[0], piece.texts[1], piece.texts[2]);
        case PieceKind::Integer:
            return huereg::integerLength(piece.texts[0], piece.integer, piece.texts[1]);
        case PieceKind::Numbers:
            return huereg::numberListLength(piece.texts[0], piece.texts[1], piece.values,
                                            piece.decimals, piece.count, piece.perLine,
                                            piece.texts[2], piece.texts[3]);
        case PieceKind::Table:
            return huereg::tableProcedureLength(piece.values, piece.count);
    }
    return -1;
}

int32_t writePiece(char *out, const Piece &piece) {
    switch (piece.kind) {
        case PieceKind::Texts:
            return emitTexts(out, piece.texts[0], piece.texts[1], piece.texts[2]);
        case PieceKind::Integer:
            return emitInteger(out, piece.texts[0], piece.integer, piece.texts[1]);
        case PieceKind::Numbers:
            return emitNumberList(out, piece.texts[0], piece.texts[1], piece.values, piece.decimals,
                                  piece.count, piece.perLine, piece.texts[2], piece.texts[3]);
        case PieceKind::Table:
            return renderTableProcedure(out, piece.values, piece.count);
    }
    return 0;
}

// Characters of the whole text with its zero byte, or -1 when a value cannot be written.
int64_t measureText(const DictionaryPlan &plan) {
    int64_t length = 1;
    for (int p = 0; p < plan.count; ++p) {
        const int64_t piece = pieceLength(plan.pieces[p]);
        if (piece < 0) return -1;
        length += piece;
    }
    return length;
}

HGLOBAL renderLocked(HGLOBAL record, const CSDRecord &csd) {
    if (!huereg::blockHoldsRecord(record, 0)) return nullptr;
    DictionaryPlan plan;
    if (!planDictionary(record, csd, plan)) return nullptr;
    const int64_t needed = measureText(plan);
    if (needed < 0) return nullptr;

    const int64_t blockSize = needed > plan.formulaBytes ? needed : plan.formulaBytes;
    HGLOBAL text;
    auto *out = static_cast<char *>(huereg::allocateLocked(static_cast<uint64_t>(blockSize), &text));
    if (out == nullptr) return nullptr;
    for (int p = 0; p < plan.count; ++p) out += writePiece(out, plan.pieces[p]);
    GlobalUnlock(text);
    return text;
}

}  // namespace

extern "C" HGLOBAL renderCIEDictionary(HGLOBAL record) {
    return huereg::renderFromRecord(record, renderLocked);
}
