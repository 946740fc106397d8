// The gamma fit beside the pow calls it needs, the builder and extraction beside plain
// formulas, and a descriptor made and written beside an ICC profile made and saved.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "colorimetry/gamma_fit.h"
#include "model/csd_record.h"
#include "text/descriptor_writer.h"

namespace {

using huereg_bench::kGamma;
using huereg_bench::kPrimaries;

constexpr int32_t kGammaTableSamples = 256;

std::vector<double> gammaTable() {
    std::vector<double> table(kGammaTableSamples);
    for (int32_t k = 0; k < kGammaTableSamples; ++k)
        table[k] = std::pow(static_cast<double>(k) / (kGammaTableSamples - 1), kGamma);
    return table;
}

void gammaOurs(benchmark::State &state) {
    const std::vector<double> table = gammaTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.data());
        benchmark::DoNotOptimize(fitTableGamma(table.data(), kGammaTableSamples));
    }
}

// The same exponents raised to, one pow each, as many as the fit evaluates.
void gammaBaseline(benchmark::State &state) {
    const std::vector<double> table = gammaTable();
    double trials[kGammaFitEvaluations];
    int32_t evaluations = 0;
    fitTableGammaTraced(table.data(), kGammaTableSamples, trials, &evaluations);
    state.counters["pow"] = evaluations;
    double input = static_cast<double>(kGammaTableSamples / 2) / (kGammaTableSamples - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        double sum = 0.0;
        for (int32_t i = 0; i < evaluations; ++i) {
            benchmark::DoNotOptimize(trials[i]);
            sum += std::pow(input, trials[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void extractOurs(benchmark::State &state) {
    const double exponents[3] = {kGamma, kGamma, kGamma};
    CSDChromaticities chromaticities;
    double black[3], gammas[3];
    for (auto _ : state) {
        HGLOBAL record = mkCSDUsingChromsExps(&kPrimaries, 0, exponents);
        getRGBChromasGammas(record, &chromaticities, black, gammas);
        benchmark::DoNotOptimize(chromaticities);
        benchmark::DoNotOptimize(gammas);
        GlobalFree(record);
    }
}

// The matrix, the primaries' and white's chromaticities back from it, and one block of the
// record's size.
void extractBaseline(benchmark::State &state) {
    CSDChromaticities input = kPrimaries;
    CSDChromaticities out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        void *block = std::malloc(kRecordFixedBytes);
        benchmark::DoNotOptimize(block);
        double m[9];
        huereg_bench::plainMatrix(input, m);
        double *pairs = &out.xr;
        double white[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i) {
            const double sum = m[3 * i] + m[3 * i + 1] + m[3 * i + 2];
            pairs[2 * i] = m[3 * i] / sum;
            pairs[2 * i + 1] = m[3 * i + 1] / sum;
            for (int j = 0; j < 3; ++j) white[j] += m[3 * i + j];
        }
        const double whiteSum = white[0] + white[1] + white[2];
        out.xw = white[0] / whiteSum;
        out.yw = white[1] / whiteSum;
        benchmark::DoNotOptimize(out);
        std::free(block);
    }
}

void profileOurs(benchmark::State &state) {
    const double exponents[3] = {kGamma, kGamma, kGamma};
    for (auto _ : state) {
        HGLOBAL record = mkCSDUsingChromsExps(&kPrimaries, 0, exponents);
        HGLOBAL text = renderDescriptorText(record);
        benchmark::DoNotOptimize(text);
        GlobalFree(text);
        GlobalFree(record);
    }
}

void profileBaseline(benchmark::State &state) {
    const cmsCIExyY white = {kPrimaries.xw, kPrimaries.yw, 1.0};
    const cmsCIExyYTRIPLE primaries = {{kPrimaries.xr, kPrimaries.yr, 1.0},
                                       {kPrimaries.xg, kPrimaries.yg, 1.0},
                                       {kPrimaries.xb, kPrimaries.yb, 1.0}};
    std::vector<unsigned char> saved(8192);
    for (auto _ : state) {
        cmsToneCurve *curve = cmsBuildGamma(nullptr, kGamma);
        cmsToneCurve *curves[3] = {curve, curve, curve};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsUInt32Number bytes = 0;
        cmsSaveProfileToMem(profile, nullptr, &bytes);
        if (bytes > saved.size()) saved.resize(bytes);
        if (!cmsSaveProfileToMem(profile, saved.data(), &bytes)) state.SkipWithError("not saved");
        benchmark::DoNotOptimize(saved.data());
        cmsCloseProfile(profile);
        cmsFreeToneCurve(curve);
    }
}

BENCHMARK(gammaOurs)->Name("gamma/ours");
BENCHMARK(gammaBaseline)->Name("gamma/baseline");
BENCHMARK(extractOurs)->Name("extract/ours");
BENCHMARK(extractBaseline)->Name("extract/baseline");
BENCHMARK(profileOurs)->Name("profile/ours");
BENCHMARK(profileBaseline)->Name("profile/baseline");

}  // namespace
