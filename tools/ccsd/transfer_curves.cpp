/*
 * Reads an RGB record into plain values and evaluates its transfer curves. readRgbDescriptor lets
 * the library judge the record first, then copies the fixed part and fills each curve with either
 * an exponent or its samples. TransferCurve::valueAt picks the form by whether samples is empty,
 * so a table must never be left empty.
 */
#include "transfer_curves.h"

#include <cmath>
#include <cstring>

#include "model/csd_record.h"
#include "model/one_stage_tables.h"

using huereg::kRecordFixedBytes;

namespace ccsd {

double TransferCurve::valueAt(double v) const {
    if (samples.empty()) return std::pow(v, exponent);
    if (samples.size() == 1) return samples[0];
    // Linear between the samples, as the tables are read.
    const double at = std::fmin(std::fmax(v, 0.0), 1.0) * static_cast<double>(samples.size() - 1);
    // With five samples, v = 0.3 gives at = 1.2: below is 1, part is 0.2, and the result lies a
    // fifth of the way from sample 1 to sample 2.
    const size_t below = static_cast<size_t>(at);
    // At v = 1 the index is already the last one, and reading below + 1 would run past the end.
    if (below + 1 >= samples.size()) return samples.back();
    const double part = at - static_cast<double>(below);
    return samples[below] + part * (samples[below + 1] - samples[below]);
}

namespace {

// Channel c's table: its own, or for a size -k the table of channel k; a size 0 is no table,
// the identity.
std::vector<double> channelTable(const int32_t sizes[3], const std::vector<double> &samples,
                                 int channel) {
    int own = channel;
    // Tables lie end to end, and shared ones take no room. With sizes 4, 2, -1, channel 1 starts
    // at offset 4, and channel 2 maps to channel 0 and its samples 0 to 3.
    if (sizes[channel] < 0) own = -sizes[channel] - 1;
    size_t offset = 0;
    for (int c = 0; c < own; ++c)
        if (sizes[c] > 0) offset += static_cast<size_t>(sizes[c]);
    if (sizes[own] <= 0) return {0.0, 1.0};
    return std::vector<double>(
        samples.begin() + static_cast<std::ptrdiff_t>(offset),
        samples.begin() + static_cast<std::ptrdiff_t>(offset + static_cast<size_t>(sizes[own])));
}

}  // namespace

std::optional<RgbDescriptor> readRgbDescriptor(HGLOBAL record, int32_t *code) {
    RgbDescriptor rgb;
    double black[3], gammas[3];
    *code = getRGBChromasGammas(record, &rgb.chromaticities, black, gammas);
    if (*code < 0) return std::nullopt;

    const auto *csd = static_cast<const CSDRecord *>(GlobalLock(record));
    if (csd == nullptr) {
        *code = CSD_ERR_HANDLE;
        return std::nullopt;
    }
    // The fixed part is copied out so that the lock can be released at once, before the later
    // calls on the same handle.
    CSDRecord fixed;
    std::memcpy(&fixed, csd, kRecordFixedBytes);
    GlobalUnlock(record);
    std::memcpy(rgb.whitePoint, fixed.whitePoint, sizeof rgb.whitePoint);
    std::memcpy(rgb.matrix, fixed.matrixLMN, sizeof rgb.matrix);

    if (fixed.kind != CSD_KIND_ONESTAGE) {
        for (int c = 0; c < 3; ++c) rgb.curves[c].exponent = fixed.exponents[c];
        *code = CSD_OK;
        return rgb;
    }
    const SIZE_T capacity = (GlobalSize(record) - kRecordFixedBytes) / sizeof(double);
    // At least one element is kept so that data() is a usable pointer even at capacity 0; the call
    // is still told the true capacity.
    std::vector<double> samples(capacity > 0 ? capacity : 1);
    int32_t sizes[3];
    *code = getOneStageTables(record, sizes, samples.data(), static_cast<int32_t>(capacity));
    if (*code != CSD_OK) return std::nullopt;
    for (int c = 0; c < 3; ++c) rgb.curves[c].samples = channelTable(sizes, samples, c);
    return rgb;
}

}  // namespace ccsd
