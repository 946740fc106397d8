// The gamma fit of a sampled table: its bisection's trials, and where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colorimetry/gamma_fit.h"
#include "support/colorimetry_expected.h"
#include "support/colorimetry_support.h"

namespace {

using huereg_test::bitsOf;
using huereg_test::kNaN;
using huereg_test::kSixDecimals;
using huereg_test::kUntouched;
using huereg_test::powerTable;

struct Fit {
    double gamma;
    std::vector<double> trials;
};

// Runs the fit twice, traced and plain, and requires the same bits from both, so each case built
// on this also checks that tracing does not alter the result. The count starts at -1, so a trace
// that never sets it fails the first check below.
Fit traceFit(const std::vector<double> &table) {
    std::vector<double> trials(kGammaFitEvaluations, kUntouched);
    int32_t evaluations = -1;
    const double gamma = fitTableGammaTraced(table.data(), static_cast<int32_t>(table.size()),
                                             trials.data(), &evaluations);
    EXPECT_GE(evaluations, 1);
    EXPECT_LE(evaluations, kGammaFitEvaluations);
    // A negative count would become a huge size in the cast; clamped to 0, it leaves an empty list
    // and a failed check.
    trials.resize(static_cast<std::size_t>(std::max(evaluations, 0)));
    EXPECT_EQ(bitsOf(fitTableGamma(table.data(), static_cast<int32_t>(table.size()))), bitsOf(gamma))
        << "the traced fit is the fit";
    return {gamma, trials};
}

TEST(FitTableGamma, BisectsFromTwoPointFourOnTheMiddleSample) {
    struct Case {
        double power;
        std::vector<double> trials;  // to six decimals; the last one is exact
        double gamma;
    };
    // For power 2.2 the first trial, 2.4, is too high and 1.2 too low, so the next is their
    // midpoint 1.8, then 2.1, then 2.25, which is too high again.
    const Case cases[] = {
        {2.2,
         {2.4, 1.2, 1.8, 2.1, 2.25, 2.175, 2.2125, 2.19375, 2.203125, 2.198438, 2.200781, 2.199609,
          2.2001953125},
         2.2001953125},
        {1.8, {2.4, 1.2, 1.2 + 0.6}, 1.7999999999999998},
        {2.4, {2.4}, 2.4},
    };
    for (const Case &c : cases) {
        const Fit fit = traceFit(powerTable(256, c.power));
        EXPECT_EQ(bitsOf(fit.gamma), bitsOf(c.gamma)) << c.power << ": " << fit.gamma;
        ASSERT_EQ(fit.trials.size(), c.trials.size()) << c.power;
        // The last trial is left out because it is compared bit for bit below, not to six
        // decimals.
        for (std::size_t i = 0; i + 1 < c.trials.size(); ++i) {
            EXPECT_NEAR(fit.trials[i], c.trials[i], kSixDecimals + 1e-12) << c.power << " trial " << i;
        }
        EXPECT_EQ(bitsOf(fit.trials.back()), bitsOf(c.gamma));
    }
    EXPECT_EQ(1.7999999999999998, 1.2 + 0.6);
}

TEST(FitTableGamma, ReadsOnlyTheMiddleSample) {
    // NaN compares false with everything, so a fit that used another sample could not settle on
    // 2.4 at its first trial.
    std::vector<double> table(17, kNaN);
    table[8] = std::pow(0.5, 2.4);  // sample 8 of 17 sits at input 0.5
    const Fit fit = traceFit(table);
    EXPECT_EQ(fit.gamma, 2.4);
    EXPECT_EQ(fit.trials.size(), 1u);
}

TEST(FitTableGamma, EndsAfterTheLastEvaluationWhenTheBandIsNeverReached) {
    struct Case {
        const char *what;
        std::vector<double> table;
        double gamma;
        std::size_t evaluations;
    };
    // Trial 1 is 2.4 and trial 128 is 2.4 * 2^-127; the result is halved once more, so it is a
    // value that was never tried.
    const double tiny = std::ldexp(2.4, -128);
    // The pairs at 3.9e-5 and 4.1e-5 enclose the band's edge on both sides. Beyond it no exponent
    // helps, as 1 to any power stays 1: a sample too low drives gamma up to 10, one too high down
    // towards 0.
    const Case cases[] = {
        // One sample has no input (0 / 0): every trial halves the exponent.
        {"one sample", {0.5}, tiny, 128},
        // Two samples: the middle one is the last, at input 1, where every power is 1.
        {"two samples, last at 1", {0.0, 1.0}, 2.4, 1},
        {"two samples, just inside below", {0.0, 1.0 - 3.9e-5}, 2.4, 1},
        {"two samples, just inside above", {0.0, 1.0 + 3.9e-5}, 2.4, 1},
        {"two samples, below the band", {0.0, 1.0 - 4.1e-5}, 10.0, 128},
        {"two samples, above the band", {0.0, 1.0 + 4.1e-5}, tiny, 128},
    };
    for (const Case &c : cases) {
        const Fit fit = traceFit(c.table);
        EXPECT_EQ(bitsOf(fit.gamma), bitsOf(c.gamma)) << c.what << ": " << fit.gamma;
        EXPECT_EQ(fit.trials.size(), c.evaluations) << c.what;
    }
    const Fit single = traceFit({0.5});
    for (std::size_t i = 1; i < single.trials.size(); ++i) {
        // Halving a double of this size is exact, so equality needs no tolerance.
        EXPECT_EQ(single.trials[i], single.trials[i - 1] * 0.5) << "trial " << i;
    }
    EXPECT_NEAR(tiny, 7.052966e-39, 1e-45);
}

TEST(FitTableGamma, GivesOneForNoTable) {
    // The pointer is null, so the size alone must settle the answer before any sample is read.
    EXPECT_EQ(fitTableGamma(nullptr, 0), 1.0);
    EXPECT_EQ(fitTableGamma(nullptr, -3), 1.0);
}

}  // namespace
