/*
 * Turns one descriptor, the current one or the one that --from names, into body text or a
 * PostScript dictionary on standard output, or into an ICC profile file. runExport settles the
 * options before it loads anything, so a usage error reads neither the store nor standard input.
 * The loaded Descriptor keeps its record until runExport returns, and the renderers work from that
 * record. The ICC branch exists only in builds with HUEREG_HAVE_LCMS; other builds turn --icc down
 * before the load.
 */
#include "export_command.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "dictionary/cie_dictionary.h"
#include "huereg.h"
#include "icc_version_option.h"
#ifdef HUEREG_HAVE_LCMS
#include "icc_profile.h"
#endif
#include "loaded_descriptor.h"
#include "output_file.h"
#include "status.h"
#include "text/descriptor_writer.h"

namespace ccsd {

namespace {

// Writes the text of a block to standard output and frees the block.
void printBlock(HGLOBAL block) {
    const char *text = static_cast<const char *>(GlobalLock(block));
    // The block may be larger than its text, so writing stops at the first zero, or at the block's
    // end when there is none.
    if (text != nullptr) std::fwrite(text, 1, strnlen(text, GlobalSize(block)), stdout);
    GlobalUnlock(block);
    // Frees even a block that could not be locked, so the caller must not use the handle
    // afterwards.
    GlobalFree(block);
}

// The profile version that --icc-version asks for (version 4 when it is not given), or the
// exit status of its refusal.
std::optional<int> readIccVersion(const ParsedOptions &options, int *version) {
    // A version without --icc, as in --text --icc-version 2, is refused rather than silently
    // ignored.
    if (optionValue(options, "icc-version") != nullptr && !hasOption(options, "icc"))
        return usageError("--icc-version goes with --icc", "export");
    return readIccVersionOption(options, "export", 4, version);
}

#ifdef HUEREG_HAVE_LCMS
// Writes the ICC profile of the RGB descriptor to `profilePath`.
int exportIcc(const Descriptor &descriptor, const char *file, const char *profilePath,
              IccVersion version) {
    RgbDescriptor rgb;
    if (const auto failed = loadRgbDescriptor(descriptor, file, &rgb)) return *failed;
    std::string profile, error;
    // The whole profile is made in memory first, so a descriptor that gives no profile fails
    // before the output file is touched.
    if (!renderIccProfile(rgb, descriptor.description, version, &profile))
        return libraryFailure("cannot make an ICC profile of " + descriptorSource(file),
                              CSD_ERR_FAIL);
    if (!writeOutputFile(profilePath, profile, &error)) return libraryFailure(error, CSD_ERR_IO);
    return kExitOk;
}
#endif

}  // namespace

std::string exportHelp() {
    return "Usage: ccsd export (--text | --dictionary | --icc FILE [--icc-version 2|4])\n"
           "                   [--from FILE]\n"
           "  --text          the descriptor's body text, as the store writes it\n"
           "  --dictionary    the PostScript CIE-based color space dictionary\n"
           "  --icc FILE      write an ICC matrix/TRC display profile of an RGB descriptor\n"
           "                  (colorants adapted to D50 by Bradford, recorded in the profile;\n"
           "                  builds with Little CMS only); - writes it to standard output\n"
           "  --icc-version V the profile's version: 4 (the default) or 2, for readers that\n"
           "                  take version 2 only\n"
           "  --from FILE     a store file or body text instead of the current descriptor\n"
           "                  (- is standard input)\n";
}

int runExport(const ParsedOptions &options) {
    const bool text = hasOption(options, "text");
    const bool dictionary = hasOption(options, "dictionary");
    const char *profilePath = optionValue(options, "icc");
    // Each form given counts 1: none makes 0, --text with --dictionary makes 2, and both are
    // refused.
    if (int(text) + int(dictionary) + int(profilePath != nullptr) != 1)
        return usageError("give one of --text and --dictionary (or --icc FILE)", "export");
    int version = 4;
    if (const auto refused = readIccVersion(options, &version)) return *refused;
#ifndef HUEREG_HAVE_LCMS
    if (profilePath != nullptr) return iccUnsupported();
#endif

    const char *file = optionValue(options, "from");
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
#ifdef HUEREG_HAVE_LCMS
    // Returns here for a profile, so below exactly one of text and dictionary is set and testing
    // text alone tells them apart.
    if (profilePath != nullptr)
        return exportIcc(descriptor, file, profilePath,
                         version == 2 ? IccVersion::V2 : IccVersion::V4);
#endif

    // The rendering is a block of its own, apart from descriptor.record; printBlock frees the one
    // and the Descriptor's destructor the other.
    HGLOBAL rendered =
        text ? renderDescriptorText(descriptor.record) : renderCIEDictionary(descriptor.record);
    if (rendered == nullptr)
        return libraryFailure(
            descriptorSource(file) + (text ? " cannot be written as body text"
                                           : " cannot be written as a color space dictionary"),
            CSD_ERR_FAIL);
    printBlock(rendered);
    return kExitOk;
}

}  // namespace ccsd
