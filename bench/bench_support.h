// What the benchmarks share: a scratch store and the records they time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "huereg.h"

namespace huereg_bench {

// The primaries and white every benchmark builds from (those of sRGB) and its gamma.
extern const CSDChromaticities kPrimaries;
inline constexpr double kGamma = 2.2;

// Points WINDIR at a folder of a scratch directory made for this program, registers the
// change message, and removes the folder at exit.
void useScratchStore();

// The scratch Windows directory (set by useScratchStore).
const std::string &scratchWindowsDirectory();

// A OneStage/RGB record from kPrimaries with the given total of samples, split over the three
// channels, each channel a power curve; the caller frees it with GlobalFree.
HGLOBAL makeOneStageRecord(int32_t samples);

// A Cryptic/RGBExp record from kPrimaries with exponents kGamma.
HGLOBAL makeCrypticRecord();

// The header texts every stored record carries.
inline constexpr char kCreator[] = "Calibrator";
inline constexpr char kDescription[] = "Monitor 1";

// Makes a record the scratch store's current descriptor (with kCreator and kDescription);
// false when the update fails.
bool storeInScratch(HGLOBAL record);

// Makes a Cryptic/RGBExp record (makeCrypticRecord) the scratch store's current descriptor;
// false when the update fails.
bool storeCrypticRecord();

// The text a record's body is written as, taken out of its block.
std::string renderBody(HGLOBAL record);

// The whole store file of a record, as CCSDUpdate writes it.
std::string storeFileText(HGLOBAL record, const char *creator, const char *description);

}  // namespace huereg_bench
