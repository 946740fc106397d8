#include "bench_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "colorimetry/csd_builders.h"
#include "runtime/library_entry.h"
#include "store/store_update.h"
#include "text/descriptor_writer.h"
#include "text/store_header.h"

namespace huereg_bench {

const CSDChromaticities kPrimaries = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

namespace {

std::string scratchRoot;
std::string windowsDirectory;

void removeScratch() {
    if (!scratchRoot.empty()) std::filesystem::remove_all(scratchRoot);
}

}  // namespace

void useScratchStore() {
    if (!scratchRoot.empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "huereg-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("huereg-bench: mkdtemp");
        std::exit(1);
    }
    scratchRoot = pattern;
    windowsDirectory = scratchRoot + "/windows";
    std::filesystem::create_directory(windowsDirectory);
    setenv("WINDIR", windowsDirectory.c_str(), 1);
    std::atexit(removeScratch);
    libraryEntry(nullptr, kProcessAttach, nullptr);
}

const std::string &scratchWindowsDirectory() { return windowsDirectory; }

HGLOBAL makeOneStageRecord(int32_t samples) {
    const int32_t base = samples / 3;
    int32_t sizes[3] = {base + (samples % 3 > 0), base + (samples % 3 > 1), base};
    std::vector<double> data;
    data.reserve(static_cast<size_t>(samples));
    for (int32_t size : sizes) {
        for (int32_t k = 0; k < size; ++k) {
            const double input = size > 1 ? static_cast<double>(k) / (size - 1) : 0.0;
            data.push_back(std::pow(input, kGamma));
        }
    }
    static const double noSamples = 0.0;  // the builder wants a place even for none
    return mkCSDUsingChromsTables(&kPrimaries, 0, sizes, data.empty() ? &noSamples : data.data());
}

HGLOBAL makeCrypticRecord() {
    const double exponents[3] = {kGamma, kGamma, kGamma};
    return mkCSDUsingChromsExps(&kPrimaries, 0, exponents);
}

bool storeInScratch(HGLOBAL record) {
    useScratchStore();
    return CCSDUpdate(record, kCreator, kDescription) == CSD_OK;
}

std::string renderBody(HGLOBAL record) {
    HGLOBAL text = renderDescriptorText(record);
    if (text == nullptr) return {};
    std::string body(static_cast<const char *>(GlobalLock(text)));
    GlobalUnlock(text);
    GlobalFree(text);
    return body;
}

std::string storeFileText(HGLOBAL record, const char *creator, const char *description) {
    return std::string(kStoreSignature) + kStoreVersion + "\n" + kCreatorTag + creator + "\n" +
           kDescriptionTag + description + "\n" + renderBody(record);
}

void plainMatrix(const CSDChromaticities &c, double *m) {
    const double xs[3] = {c.xr, c.xg, c.xb};
    const double ys[3] = {c.yr, c.yg, c.yb};
    // XYZ of each primary at Y = 1, then scaled so that the three add up to the white.
    double p[3][3];
    for (int i = 0; i < 3; ++i) {
        p[i][0] = xs[i] / ys[i];
        p[i][1] = 1.0;
        p[i][2] = (1.0 - xs[i] - ys[i]) / ys[i];
    }
    const double w[3] = {c.xw / c.yw, 1.0, (1.0 - c.xw - c.yw) / c.yw};
    // Cramer's rule for P * s = w, P's columns the primaries.
    auto det = [](const double a[3], const double b[3], const double d[3]) {
        return a[0] * (b[1] * d[2] - b[2] * d[1]) - b[0] * (a[1] * d[2] - a[2] * d[1]) +
               d[0] * (a[1] * b[2] - a[2] * b[1]);
    };
    const double whole = det(p[0], p[1], p[2]);
    const double s[3] = {det(w, p[1], p[2]) / whole, det(p[0], w, p[2]) / whole,
                         det(p[0], p[1], w) / whole};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[3 * i + j] = p[i][j] * s[i];
    }
}

}  // namespace huereg_bench
