/*
 * Turns a set request, or what a profile gave, into a record, in exponent form or with one sampled
 * table a channel. Both entry points choose the form and pass the chromaticities on as they are;
 * the sampled forms meet in buildFromTables. The library's result comes back unchanged, and
 * buildFailure makes a failing one a report and an exit status.
 */
#include "record_building.h"

#include <cmath>
#include <vector>

#include "chromaticity_checks.h"
#include "colorimetry/csd_builders.h"
#include "huereg.h"
#include "status.h"

namespace ccsd {

namespace {

// The exponent of a sampled curve where the request has none (--primaries alone).
constexpr double kDefaultSampledGamma = 2.4;

// Samples of channel c's transfer curve from 0 to 1.
std::vector<double> curveSamples(const SetRequest &request, int channel) {
    std::vector<double> samples(static_cast<size_t>(request.samples));
    for (long i = 0; i < request.samples; ++i) {
        // Dividing by samples - 1 puts the last sample exactly at 1: five samples give 0, 0.25,
        // 0.5, 0.75 and 1.
        const double v = static_cast<double>(i) / static_cast<double>(request.samples - 1);
        // Gammas given by the user win over the preset's curve, which serves all three channels
        // alike.
        if (request.preset != nullptr && !request.gammasGiven) {
            samples[static_cast<size_t>(i)] = request.preset->transfer->decode(v);
        } else {
            const double gamma = request.gammas ? (*request.gammas)[static_cast<size_t>(channel)]
                                                : kDefaultSampledGamma;
            samples[static_cast<size_t>(i)] = std::pow(v, gamma);
        }
    }
    return samples;
}

// The OneStage record of three tables, one a channel.
int32_t buildFromTables(const CSDChromaticities &chromaticities,
                        const std::vector<double> (&tables)[3], HGLOBAL *record) {
    int32_t sizes[3];
    std::vector<double> samples;
    // The tables go end to end in one array and only the sizes mark where each begins: sizes 2, 3
    // and 2 put channel 1 at index 2.
    for (int c = 0; c < 3; ++c) {
        sizes[c] = static_cast<int32_t>(tables[c].size());
        samples.insert(samples.end(), tables[c].begin(), tables[c].end());
    }
    return buildCSDUsingChromsTables(record, &chromaticities, sizes, samples.data());
}

}  // namespace

int32_t buildRequestedRecord(const SetRequest &request, HGLOBAL *record) {
    if (request.samples == 0)
        return buildCSDUsingChromsExps(record, &request.chromaticities,
                                       request.gammas ? request.gammas->data() : nullptr);
    const std::vector<double> tables[3] = {curveSamples(request, 0), curveSamples(request, 1),
                                           curveSamples(request, 2)};
    return buildFromTables(request.chromaticities, tables, record);
}

#ifdef HUEREG_HAVE_LCMS
int32_t buildProfileRecord(const IccRgb &icc, HGLOBAL *record) {
    if (icc.hasExponents)
        return buildCSDUsingChromsExps(record, &icc.chromaticities, icc.exponents);
    return buildFromTables(icc.chromaticities, icc.tables, record);
}
#endif

int buildFailure(int32_t result, const std::string &origin) {
    // Memory running out says nothing about the values, so this report leaves `origin` out.
    if (result == CSD_ERR_ALLOC)
        return libraryFailure("out of memory while building the descriptor", result);
    return libraryFailure(origin + ": " + kOnOneLine, result);
}

}  // namespace ccsd
