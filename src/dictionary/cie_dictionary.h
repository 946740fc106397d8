// A descriptor as the program text of a CIE-based color space dictionary: run by a
// PostScript interpreter, the text leaves one dictionary on the operand stack with the
// entries WhitePoint, BlackPoint, MatrixLMN and DecodeLMN (and MatrixABC and DecodeABC for
// the two-stage forms) whose decode procedures reproduce the record's transfer.
#pragma once

#include "platform/win32api.h"

extern "C" {

// Renders the record in a new, unlocked movable block that the caller frees. The block has
// the size fixed for the record's form (320, 196 or 540 bytes for Cryptic RGBExp, CIEXYZ and
// CIELAB; 7n + 735 and 7n + 1344 for OneStage and TwoStage with n samples), or the size of
// the text when a longer value makes the text larger. Gives null, with no block left behind
// and the record unlocked and unchanged, for a null or unlockable handle, a block smaller
// than its samples need, a kind other than Cryptic, OneStage and TwoStage, a Cryptic space
// other than RGBExp, CIEXYZ and CIELAB, table sizes that break the rules, a value the number
// format cannot hold (not finite, 2^31 or more once rounded, or below zero by more than the
// rounding), or no memory.
HGLOBAL renderCIEDictionary(HGLOBAL record);

}  // extern "C"
