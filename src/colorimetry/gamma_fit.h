// The gamma of a sampled transfer table: the exponent g with which the input of the table's
// middle sample, raised to g, comes within 4e-05 of that sample.
#pragma once

#include <cstdint>

extern "C" {

// The most evaluations of pow that one fit makes.
inline constexpr int32_t kGammaFitEvaluations = 128;

// Bisection on [0, 10] that tries 2.4 first; a fit that does not reach the band gives the
// midpoint after its last evaluation. Only sample n / 2 is read. A table of one sample has no
// input for it (0 / 0), so every trial halves the exponent. n < 1 (no table) gives 1.0.
double fitTableGamma(const double *samples, int32_t n);

// fitTableGamma that also reports its trials: when `trials` is not null it receives every
// exponent evaluated (room for kGammaFitEvaluations), and `evaluations`, when not null, their
// number.
double fitTableGammaTraced(const double *samples, int32_t n, double *trials, int32_t *evaluations);

}  // extern "C"
