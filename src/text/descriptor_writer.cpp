#include "text/descriptor_writer.h"

#include <cstdint>

#include "model/csd_names.h"
#include "model/csd_record.h"
#include "model/global_block.h"
#include "model/table_sizes.h"
#include "text/render_from_record.h"
#include "text/store_format.h"
#include "text/store_header.h"
#include "text/text_plan.h"

namespace {

using huereg::kExponentDecimals;
using huereg::kPointDecimals;
using huereg::kPointValuesPerLine;
using huereg::kSampleDecimals;
using huereg::kSamplesPerLine;
using huereg::RecordTextPlan;

static_assert(huereg::kMaxTableChannels <= huereg::kPieceIntegers, "a sizes line fits a piece");

// The block the writer allocates: 7 characters a sample plus a fixed part, which holds the
// text of every record whose values lie below 10 and whose sizes have at most three digits.
constexpr int64_t kFixedPartOneStage = 183;
constexpr int64_t kFixedPartTwoStage = 288;
constexpr int64_t kCharactersPerSample = 7;

// How a channel that uses another channel's table is written.
enum class SharedTables {
    AsReferences,  // its negative size, and no table block of its own
    AsCopies,      // the size of the table it uses, and a copy of that table
};

// Each channel's size as the sizes line shows it, and the samples its table block writes.
struct BodyTables {
    int32_t shownSizes[huereg::kMaxTableChannels] = {};
    const double *samples[huereg::kMaxTableChannels] = {};
};

// The tables of a record whose sizes countTableSamples took, worked out before anything is
// planned. They lie one after another in channel order; a referring channel names an earlier
// channel with a table of its own (countTableSamples checked it).
BodyTables layOutTables(const CSDRecord &csd, const int32_t *sizes, int32_t sizeCount,
                        SharedTables shared) {
    BodyTables tables;
    const double *next = huereg::recordSamples(&csd);
    for (int32_t c = 0; c < sizeCount; ++c) {
        tables.shownSizes[c] = sizes[c];
        if (sizes[c] <= 0) continue;
        tables.samples[c] = next;
        next += sizes[c];
    }
    if (shared == SharedTables::AsCopies) {
        for (int32_t c = 0; c < sizeCount; ++c) {
            if (sizes[c] >= 0) continue;
            const int32_t used = -sizes[c] - 1;  // a channel with a table of its own
            tables.shownSizes[c] = sizes[used];
            tables.samples[c] = tables.samples[used];
        }
    }
    return tables;
}

// One section of numbers: head, line prefix and tail empty, each line ended by a line feed.
void planSection(huereg::TextPlan &plan, const double *values, int32_t count, int32_t decimals) {
    huereg::planNumbers(plan, {"", "", values, decimals, count, kPointValuesPerLine, "\n", ""});
}

// A table block: its samples, kSamplesPerLine to a line.
void planTable(huereg::TextPlan &plan, const double *samples, int32_t count) {
    huereg::planSamples(plan, {"", "", samples, kSampleDecimals, count, kSamplesPerLine, "\n", ""});
}

// Plans the body's sections in order; false when the record has no text or its block does
// not hold the samples its sizes imply.
bool planBody(const huereg::BlockAccess &block, SharedTables shared, RecordTextPlan &text) {
    const CSDRecord &csd = *block.record();
    if (csdCodeToName(CSD_CLASS_KIND, csd.kind, text.kindName) != CSD_OK) return false;
    const int32_t spaceResult = csdCodeToName(CSD_CLASS_SPACE, csd.space, text.spaceName);
    if (csd.kind == CSD_KIND_CRYPTIC && spaceResult == CSD_SPACE_UNKNOWN) return false;
    if (csd.kind == CSD_KIND_CRYPTIC && csd.space == CSD_SPACE_RGB) return false;

    int32_t sizeCount = 0;
    int32_t samples = 0;
    int32_t sizes[huereg::kMaxTableChannels] = {};
    if (csd.kind != CSD_KIND_CRYPTIC) {
        sizeCount = csd.kind == CSD_KIND_TWOSTAGE ? 6 : 3;
        huereg::copyTableSizes(csd, sizes);
        samples = countTableSamples(sizes, sizeCount);
        if (samples < 0 || !block.holdsRecord(samples)) return false;
    }
    const BodyTables tables = layOutTables(csd, sizes, sizeCount, shared);
    huereg::TextPlan &plan = text.plan;
    const int64_t fixedPart =
        csd.kind == CSD_KIND_TWOSTAGE ? kFixedPartTwoStage : kFixedPartOneStage;
    plan.formulaBytes = kCharactersPerSample * samples + fixedPart;

    huereg::planTexts(plan, "", text.kindName, " ");
    huereg::planTexts(plan, text.spaceName, "\n", "");
    if (sizeCount > 0) huereg::planIntegerLine(plan, tables.shownSizes, sizeCount);
    planSection(plan, csd.whitePoint, 3, kPointDecimals);
    planSection(plan, csd.blackPoint, 3, kPointDecimals);
    if (huereg::isCrypticPointsOnly(csd)) return true;
    planSection(plan, csd.matrixLMN, 9, kPointDecimals);
    if (csd.kind == CSD_KIND_CRYPTIC) {
        planSection(plan, csd.exponents, 3, kExponentDecimals);
        return true;
    }
    if (csd.kind == CSD_KIND_TWOSTAGE) planSection(plan, csd.matrixABC, 9, kPointDecimals);
    // One block per channel that has a table to write, in channel order.
    for (int32_t c = 0; c < sizeCount; ++c) {
        if (tables.shownSizes[c] > 0) planTable(plan, tables.samples[c], tables.shownSizes[c]);
    }
    return true;
}

// The header lines of a store file, before its body.
struct StoreHeader {
    const char *creator;
    const char *description;
};

// Plans the header lines (when given) and the body; false when the record has no text.
bool planRecordText(const huereg::BlockAccess &block, SharedTables shared,
                    const StoreHeader *header, RecordTextPlan &text) {
    if (header != nullptr) {
        huereg::planTexts(text.plan, huereg::kStoreSignature, huereg::kStoreVersion, "\n");
        huereg::planTexts(text.plan, huereg::kCreatorTag, header->creator, "\n");
        huereg::planTexts(text.plan, huereg::kDescriptionTag, header->description, "\n");
    }
    return planBody(block, shared, text);
}

// The record's text, planned and rendered in one block.
HGLOBAL renderRecordText(const huereg::BlockAccess &block, SharedTables shared,
                         const StoreHeader *header = nullptr) {
    RecordTextPlan text;
    if (!planRecordText(block, shared, header, text)) return nullptr;
    return huereg::renderPlan(text.plan);
}

}  // namespace

bool huereg::planStoreFile(const BlockAccess &record, const char *creator, const char *description,
                           RecordTextPlan &text) {
    if (creator == nullptr || description == nullptr) return false;
    if (record.data() == nullptr || !record.holdsRecord(0)) return false;
    const StoreHeader header{creator, description};
    return planRecordText(record, SharedTables::AsCopies, &header, text);
}

extern "C" HGLOBAL renderDescriptorText(HGLOBAL record) {
    return huereg::renderFromRecord(record, [](const huereg::BlockAccess &block) {
        return renderRecordText(block, SharedTables::AsReferences);
    });
}

extern "C" HGLOBAL renderStoreBody(HGLOBAL record) {
    return huereg::renderFromRecord(record, [](const huereg::BlockAccess &block) {
        return renderRecordText(block, SharedTables::AsCopies);
    });
}

extern "C" HGLOBAL renderStoreFile(HGLOBAL record, const char *creator, const char *description) {
    if (creator == nullptr || description == nullptr) return nullptr;
    const StoreHeader header{creator, description};
    return huereg::renderFromRecord(record, [&header](const huereg::BlockAccess &block) {
        return renderRecordText(block, SharedTables::AsCopies, &header);
    });
}
