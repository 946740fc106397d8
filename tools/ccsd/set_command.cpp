/*
 * Runs `ccsd set`: the options pass one shared check, then the single source they name is turned
 * into a record, and storeRecord makes it the current descriptor and supplies the exit status. A
 * profile read from a file and one read from an X server differ only in how they are fetched; both
 * go on to storeProfile. A store file's record is taken over as it was loaded, while a preset or
 * primaries first become a SetRequest. The pair of texts handed to storeRecord beside `given`
 * holds the source's own creator and description, for when the user names none. A build without
 * the needed libraries keeps the same functions, which then answer that the source is unsupported.
 */
#include "set_command.h"

#include "descriptor_source.h"
#include "huereg.h"
#include "loaded_descriptor.h"
#include "record_building.h"
#include "record_storing.h"
#include "set_request.h"
#include "shown_names.h"
#include "status.h"
#ifdef HUEREG_HAVE_LCMS
#include "chromaticity_checks.h"
#include "icc_profile.h"
#endif
#if defined(HUEREG_HAVE_X11) && defined(HUEREG_HAVE_LCMS)
#include "display_profile.h"
#endif

namespace ccsd {

namespace {

#ifdef HUEREG_HAVE_LCMS
// Stores what a profile gives; `source` names the profile for messages, `file` is the user's
// file it was read from, or null.
int storeProfile(const IccRgb &icc, const std::string &source, const char *file,
                 const HeaderTexts &given) {
    // The points are tested while no record exists yet, so this return has nothing to free and the
    // message can name the profile.
    if (const PointsProblem problem = descriptorProblem(icc.chromaticities); !problem.cause.empty())
        return libraryFailure(source + ": " + problem.cause, CSD_ERR_VALUE);
    HGLOBAL record = nullptr;
    // Only a negative code is a failure; zero and positive results carry on with the record that
    // was built.
    if (const int32_t built = buildProfileRecord(icc, &record); built < 0)
        return buildFailure(built, source);
    // The creator is null because a profile supplies none, and the description points into `icc`,
    // which the caller keeps alive during the call.
    return storeRecord(record, given, {nullptr, icc.description.c_str()}, file);
}
#endif

int setFromIcc(const char *profilePath, const HeaderTexts &given) {
#ifdef HUEREG_HAVE_LCMS
    // A profile that cannot be read is reported with CSD_ERR_IO, whatever the reader's reason; the
    // reason itself is in the message. No record has been made at that point.
    IccRgb icc;
    std::string iccError;
    if (!readIccProfile(profilePath, &icc, &iccError)) return libraryFailure(iccError, CSD_ERR_IO);
    return storeProfile(icc, shownInput(profilePath), profilePath, given);
#else
    (void)profilePath, (void)given;
    return iccUnsupported();
#endif
}

// The profile that an X server holds, as --from-icc takes a file's.
int setFromX11(const char *displayName, const HeaderTexts &given) {
#if !defined(HUEREG_HAVE_X11)
    (void)displayName, (void)given;
    return x11Unsupported();
#elif !defined(HUEREG_HAVE_LCMS)
    (void)displayName, (void)given;
    return iccUnsupported();
#else
    IccRgb icc;
    std::string source, error;
    if (!readDisplayProfile(displayName, &icc, &source, &error))
        return libraryFailure(error, CSD_ERR_IO);
    // The null says that no user's file is behind this record; `source`, filled by the reader,
    // names the profile in messages instead.
    return storeProfile(icc, source, nullptr, given);
#endif
}

// The file's descriptor as it stands, its header texts kept unless the user gives others.
int setFromFile(const char *file, const HeaderTexts &given) {
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
    // The handle moves out of `descriptor` and the field is cleared, so that one holder is left
    // when storeRecord gets it. The header texts stay behind in `descriptor`, which must live
    // until storeRecord returns, as the pointers below refer to them.
    HGLOBAL record = descriptor.record;
    descriptor.record = nullptr;
    return storeRecord(record, given, {descriptor.creator.c_str(), descriptor.description.c_str()},
                       file);
}

int setFromValues(const ParsedOptions &options, const HeaderTexts &given) {
    SetRequest request;
    if (const auto refused = readSetRequest(options, &request)) return *refused;
    HGLOBAL record = nullptr;
    if (const int32_t built = buildRequestedRecord(request, &record); built < 0)
        return buildFailure(built, "--primaries");
    // With --primaries there is no preset to name, so the description falls back to an empty text,
    // not to null.
    return storeRecord(record, given,
                       {nullptr, request.preset != nullptr ? request.preset->description : ""},
                       nullptr);
}

}  // namespace

std::string setHelp() {
    // The std::string around the first literal makes the + below a string concatenation. Preset
    // lines and ranges come from the functions that know them, so the help follows a change of the
    // limits.
    return std::string(
               "Usage: ccsd set SOURCE [OPTIONS]\n"
               "Builds an RGB descriptor and makes it the current one.\n"
               "\n"
               "SOURCE is one of:\n"
               "  --preset NAME              a standard's primaries, white and display "
               "transfer:\n") +
           presetLines() +
           "  --primaries XR,YR,XG,YG,XB,YB   chromaticities of the primaries\n"
           "  --from FILE                the descriptor of a store file or a body text\n"
           "  --from-icc FILE            the primaries, white and curves of an RGB matrix/TRC\n"
           "                             ICC profile (builds with Little CMS only)\n"
           "  --from-x11                 the same of the display profile that an X server\n"
           "                             holds (builds with libX11 and libXrandr only)\n"
           "A FILE of - is standard input.\n"
           "\n"
           "With --preset or --primaries:\n"
           "  --white XW,YW              chromaticity of the white (default D65 with --primaries)\n"
           "  --gamma G | GR,GG,GB       exponents of the channels, " +
           gammaRange() +
           ", a pure power\n"
           "                             over the preset's transfer\n"
           "  --sampled N                store the transfer curve as three tables of N samples\n"
           "                             (" +
           sampleRange() +
           "; the preset's transfer, else the exponents)\n"
           "With --from-x11:\n"
           "  --display NAME             the X display (default: $DISPLAY)\n"
           "Always:\n"
           "  --creator TEXT             default: ccsd (with --from: the file's)\n"
           "  --description TEXT         default: the preset's name, the file's or the\n"
           "                             profile's, else empty\n";
}

int runSet(const ParsedOptions &options) {
    HeaderTexts given;
    // This must come first: it guarantees exactly one source, so the order of the tests below does
    // not matter and whatever reaches the last line has --preset or --primaries. It also fills
    // `given`.
    if (const auto refused = checkSetOptions(options, &given)) return *refused;
    if (const char *profilePath = optionValue(options, "from-icc"))
        return setFromIcc(profilePath, given);
    // --from-x11 takes no value, so its presence is asked for; the display name is null when
    // --display is absent.
    if (hasOption(options, "from-x11")) return setFromX11(optionValue(options, "display"), given);
    if (const char *file = optionValue(options, "from")) return setFromFile(file, given);
    return setFromValues(options, given);
}

}  // namespace ccsd
