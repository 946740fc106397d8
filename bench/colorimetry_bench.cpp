// The gamma fit beside the pow calls it needs, the builder and extraction beside the same
// work in a malloc'd record, and a descriptor made and written beside an ICC profile made and saved.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "colorimetry/chroma_matrix.h"
#include "colorimetry/csd_builders.h"
#include "colorimetry/csd_extraction.h"
#include "colorimetry/gamma_fit.h"
#include "colorimetry/primary_pairs.h"
#include "colorimetry/record_block.h"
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

// The same work in a record of the same size from malloc: the matrix by the library's
// formulas straight into the record, its white, the fields the builder sets; then the kind
// checked, the fields read back and the chromaticities and gammas computed as the extraction
// does, every check included. What the two rows differ by is the movable block: its handle,
// its locks and its size.
void extractBaseline(benchmark::State &state) {
    const double exponents[3] = {kGamma, kGamma, kGamma};
    CSDChromaticities input = kPrimaries;
    CSDChromaticities out;
    double black[3], gammas[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(input);
        auto *record = static_cast<CSDRecord *>(std::malloc(sizeof(CSDRecord)));
        if (record == nullptr || mkMatrixUsingChroms(&input, record->matrixLMN) != CSD_OK ||
            !huereg::takeWhiteFromMatrix(record->matrixLMN, record->whitePoint)) {
            state.SkipWithError("no record");
            std::free(record);
            break;
        }
        record->kind = CSD_KIND_CRYPTIC;
        record->space = CSD_SPACE_RGBEXP;
        for (double &v : record->blackPoint) v = 0.0;
        std::memcpy(record->exponents, exponents, sizeof record->exponents);
        benchmark::DoNotOptimize(record);  // the record is in memory before it is read

        const bool accepted = record->kind == CSD_KIND_ONESTAGE ||
                              (record->kind == CSD_KIND_CRYPTIC && record->space == CSD_SPACE_RGBEXP);
        std::memcpy(black, record->blackPoint, sizeof black);
        std::memcpy(gammas, record->exponents, sizeof gammas);
        double pairs[6];
        const double *white = record->whitePoint;
        const double whiteSum = (white[1] + white[2]) + white[0];
        if (!accepted || huereg::writePrimaryPairs(record->matrixLMN, pairs) != 3 ||
            !(whiteSum < 0.0 || whiteSum > 0.0)) {
            state.SkipWithError("no chromaticities");
            std::free(record);
            break;
        }
        std::memcpy(&out.xr, pairs, sizeof pairs);
        out.xw = white[0] / whiteSum;
        out.yw = white[1] / whiteSum;
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(black);
        benchmark::DoNotOptimize(gammas);
        std::free(record);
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
