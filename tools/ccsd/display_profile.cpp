#include "display_profile.h"

#include <cstdio>
#include <optional>

#include "huereg.h"
#include "loaded_descriptor.h"
#include "status.h"

namespace ccsd {

namespace {

// The current descriptor's profile in *profile, left empty when there is no current
// descriptor. The exit status of a failure, which is reported.
std::optional<int> currentProfile(IccVersion version, std::string *profile) {
    Descriptor descriptor;
    bool missing = false;
    if (const auto failed = loadCurrentDescriptorIfAny(&descriptor, &missing)) return failed;
    if (missing) return std::nullopt;
    RgbDescriptor rgb;
    if (const auto failed = loadRgbDescriptor(descriptor, nullptr, &rgb)) return failed;
    if (!renderIccProfile(rgb, descriptor.description, version, profile))
        return libraryFailure("cannot make an ICC profile of " + descriptorSource(nullptr),
                              CSD_ERR_FAIL);
    return std::nullopt;
}

}  // namespace

int publishCurrentProfile(X11Display &display, IccVersion version) {
    std::string profile, error;
    const std::optional<int> failed = currentProfile(version, &profile);
    if (!failed && !profile.empty())
        return display.publish(profile, &error) ? kExitOk : x11Failure(error);
    // A profile of an earlier descriptor would tell readers what is no longer so.
    if (!display.remove(&error)) return x11Failure(error);
    if (failed) {
        std::fprintf(stderr, "ccsd: the display profile of %s is removed\n",
                     display.shownName().c_str());
        return *failed;
    }
    std::fprintf(stderr, "ccsd: no current descriptor: the display profile of %s is removed\n",
                 display.shownName().c_str());
    return kExitOk;
}

bool readDisplayProfile(const char *name, IccRgb *icc, std::string *source, std::string *error) {
    const auto display = X11Display::open(name, kExitLibraryFailure, error);
    if (display == nullptr) return false;
    *source = "the display profile of " + display->shownName();
    std::string bytes;
    return display->readProfile(kLargestIccProfile, &bytes, error) &&
           readIccProfileBytes(bytes, *source, icc, error);
}

}  // namespace ccsd
