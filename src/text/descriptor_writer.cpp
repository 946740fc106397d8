#include "text/descriptor_writer.h"

#include <cstdint>
#include <cstring>

#include "model/csd_names.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"
#include "text/emit.h"
#include "text/emit_length.h"

namespace {

// One call of emitNumberList: the values of a section, their decimals and numbers per line.
struct NumberSection {
    const double *values;
    int32_t count;
    int32_t decimals;
    int32_t perLine;
};

constexpr int32_t kPointDecimals = 6;     // white point, black point, matrices
constexpr int32_t kExponentDecimals = 2;  // exponents
constexpr int32_t kSampleDecimals = 4;    // table samples
constexpr int32_t kSamplesPerLine = 8;
constexpr int kMaxSections = 5 + kMaxTableChannels;

// The block the writer allocates: 7 characters a sample plus a fixed part, which holds the
// text of every record whose values lie below 10 and whose sizes have at most three digits.
constexpr int64_t kFixedPartOneStage = 183;
constexpr int64_t kFixedPartTwoStage = 288;
constexpr int64_t kCharactersPerSample = 7;

// What the writer needs to know about one record before it writes anything.
struct BodyPlan {
    char kindName[kCsdNameBufferSize];
    char spaceName[kCsdNameBufferSize];
    int32_t sizeCount = 0;                  // sizes on the sizes line: 0, 3 or 6
    int32_t sizes[kMaxTableChannels] = {};  // as the sizes line shows them
    int32_t samples = 0;                    // samples the record's block holds
    NumberSection sections[kMaxSections];
    int sectionCount = 0;
};

// How a channel that uses another channel's table is written.
enum class SharedTables {
    AsReferences,  // its negative size, and no table block of its own
    AsCopies,      // the size of the table it uses, and a copy of that table
};

// Fills the plan in the order of the body's sections; false when the record has no text.
bool planBody(const CSDRecord &csd, SharedTables shared, BodyPlan &plan) {
    if (csdCodeToName(CSD_CLASS_KIND, csd.kind, plan.kindName) != CSD_OK) return false;
    const int32_t spaceResult = csdCodeToName(CSD_CLASS_SPACE, csd.space, plan.spaceName);
    if (csd.kind == CSD_KIND_CRYPTIC && spaceResult == CSD_SPACE_UNKNOWN) return false;
    if (csd.kind == CSD_KIND_CRYPTIC && csd.space == CSD_SPACE_RGB) return false;

    if (csd.kind != CSD_KIND_CRYPTIC) {
        plan.sizeCount = csd.kind == CSD_KIND_TWOSTAGE ? 6 : 3;
        copyTableSizes(csd, plan.sizes);
        plan.samples = countTableSamples(plan.sizes, plan.sizeCount);
        if (plan.samples < 0) return false;
    }

    auto add = [&plan](const double *values, int32_t count, int32_t decimals, int32_t perLine) {
        plan.sections[plan.sectionCount++] = {values, count, decimals, perLine};
    };
    add(csd.whitePoint, 3, kPointDecimals, 3);
    add(csd.blackPoint, 3, kPointDecimals, 3);
    if (isCrypticPointsOnly(csd)) return true;
    add(csd.matrixLMN, 9, kPointDecimals, 3);
    if (csd.kind == CSD_KIND_CRYPTIC) {
        add(csd.exponents, 3, kExponentDecimals, 3);
        return true;
    }
    if (csd.kind == CSD_KIND_TWOSTAGE) add(csd.matrixABC, 9, kPointDecimals, 3);

    // The tables lie one after another in channel order: where each channel's own one starts.
    const double *ownTable[kMaxTableChannels] = {};
    const double *next = recordSamples(&csd);
    for (int32_t c = 0; c < plan.sizeCount; ++c) {
        if (plan.sizes[c] <= 0) continue;
        ownTable[c] = next;
        next += plan.sizes[c];
    }
    // One block per channel that has a table to write, in channel order. A referring channel
    // names an earlier channel with a table of its own (countTableSamples checked it), whose
    // size is never rewritten here.
    for (int32_t c = 0; c < plan.sizeCount; ++c) {
        const double *table = ownTable[c];
        if (plan.sizes[c] < 0 && shared == SharedTables::AsCopies) {
            const int32_t used = -plan.sizes[c] - 1;
            plan.sizes[c] = plan.sizes[used];
            table = ownTable[used];
        }
        if (plan.sizes[c] > 0) add(table, plan.sizes[c], kSampleDecimals, kSamplesPerLine);
    }
    return true;
}

// Characters of the whole body with its zero byte, or -1 when a value cannot be written:
// the lengths of the very calls writeBody makes.
int64_t measureBody(const BodyPlan &plan) {
    int64_t length = huereg::textsLength("", plan.kindName, " ") +
                     huereg::textsLength(plan.spaceName, "\n", "");
    if (plan.sizeCount > 0) length += huereg::integerLineLength(plan.sizes, plan.sizeCount);
    for (int s = 0; s < plan.sectionCount; ++s) {
        const NumberSection &section = plan.sections[s];
        const int64_t numbers = huereg::numberListLength("", "", section.values, section.decimals,
                                                         section.count, section.perLine, "\n", "");
        if (numbers < 0) return -1;
        length += numbers;
    }
    return length + 1;
}

char *writeBody(char *out, const BodyPlan &plan) {
    out += emitTexts(out, "", plan.kindName, " ");
    out += emitTexts(out, plan.spaceName, "\n", "");
    if (plan.sizeCount > 0) out += emitIntegerLine(out, plan.sizes, plan.sizeCount);
    for (int s = 0; s < plan.sectionCount; ++s) {
        const NumberSection &section = plan.sections[s];
        out += emitNumberList(out, "", "", section.values, section.decimals, section.count,
                              section.perLine, "\n", "");
    }
    return out;
}

HGLOBAL renderLocked(HGLOBAL record, const CSDRecord &csd, SharedTables shared) {
    if (!huereg::blockHoldsRecord(record, 0)) return nullptr;
    BodyPlan plan;
    if (!planBody(csd, shared, plan) || !huereg::blockHoldsRecord(record, plan.samples))
        return nullptr;
    const int64_t needed = measureBody(plan);
    if (needed < 0) return nullptr;

    const int64_t fixedPart = csd.kind == CSD_KIND_TWOSTAGE ? kFixedPartTwoStage : kFixedPartOneStage;
    const int64_t formula = kCharactersPerSample * plan.samples + fixedPart;
    const int64_t blockSize = needed > formula ? needed : formula;
    HGLOBAL text;
    auto *out = static_cast<char *>(huereg::allocateLocked(static_cast<uint64_t>(blockSize), &text));
    if (out == nullptr) return nullptr;
    writeBody(out, plan);
    GlobalUnlock(text);
    return text;
}

}  // namespace

extern "C" HGLOBAL renderDescriptorText(HGLOBAL record) {
    return huereg::renderFromRecord(record, [](HGLOBAL block, const CSDRecord &csd) {
        return renderLocked(block, csd, SharedTables::AsReferences);
    });
}

extern "C" HGLOBAL renderStoreBody(HGLOBAL record) {
    return huereg::renderFromRecord(record, [](HGLOBAL block, const CSDRecord &csd) {
        return renderLocked(block, csd, SharedTables::AsCopies);
    });
}
