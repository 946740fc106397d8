/*
 * Sets up what the benchmarks share: a throwaway store in a temporary folder, the records put
 * there, and their rendered texts. The first call to useScratchStore makes the folder and keeps
 * its paths in two strings of this file, and later calls return at once. The record makers hand
 * back a block the caller frees, while the text helpers free the rendered block and return a
 * string.
 */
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
    unsetenv("HUEREG_STORE_DIR");  // which would come before WINDIR
    // The path string was constructed before this registration, so the handler runs before its
    // destructor and can still read it.
    std::atexit(removeScratch);
    libraryEntry(nullptr, kProcessAttach, nullptr);
}

const std::string &scratchWindowsDirectory() { return windowsDirectory; }

HGLOBAL makeOneStageRecord(int32_t samples) {
    const int32_t base = samples / 3;
    // The first channels take the remainder: 8 samples give a base of 2 and sizes 3, 3 and 2,
    // which add up to 8 again.
    int32_t sizes[3] = {base + (samples % 3 > 0), base + (samples % 3 > 1), base};
    std::vector<double> data;
    data.reserve(static_cast<size_t>(samples));
    for (int32_t size : sizes) {
        for (int32_t k = 0; k < size; ++k) {
            // Inputs run from 0 to 1 inclusive, so 3 samples give 0, 0.5 and 1; a lone sample
            // would divide by zero and gets 0.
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

bool storeCrypticRecord() {
    HGLOBAL record = makeCrypticRecord();
    const bool stored = storeInScratch(record);
    GlobalFree(record);
    return stored;
}

namespace {

// A rendered text taken out of its block, which is freed; empty for none.
std::string takeText(HGLOBAL text) {
    if (text == nullptr) return {};
    // Copied before the unlock, since the pointer holds only while the block is locked; the copy
    // ends at the first zero byte.
    std::string taken(static_cast<const char *>(GlobalLock(text)));
    GlobalUnlock(text);
    GlobalFree(text);
    return taken;
}

}  // namespace

std::string renderBody(HGLOBAL record) { return takeText(renderDescriptorText(record)); }

std::string storeFileText(HGLOBAL record, const char *creator, const char *description) {
    return takeText(renderStoreFile(record, creator, description));
}

}  // namespace huereg_bench
