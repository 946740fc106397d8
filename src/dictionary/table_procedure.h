// The procedure of one sampled table in the color space dictionary text: run on an input x
// in 0 ... 1 it interpolates linearly between the two samples around x.
#pragma once

#include <cstdint>

#include "text/text_plan.h"

extern "C" {

// Writes the procedure for the n samples at destination, then a zero byte, and gives the
// number of characters written (zero byte not counted). n = 0 (or less) writes the empty
// procedure, which passes its input unchanged. Checks no room: see tableProcedureLength.
int32_t renderTableProcedure(char *destination, const double *samples, int32_t n);

}  // extern "C"

namespace huereg {

// Adds the calls that write the procedure to a plan.
void planTableProcedure(TextPlan &plan, const double *samples, int32_t n);

// Characters renderTableProcedure writes for these samples (the same calls, counted), or -1
// when a sample that rounds to 10 or more, or below -1, has no text.
int64_t tableProcedureLength(const double *samples, int32_t n);

}  // namespace huereg
