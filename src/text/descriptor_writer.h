// The body text of a descriptor: the part of the store file after its header lines.
#pragma once

#include "platform/win32api.h"

extern "C" {

// Renders the record as body text in a new, unlocked movable block that the caller frees.
// Gives null, with no block left behind and the record unlocked, when the record cannot be
// written: a null or unlockable handle, a block smaller than its samples need, a kind other
// than Cryptic, OneStage and TwoStage, a Cryptic space other than RGBExp, CIEXYZ and CIELAB,
// table sizes that break the rules, a value the number format cannot hold (not finite,
// 2^31 or more once rounded, or below zero by more than the rounding), or no memory.
HGLOBAL renderDescriptorText(HGLOBAL record);

}  // extern "C"
