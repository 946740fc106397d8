#include "colorimetry/gamma_fit.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kBand = 4e-05;
constexpr double kFirstTrial = 2.4;
constexpr double kLowest = 0.0;
constexpr double kHighest = 10.0;

}  // namespace

extern "C" {

double fitTableGammaTraced(const double *samples, int32_t n, double *trials, int32_t *evaluations) {
    if (evaluations != nullptr) *evaluations = 0;
    if (n < 1) return 1.0;
    const int32_t middle = n / 2;
    const double target = samples[middle];
    // The input of sample k is k / (n - 1); one sample has none.
    const double input = n > 1 ? static_cast<double>(middle) / static_cast<double>(n - 1)
                               : std::numeric_limits<double>::quiet_NaN();

    double low = kLowest, high = kHighest, gamma = kFirstTrial;
    for (int32_t evaluation = 1; evaluation <= kGammaFitEvaluations; ++evaluation) {
        if (trials != nullptr) trials[evaluation - 1] = gamma;
        if (evaluations != nullptr) *evaluations = evaluation;
        const double difference = target - std::pow(input, gamma);
        if (difference >= -kBand && difference <= kBand) return gamma;
        // For inputs in (0, 1) the power falls as the exponent grows. A difference that is
        // not a number moves the upper bound down.
        if (difference < 0.0) {
            low = gamma;
        } else {
            high = gamma;
        }
        gamma = low + (high - low) * 0.5;
    }
    return gamma;
}

double fitTableGamma(const double *samples, int32_t n) {
    return fitTableGammaTraced(samples, n, nullptr, nullptr);
}

}  // extern "C"
