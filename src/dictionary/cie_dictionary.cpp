#include "dictionary/cie_dictionary.h"

#include <cstdint>

#include "dictionary/table_procedure.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"
#include "text/render_from_record.h"
#include "text/store_format.h"

namespace {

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

using huereg::copyTableSizes;
using huereg::kExponentDecimals;
using huereg::kMaxTableChannels;
using huereg::kPointDecimals;
using huereg::kPointValuesPerLine;
using huereg::planInteger;
using huereg::planNumbers;
using huereg::planTexts;
using huereg::recordSamples;
using huereg::TextPlan;

// An entry whose array holds `count` numbers with the store's decimals of points, three to a
// line.
void addEntry(TextPlan &plan, const char *head, const double *values, int32_t count) {
    planNumbers(plan,
                {head, "", values, kPointDecimals, count, kPointValuesPerLine, "\n", "] put\n"});
}

// A DecodeLMN entry of one procedure per value, each on its own line.
void addDecodeEntry(TextPlan &plan, const char *linePrefix, const double *values, int32_t decimals,
                    int32_t count, const char *lineEnd) {
    planNumbers(plan,
                {"/DecodeLMN [\n", linePrefix, values, decimals, count, 1, lineEnd, "] put\n"});
}

void planPoints(const CSDRecord &csd, TextPlan &plan) {
    addEntry(plan, "/WhitePoint [\n", csd.whitePoint, 3);
    addEntry(plan, "/BlackPoint [\n", csd.blackPoint, 3);
}

// Cryptic records: a fixed form per space; false for a space without one.
bool planCryptic(const CSDRecord &csd, TextPlan &plan) {
    switch (csd.space) {
        case CSD_SPACE_RGBEXP: {
            plan.formulaBytes = kRgbExpBlock;
            planTexts(plan, "4 dict 4 {dup} repeat\n");
            planPoints(csd, plan);
            addEntry(plan, "/MatrixLMN [\n", csd.matrixLMN, 9);
            const double *e = csd.exponents;
            if (e[0] == e[1] && e[2] == e[1]) {
                addDecodeEntry(plan, "{", e, kExponentDecimals, 1, " exp} bind dup dup\n");
            } else {
                addDecodeEntry(plan, "{", e, kExponentDecimals, 3, " exp} bind\n");
            }
            return true;
        }
        case CSD_SPACE_CIEXYZ:
            plan.formulaBytes = kCieXyzBlock;
            planTexts(plan, "3 dict 3 {dup} repeat\n");
            planPoints(csd, plan);
            addDecodeEntry(plan, "{", csd.whitePoint, kPointDecimals, 3, " mul} bind\n");
            return true;
        case CSD_SPACE_CIELAB:
            plan.formulaBytes = kCieLabBlock;
            planTexts(plan, "5 dict 5 {dup} repeat\n");
            planPoints(csd, plan);
            addDecodeEntry(plan, kLabInverse, csd.whitePoint, kPointDecimals, 3, " mul} bind\n");
            planTexts(plan, "/MatrixABC [\n", kLabMatrixABC, "] put\n");
            planTexts(plan, "/DecodeABC [\n", kLabDecodeABC, "] put\n");
            return true;
        default:
            return false;
    }
}

// The decode procedures of channels first ... last (0-based), one stage's array. A channel
// with a table of its own takes the next samples; one that uses an earlier table of the same
// array repeats that procedure, the topmost ("dup") or the second ("1 index") element on the
// stack; one that uses a table of the first stage fetches it from DecodeLMN.
void planChannels(const int32_t *sizes, int first, int last, const double *&next, TextPlan &plan) {
    for (int c = first; c <= last; ++c) {
        const int32_t size = sizes[c];
        if (size >= 0) {
            huereg::planTableProcedure(plan, next, size);
            next += size;
            continue;
        }
        const int32_t k = -size;  // the 1-based channel whose table this one uses
        if (k <= first) {
            // Channel k lies in the first stage: element k - 1 of DecodeLMN.
            planInteger(plan, kFirstStageProcedure, k - 1, " get\n");
        } else {
            planTexts(plan, c + 1 - k == 1 ? "dup\n" : "1 index\n");
        }
    }
}

// OneStage and TwoStage records; false when the sizes break the rules or the record's block
// does not hold the samples they imply.
bool planTables(const huereg::BlockAccess &block, TextPlan &plan) {
    const CSDRecord &csd = *block.record();
    const bool twoStage = csd.kind == CSD_KIND_TWOSTAGE;
    const int32_t stages = twoStage ? 2 : 1;
    const int32_t entries = twoStage ? 6 : 4;
    int32_t sizes[kMaxTableChannels];
    copyTableSizes(csd, sizes);
    const int32_t samples = countTableSamples(sizes, twoStage ? 6 : 3);
    if (samples < 0 || !block.holdsRecord(samples)) return false;

    plan.formulaBytes = kBytesPerSample * samples + kBytesPerEntry * entries +
                        kBytesPerStage * stages + kBytesFixed;
    planInteger(plan, "", entries, " dup dict exch {dup} repeat\n");
    planPoints(csd, plan);
    addEntry(plan, "/MatrixLMN [\n", csd.matrixLMN, 9);
    const double *next = recordSamples(&csd);
    planTexts(plan, "", "/DecodeLMN [", "\n");
    planChannels(sizes, 0, 2, next, plan);
    planTexts(plan, "", "] put", "\n");
    if (twoStage) {
        addEntry(plan, "/MatrixABC [\n", csd.matrixABC, 9);
        planTexts(plan, "", "/DecodeABC [", "\n");
        planChannels(sizes, 3, 5, next, plan);
        planTexts(plan, "", "] put\n", "");
    }
    return true;
}

bool planDictionary(const huereg::BlockAccess &block, TextPlan &plan) {
    switch (block.record()->kind) {
        case CSD_KIND_CRYPTIC:
            return planCryptic(*block.record(), plan);
        case CSD_KIND_ONESTAGE:
        case CSD_KIND_TWOSTAGE:
            return planTables(block, plan);
        default:
            return false;
    }
}

// The dictionary of the record, planned and rendered in one block.
HGLOBAL renderDictionaryText(const huereg::BlockAccess &block) {
    TextPlan plan;
    if (!planDictionary(block, plan)) return nullptr;
    return huereg::renderPlan(plan);
}

}  // namespace

extern "C" HGLOBAL renderCIEDictionary(HGLOBAL record) {
    return huereg::renderFromRecord(record, renderDictionaryText);
}
