// The body text of a descriptor: the part of the store file after its header lines.
#pragma once

#include "model/csd_names.h"
#include "model/global_block.h"
#include "platform/win32api.h"
#include "text/text_plan.h"

extern "C" {

// Renders the record as body text in a new, unlocked movable block that the caller frees.
// A channel that uses another channel's table is written with its negative size and no
// table block. Gives null, with no block left behind and the record unlocked, when the
// record cannot be written: a null or unlockable handle, a block smaller than its samples
// need, a kind other than Cryptic, OneStage and TwoStage, a Cryptic space other than RGBExp,
// CIEXYZ and CIELAB, table sizes that break the rules, a value the number format cannot
// write in digits (not finite, 2^31 or more once rounded, or so far below zero that its
// rounded decimals are not all zero), or no memory.
HGLOBAL renderDescriptorText(HGLOBAL record);

// The body as the store keeps it, which every reader takes back with the same transfers:
// the same text as renderDescriptorText, except that a channel that uses another channel's
// table is written with that table's size and its own copy of the table, since readers take
// no signs. Gives null in the same cases as renderDescriptorText.
HGLOBAL renderStoreBody(HGLOBAL record);

// The whole store file: its three header lines (the signature and version, the creator, the
// description) and then renderStoreBody's text, in one block, so that it is written in one
// call. Null in the same cases, and for a null text; the texts are taken as they are.
HGLOBAL renderStoreFile(HGLOBAL record, const char *creator, const char *description);

}  // extern "C"

namespace huereg {

// A record's text, planned: the plan and the names it looked up, which its first pieces point
// to. The record's samples and the header texts stay referenced: the record's view and the
// texts must stay as they are until the text is written.
struct RecordTextPlan {
    TextPlan plan;
    char kindName[kCsdNameBufferSize];
    char spaceName[kCsdNameBufferSize];
};

// Plans renderStoreFile's text from a record the caller already holds in view, so that the
// caller counts it (measurePlan) and writes it into bytes of its own (fillPlan). False, with
// nothing to write, in renderStoreFile's null cases but the values: a view of no block or one
// smaller than a record's fixed part, a kind, space or table sizes that cannot be written, a
// block short of its samples, and a null header text. A value without a text is told by
// measurePlan (-1) or, for the few it cannot tell, by fillPlan (false).
bool planStoreFile(const BlockAccess &record, const char *creator, const char *description,
                   RecordTextPlan &text);

}  // namespace huereg
