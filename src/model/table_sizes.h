// The rules of a record's table sizes.
#pragma once

#include <cstdint>

extern "C" {

// Checks `channels` table sizes (3: the LMN stage of a OneStage record; 6: the LMN then the
// ABC stage of a TwoStage record) and gives the number of samples they imply, the sum of the
// positive sizes, or CSD_ERR_VALUE when a size breaks the rules: channel 1 never refers, a
// negative size -k refers to an earlier channel k with a table of its own (k <= 2 in the LMN
// stage, k <= 5 in the ABC stage), and references do not chain. A sum beyond the int32 range
// is refused too.
int32_t countTableSamples(const int32_t *sizes, int32_t channels);

}  // extern "C"
