/*
 * Carries out ccsd's set, show, export, plot and watch commands, each returning an exit status. A
 * command parses and checks its options first, then reads or builds a descriptor, and last stores,
 * prints or draws it, so a mistyped option is refused before the store is touched. The checks and
 * loaders return an optional exit status: a value means the failure is already reported and the
 * caller passes it on at once. Record blocks have one owner at a time, and storeRecord and
 * printBlock free what they are given.
 */
#include "commands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "arguments.h"
#include "change_listener.h"
#include "chromaticity_checks.h"
#include "colorimetry/csd_builders.h"
#include "descriptor_source.h"
#include "dictionary/cie_dictionary.h"
#include "huereg.h"
#ifdef HUEREG_HAVE_LCMS
#include "icc_profile.h"
#endif
#include "output_file.h"
#include "plot.h"
#include "presets.h"
#include "report.h"
#include "shown_names.h"
#include "status.h"
#include "text/descriptor_writer.h"
#include "text/store_header.h"
#include "transfer_curves.h"

namespace ccsd {

namespace {

// The --sampled message spells this bound out as text, so the two change together. At the bound a
// set carries 3 × 2048 = 6144 samples.
constexpr long kMostSamples = 2048;  // three tables of it keep the store file small enough
// Exponents are stored with 2 decimals: a smaller one would read back as 0.
constexpr double kLeastGamma = 0.01, kGreatestGamma = 100;

// Each list serves twice: its command parses against it, and commandOptions hands it out. The flag
// says whether the option takes a value, as --preset does and --json does not.
const std::vector<KnownOption> kSetOptions = {
    {"preset", true},  {"primaries", true}, {"white", true},       {"gamma", true},   {"sampled", true},
    {"creator", true}, {"description", true}, {"from", true}, {"from-icc", true},
};
const std::vector<KnownOption> kShowOptions = {{"json", false}};
const std::vector<KnownOption> kExportOptions = {{"text", false}, {"dictionary", false}, {"icc", true}, {"from", true}};
const std::vector<KnownOption> kPlotOptions = {{"output", true}, {"from", true}};
const std::vector<KnownOption> kWatchOptions = {{"json", false}, {"count", true}, {"timeout", true}, {"exec", true}};

// Where set takes its descriptor from: exactly one of them.
constexpr const char *kSourceOptions[] = {"preset", "primaries", "from", "from-icc"};

// The last option of that name wins, and null means it was not given; an empty value is still
// non-null, so callers can tell the two apart. The pointer leads into `options` and lives no
// longer than it does.
const char *findValue(const std::vector<ParsedOption> &options, const char *name) {
    const char *value = nullptr;
    for (const ParsedOption &option : options)
        if (option.name == name) value = option.value.c_str();
    return value;
}

bool hasFlag(const std::vector<ParsedOption> &options, const char *name) {
    for (const ParsedOption &option : options)
        if (option.name == name) return true;
    return false;
}

// An option given twice is refused rather than one of them silently winning.
std::optional<int> refuseRepeats(const std::vector<ParsedOption> &options, const char *command) {
    if (const char *name = firstRepeatedOption(options))
        return usageError(std::string("--") + name + " is given twice", command);
    return std::nullopt;
}

// Writes the text of a block to standard output and frees the block.
void printBlock(HGLOBAL block) {
    // The block can be larger than its text, so writing stops at the terminator, or at the block's
    // size if there is none. A block that cannot be locked prints nothing and is freed all the
    // same.
    const char *text = static_cast<const char *>(GlobalLock(block));
    if (text != nullptr) std::fwrite(text, 1, strnlen(text, GlobalSize(block)), stdout);
    GlobalUnlock(block);
    GlobalFree(block);
}

// What setFromValues gathers before anything is built. The preset or the primaries fill it first,
// then --white, --gamma and --sampled change it, and buildRecord turns the result into a record.
struct SetRequest {
    // Null when the set starts from --primaries.
    const RgbPreset *preset = nullptr;
    std::optional<CSDChromaticities> chromaticities;
    // Empty for --primaries without --gamma: the exponent form then passes null to the builder,
    // and the sampled form uses 2.4.
    std::optional<std::vector<double>> gammas;  // three
    bool gammasGiven = false;                    // by --gamma, over the preset's curve
    long samples = 0;                            // 0: the exponent form
};

// Samples of channel c's transfer curve from 0 to 1.
std::vector<double> curveSamples(const SetRequest &request, int channel) {
    std::vector<double> samples(static_cast<size_t>(request.samples));
    for (long i = 0; i < request.samples; ++i) {
        // Sample i of n stands at i / (n - 1), so both ends are included: 5 samples lie at 0,
        // 0.25, 0.5, 0.75 and 1. The divisor is why --sampled asks for at least 2.
        const double v = static_cast<double>(i) / static_cast<double>(request.samples - 1);
        // The preset's own decoding function is sampled rather than its exponent. A preset fills
        // request.gammas too, so only gammasGiven tells whether the user replaced the curve.
        if (request.preset != nullptr && !request.gammasGiven) {
            samples[static_cast<size_t>(i)] = request.preset->decode(v);
        } else {
            // With an exponent of 2, three samples come out as 0, 0.25 and 1.
            const double gamma = request.gammas ? (*request.gammas)[static_cast<size_t>(channel)] : 2.4;
            samples[static_cast<size_t>(i)] = std::pow(v, gamma);
        }
    }
    return samples;
}

// The builders' result (below 0: a failure) and the record in *record.
int32_t buildRecord(const SetRequest &request, HGLOBAL *record) {
    const CSDChromaticities *chromaticities = request.chromaticities ? &*request.chromaticities : nullptr;
    // Without --sampled a preset is stored by its exponent, not by its decoding function.
    if (request.samples == 0)
        return buildCSDUsingChromsExps(record, chromaticities, request.gammas ? request.gammas->data() : nullptr);
    const int32_t count = static_cast<int32_t>(request.samples);
    const int32_t sizes[3] = {count, count, count};
    std::vector<double> samples;
    // The builder gets one array with the channels behind one another, and `sizes` tells where
    // each ends: for --sampled 2 the sizes are 2, 2, 2 and channel 1 starts at index 2 of 6.
    for (int c = 0; c < 3; ++c) {
        const std::vector<double> channel = curveSamples(request, c);
        samples.insert(samples.end(), channel.begin(), channel.end());
    }
    return buildCSDUsingChromsTables(record, chromaticities, sizes, samples.data());
}

// Reports a builder's failure on chromaticities that passed descriptorProblem; `origin`
// names where they come from.
int buildFailure(int32_t result, const std::string &origin) {
    // Running out of memory is told apart because the chromaticities are not to blame for it.
    if (result == CSD_ERR_ALLOC) return libraryFailure("out of memory while building the descriptor", result);
    return libraryFailure(origin + ": " + kOnOneLine, result);
}

// Reports a failed reading of `file`, or of the current descriptor when it is null.
int readFailure(const ReadOutcome &read, const char *file) {
    // A file error carries its own text and goes first; the other failures are worded by
    // callFailure from the code, the last error and the fault.
    if (!read.fileError.empty()) return libraryFailure(read.fileError, read.code);
    if (file == nullptr) return callFailure(LibraryCall::ReadCurrent, read.code, read.lastError, {}, read.fault);
    return callFailure(LibraryCall::ReadFile, read.code, read.lastError, file, read.fault);
}

// The descriptor of `file`, or the current one when it is null; a failure's exit status.
std::optional<int> loadDescriptor(const char *file, Descriptor *descriptor) {
    // No value means success, so callers write `if (const auto failed = ...) return *failed;`.
    const ReadOutcome read = file != nullptr ? readDescriptorFile(file, descriptor) : readCurrentDescriptor(descriptor);
    if (read.code != CSD_OK) return readFailure(read, file);
    return std::nullopt;
}

// The primaries, white, matrix and curves of the RGB descriptor of `file` (null: the current
// one); a failure's exit status.
std::optional<int> readRgb(const Descriptor &descriptor, const char *file, RgbDescriptor *rgb) {
    int32_t code = CSD_OK;
    auto read = readRgbDescriptor(descriptor.record, &code);
    if (!read) {
        // A descriptor of another kind is a sound one that has no primaries to give, so it gets
        // its own message; other codes mean that the reading itself failed. In both cases *rgb
        // stays as it was.
        if (code == CSD_ERR_NOTRGB)
            return libraryFailure(descriptorSource(file) + " is not an RGB one (OneStage, or Cryptic with RGBExp)", code);
        return libraryFailure("the primaries and curves of " + descriptorSource(file) + " cannot be read", code);
    }
    *rgb = *read;
    return std::nullopt;
}

#ifndef HUEREG_HAVE_LCMS
// What the ICC options answer in a build without Little CMS.
int iccUnsupported() {
    std::fputs("ccsd: ICC profiles are not supported in this build\n", stderr);
    return kExitUsage;
}
#endif

#ifdef HUEREG_HAVE_LCMS
// Takes the exponent form when the profile's curves are exponents, else its tables. Unlike in
// buildRecord the tables may differ in length: with 2, 3 and 2 entries the sizes are 2, 3, 2 and
// the array holds 7 samples. The result is the builder's, below 0 on failure.
int32_t buildFromIcc(const IccRgb &icc, HGLOBAL *record) {
    if (icc.hasExponents) return buildCSDUsingChromsExps(record, &icc.chromaticities, icc.exponents);
    int32_t sizes[3];
    std::vector<double> samples;
    for (int c = 0; c < 3; ++c) {
        sizes[c] = static_cast<int32_t>(icc.tables[c].size());
        samples.insert(samples.end(), icc.tables[c].begin(), icc.tables[c].end());
    }
    return buildCSDUsingChromsTables(record, &icc.chromaticities, sizes, samples.data());
}
#endif

// Stores the record and frees it. `source` is the user's file it was read from, or null.
int storeRecord(HGLOBAL record, const char *creator, const char *description, const char *source) {
    SetLastError(ERROR_SUCCESS);  // a cause left from before is not this call's
    const int32_t result = CCSDUpdate(record, creator, description);
    // Fetched before GlobalFree, which may set a last error of its own. The record is freed
    // whether the update succeeded or not, so callers must not touch it afterwards.
    const DWORD lastError = GetLastError();
    GlobalFree(record);
    if (result != CSD_OK) return callFailure(LibraryCall::Update, result, lastError, source != nullptr ? source : "");
    return kExitOk;
}

// Refuses sets with no source, or with more than one.
std::optional<int> refuseSources(const std::vector<ParsedOption> &options) {
    // Holds one entry for each time a source is given, not for each kind, so --from a --from b
    // counts as two. The pointers lead into `options`, which outlives them.
    std::vector<const std::string *> sources;
    for (const ParsedOption &option : options)
        for (const char *source : kSourceOptions)
            if (option.name == source) sources.push_back(&option.name);
    if (sources.empty())
        return usageError("nothing to set: give one of --preset, --primaries, --from and --from-icc", "set");
    if (sources.size() == 1) return std::nullopt;
    // Only the first two are named, in the order they were typed: --preset with --from reads
    // "--preset cannot be combined with --from", whatever follows.
    if (*sources[0] == *sources[1]) return usageError("--" + *sources[0] + " is given twice: give one source", "set");
    return usageError("--" + *sources[0] + " cannot be combined with --" + *sources[1] + ": give one source", "set");
}

#ifdef HUEREG_HAVE_LCMS
int setFromIcc(const char *profilePath, const char *creator, const char *description) {
    IccRgb icc;
    std::string iccError;
    if (!readIccProfile(profilePath, &icc, &iccError)) return libraryFailure(iccError, CSD_ERR_IO);
    // Tested before building, so that the refusal names the profile and the wrong point.
    if (const PointsProblem problem = descriptorProblem(icc.chromaticities); !problem.cause.empty())
        return libraryFailure(shownInput(profilePath) + ": " + problem.cause, CSD_ERR_VALUE);
    HGLOBAL record = nullptr;
    if (const int32_t built = buildFromIcc(icc, &record); built < 0)
        return buildFailure(built, shownInput(profilePath));
    // The texts given on the command line go before the defaults; the profile's own description is
    // the default here, and a failed update is reported with the profile's path.
    return storeRecord(record, creator != nullptr ? creator : "ccsd",
                       description != nullptr ? description : icc.description.c_str(), profilePath);
}
#endif

int setFromFile(const char *file, const char *creator, const char *description) {
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
    // --creator wins, then the file's creator, then "ccsd" if the file names none. The description
    // has no such last resort: an empty one in the file stays empty. Both are copied into strings
    // that live until the store call is over.
    const std::string keptCreator = creator != nullptr ? creator : descriptor.creator.empty() ? "ccsd" : descriptor.creator;
    const std::string keptDescription = description != nullptr ? description : descriptor.description;
    HGLOBAL record = descriptor.record;
    // storeRecord frees the record, so the descriptor gives it up first and does not keep a handle
    // to a freed block.
    descriptor.record = nullptr;
    return storeRecord(record, keptCreator.c_str(), keptDescription.c_str(), file);
}

// A set from a preset or primaries, with the white, gammas and samples that modify them.
int setFromValues(const std::vector<ParsedOption> &options, const char *creator, const char *description) {
    SetRequest request;
    if (const char *name = findValue(options, "preset")) {
        request.preset = findPreset(name);
        if (request.preset == nullptr)
            return usageError(std::string("--preset: unknown preset '") + name + "' (known: " + presetNames() + ")", "set");
        request.chromaticities = request.preset->chromaticities;
        // The one exponent serves all three channels; gammasGiven stays false, so a sampled set
        // still follows the preset's decoding function.
        request.gammas = std::vector<double>(3, request.preset->exponent);
    }
    if (const char *text = findValue(options, "primaries")) {
        const auto values = parseNumberList(text, 6);
        if (!values) return usageError(std::string("--primaries: '") + text + "' is not six numbers XR,YR,XG,YG,XB,YB", "set");
        // The white is the default for --primaries, and --white replaces it below.
        CSDChromaticities c{0, 0, 0, 0, 0, 0, 0.3127, 0.3290};  // D65
        c.xr = (*values)[0], c.yr = (*values)[1], c.xg = (*values)[2];
        c.yg = (*values)[3], c.xb = (*values)[4], c.yb = (*values)[5];
        request.chromaticities = c;
    }
    // The chromaticities are filled by now: refuseSources demanded exactly one source, and runSet
    // has already sent --from and --from-icc elsewhere, so either the preset or the primaries were
    // read above. Writing through the optional below relies on that.
    const char *white = findValue(options, "white");
    if (white != nullptr) {
        const auto values = parseNumberList(white, 2);
        if (!values) return usageError(std::string("--white: '") + white + "' is not two numbers XW,YW", "set");
        request.chromaticities->xw = (*values)[0];
        request.chromaticities->yw = (*values)[1];
    }
    // A problem of the white is the option's that gave it, else that of the primaries.
    const CSDChromaticities &c = *request.chromaticities;
    const auto named = [white](const PointsProblem &problem) {
        return std::string(problem.ofWhite && white != nullptr ? "--white: " : "--primaries: ") + problem.cause;
    };
    // A point such as (0.9, 0.3), whose sum is 1.2, is a mistake in the option and ends as a usage
    // error. Points that are proper chromaticities but give no descriptor are reported further
    // down as a library failure.
    if (const PointsProblem problem = chromaticitiesProblem(c); !problem.cause.empty())
        return usageError(named(problem), "set");
    if (const char *text = findValue(options, "gamma")) {
        // One number is tried first and repeated for the three channels, so 2.2 becomes 2.2, 2.2,
        // 2.2; otherwise the text must hold exactly three.
        auto values = parseNumberList(text, 1);
        if (values) values = std::vector<double>(3, (*values)[0]);
        else values = parseNumberList(text, 3);
        // False from the start when neither form parsed, so one message covers bad syntax and bad
        // range. That message writes the limits out and must follow kLeastGamma and
        // kGreatestGamma.
        bool inRange = values.has_value();
        if (values)
            for (double g : *values) inRange = inRange && g >= kLeastGamma && g <= kGreatestGamma;
        if (!inRange)
            return usageError(std::string("--gamma: '") + text + "' is not one or three numbers from 0.01 to 100", "set");
        request.gammas = values;
        request.gammasGiven = true;
    }
    if (const char *text = findValue(options, "sampled")) {
        const auto count = parseWholeNumber(text, 2, kMostSamples);
        if (!count) return usageError(std::string("--sampled: '") + text + "' is not a whole number from 2 to 2048", "set");
        request.samples = *count;
    }
    // A preset's points always give a descriptor; the user's are tested before the store is.
    if (const PointsProblem problem = descriptorProblem(c); !problem.cause.empty())
        return libraryFailure(named(problem), CSD_ERR_VALUE);

    HGLOBAL record = nullptr;
    // descriptorProblem has passed, so what is left to fail is memory or a matrix the builder
    // still refuses. Only --primaries is named, since a preset's points are known to work.
    if (const int32_t built = buildRecord(request, &record); built < 0) return buildFailure(built, "--primaries");
    const std::string defaultDescription = request.preset != nullptr ? request.preset->description : "";
    // Only an option that was not given falls back to a default, so an empty --description stores
    // an empty text even over a preset's.
    return storeRecord(record, creator != nullptr ? creator : "ccsd",
                       description != nullptr ? description : defaultDescription.c_str(), nullptr);
}

}  // namespace

const std::vector<KnownOption> &commandOptions(const std::string &command) {
    // Static, so that the reference returned for an unknown command stays valid after the call.
    static const std::vector<KnownOption> none;
    if (command == "set") return kSetOptions;
    if (command == "show") return kShowOptions;
    if (command == "export") return kExportOptions;
    if (command == "plot") return kPlotOptions;
    if (command == "watch") return kWatchOptions;
    return none;
}

int runSet(const Arguments &arguments) {
    std::string error;
    const auto options = parseOptions(arguments, kSetOptions, &error);
    if (!options) return usageError(error, "set");
    // Runs before refuseRepeats, so a source given twice gets the message that asks for one
    // source, and refuseRepeats is left with the other options, such as a second --white.
    if (const auto refused = refuseSources(*options)) return *refused;
    if (const auto refused = refuseRepeats(*options, "set")) return *refused;

    const char *creator = findValue(*options, "creator");
    const char *description = findValue(*options, "description");
    // Both texts are checked before a file is opened or a record built, so a refusal here has
    // changed nothing.
    if (creator != nullptr && !isStorableHeaderText(creator))
        return usageError("--creator: the text must be one line of at most 255 characters", "set");
    if (description != nullptr && !isStorableHeaderText(description))
        return usageError("--description: the text must be one line of at most 255 characters", "set");

    // A file or profile brings its own white and curves, so the options that modify a preset or
    // primaries are refused with it. --creator and --description remain allowed, as they only
    // replace the texts.
    for (const char *source : {"from-icc", "from"}) {
        if (findValue(*options, source) == nullptr) continue;
        for (const char *other : {"white", "gamma", "sampled"})
            if (findValue(*options, other) != nullptr)
                return usageError(std::string("--") + source + " cannot be combined with --" + other, "set");
    }
    // Stands after the checks above, so a build without ICC support still reports a wrong
    // combination first.
    if (const char *profilePath = findValue(*options, "from-icc")) {
#ifdef HUEREG_HAVE_LCMS
        return setFromIcc(profilePath, creator, description);
#else
        (void)profilePath;
        return iccUnsupported();
#endif
    }
    // If this is not given either, the source is --preset or --primaries, as setFromValues
    // expects.
    if (const char *file = findValue(*options, "from")) return setFromFile(file, creator, description);
    return setFromValues(*options, creator, description);
}

int runShow(const Arguments &arguments) {
    std::string error;
    const auto options = parseOptions(arguments, kShowOptions, &error);
    if (!options) return usageError(error, "show");
    Descriptor descriptor;
    // A null file stands for the current descriptor; show has no --from.
    if (const auto failed = loadDescriptor(nullptr, &descriptor)) return *failed;
    writeStandardOutput(hasFlag(*options, "json") ? describeAsJson(descriptor) : describeForPeople(descriptor));
    return kExitOk;
}

int runExport(const Arguments &arguments) {
    std::string error;
    const auto options = parseOptions(arguments, kExportOptions, &error);
    if (!options) return usageError(error, "export");
    if (const auto refused = refuseRepeats(*options, "export")) return *refused;
    const bool text = hasFlag(*options, "text");
    const bool dictionary = hasFlag(*options, "dictionary");
    const char *profilePath = findValue(*options, "icc");
    // Adds up the forms asked for: 0 means none was given, 2 or 3 that they compete, and only 1
    // goes on.
    if (int(text) + int(dictionary) + int(profilePath != nullptr) != 1)
        return usageError("give one of --text and --dictionary (or --icc FILE)", "export");
#ifndef HUEREG_HAVE_LCMS
    // Answered before the descriptor is read, so the reply does not depend on what the store
    // holds.
    if (profilePath != nullptr) return iccUnsupported();
#endif

    const char *file = findValue(*options, "from");
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
#ifdef HUEREG_HAVE_LCMS
    // The profile goes to its own file and is made from primaries and curves, so only a descriptor
    // that readRgb accepts can be exported this way. The two text forms below work on the record
    // itself.
    if (profilePath != nullptr) {
        RgbDescriptor rgb;
        if (const auto failed = readRgb(descriptor, file, &rgb)) return *failed;
        std::string profile;
        if (!renderIccProfile(rgb, descriptor.description, &profile))
            return libraryFailure("cannot make an ICC profile of " + descriptorSource(file), CSD_ERR_FAIL);
        if (!writeOutputFile(profilePath, profile, &error)) return libraryFailure(error, CSD_ERR_IO);
        return kExitOk;
    }
#endif

    // Exactly one form was chosen and --icc has been dealt with, so without --text it must be the
    // dictionary. Null means that the record cannot be put in that form; otherwise printBlock
    // takes over the block.
    HGLOBAL rendered = text ? renderDescriptorText(descriptor.record) : renderCIEDictionary(descriptor.record);
    if (rendered == nullptr)
        return libraryFailure(descriptorSource(file) + (text ? " cannot be written as body text"
                                                             : " cannot be written as a color space dictionary"),
                              CSD_ERR_FAIL);
    printBlock(rendered);
    return kExitOk;
}

int runPlot(const Arguments &arguments) {
    std::string error;
    const auto options = parseOptions(arguments, kPlotOptions, &error);
    if (!options) return usageError(error, "plot");
    if (const auto refused = refuseRepeats(*options, "plot")) return *refused;
    const char *output = findValue(*options, "output");
    // Required, and checked before the descriptor is read.
    if (output == nullptr) return usageError("give the picture's file with --output FILE.svg (- for standard output)", "plot");

    const char *file = findValue(*options, "from");
    Descriptor descriptor;
    if (const auto failed = loadDescriptor(file, &descriptor)) return *failed;
    RgbDescriptor rgb;
    // The plot is drawn from primaries and curves, so a descriptor that is not an RGB one ends
    // here and no output is written.
    if (const auto failed = readRgb(descriptor, file, &rgb)) return *failed;
    if (!writeOutputFile(output, renderPlotSvg(rgb, descriptor.description), &error))
        return libraryFailure(error, CSD_ERR_IO);
    return kExitOk;
}

int runWatch(const Arguments &arguments) {
    std::string error;
    const auto options = parseOptions(arguments, kWatchOptions, &error);
    if (!options) return usageError(error, "watch");
    long count = 0;  // 0: no bound
    if (const char *text = findValue(*options, "count")) {
        const auto value = parseWholeNumber(text, 1, 1000000);
        if (!value) return usageError(std::string("--count: '") + text + "' is not a whole number from 1 to 1000000", "watch");
        count = *value;
    }
    // Negative means no time limit. A --timeout of 0 is a limit as well: it takes what is already
    // there and does not wait.
    double timeoutSeconds = -1;
    if (const char *text = findValue(*options, "timeout")) {
        const auto value = parseNumberList(text, 1);
        if (!value || (*value)[0] < 0 || (*value)[0] > 86400)
            return usageError(std::string("--timeout: '") + text + "' is not a number of seconds from 0 to 86400", "watch");
        timeoutSeconds = (*value)[0];
    }
    const char *command = findValue(*options, "exec");
    // Refused at the start, since otherwise the mistake would show only after the first change.
    if (command != nullptr && *command == '\0') return usageError("--exec: the command is empty", "watch");
    const bool json = hasFlag(*options, "json");

    std::string cause;
    // Opened before the message below is printed. The listener hears changes from its creation on,
    // so whoever waits for that line can make a change at once and it will not be missed.
    auto listener = ChangeListener::open(&cause);
    if (listener == nullptr) return libraryFailure(cause, CSD_ERR_FAIL);
    std::fputs("ccsd: watching for changes\n", stderr);
    std::fflush(stderr);

    using Clock = std::chrono::steady_clock;
    // One deadline for the whole watch, not for each wait: with --timeout 10 and a change after 4
    // seconds, the next wait lasts at most 6000 ms. The steady clock keeps it unaffected by
    // changes to the system time. Without a limit the value is computed but not used.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    long seen = 0;
    // Changes that came together are each counted, so `seen` can pass `count`: with --count 3 and
    // 2 seen, a wait that brings 2 makes 4 and ends the loop.
    while (count == 0 || seen < count) {
        int wait = -1;
        if (timeoutSeconds >= 0) {
            // Once the deadline has passed this is negative, which the listener would take as
            // waiting for ever; hence the 0 below. The longest timeout, 86400 seconds, is 86400000
            // ms and fits an int.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        long changes = 0;
        const ChangeListener::Outcome outcome = listener->wait(wait, &changes, &cause);
        if (outcome == ChangeListener::Outcome::Failed) return libraryFailure(cause, CSD_ERR_FAIL);
        if (outcome == ChangeListener::Outcome::TimedOut) {
            // Without --count, running out of time is the normal end. With it, the changes asked
            // for did not all come, and the exit status lets a script notice.
            if (count == 0) return kExitOk;
            std::fprintf(stderr, "ccsd: timed out after %ld of %ld changes\n", seen, count);
            return kExitLibraryFailure;
        }
        // Changes that came together are one reading of the latest descriptor.
        seen += changes;
        // A fresh descriptor for each round, so nothing of the previous reading remains in it.
        Descriptor descriptor;
        // A descriptor that does not read is reported; the next change may read.
        if (!loadDescriptor(nullptr, &descriptor).has_value()) {
            // The added line break sets off one reading from the next in the form for people.
            // Flushing hands each reading to a pipe at once instead of when the buffer fills.
            std::fputs((json ? describeAsJson(descriptor) : describeForPeople(descriptor) + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
        // The command is the user's own text, run as it stands: nothing of the descriptor
        // goes into it. Its failure is told, and watching goes on.
        if (command != nullptr && !runChangeCommand(command, &cause)) {
            std::fprintf(stderr, "ccsd: the --exec command %s\n", cause.c_str());
            std::fflush(stderr);
        }
    }
    return kExitOk;
}

}  // namespace ccsd
