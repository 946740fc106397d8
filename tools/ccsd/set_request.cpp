/*
 * Checks the options of a set and turns those of a preset or primaries into a SetRequest.
 * checkSetOptions has to run first, since readSetRequest counts on a single source and on header
 * texts already handled. The request is built in layers: the preset or the primaries give the
 * starting values, then --white, --gamma and --sampled overwrite their parts, and the resulting
 * points are tested as a whole. Throughout, an empty optional means go on, and a number is the
 * exit status of a refusal that has already been printed.
 */
#include "set_request.h"

#include <cstdio>

#include "chromaticity_checks.h"
#include "set_command.h"
#include "status.h"
#include "text/store_header.h"
#include "transfer_curves.h"

using huereg::isStorableHeaderText;
using huereg::kHeaderTextMaxLength;

namespace ccsd {

namespace {

// Where set takes its descriptor from: exactly one of them.
constexpr const char *kSourceOptions[] = {"preset", "primaries", "from", "from-icc", "from-x11"};
// What modifies a preset or primaries, and so no descriptor read whole from a file.
constexpr const char *kModifierOptions[] = {"white", "gamma", "sampled"};
// What --primaries fills in: the white is D65 unless --white gives another.
constexpr CSDChromaticities kPrimariesStart = {0, 0, 0, 0, 0, 0, kD65x, kD65y};

// %g drops trailing zeros, so the limits read "0.01" and "100", where std::to_string would give
// "0.010000" and "100.000000".
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::optional<int> refuseSources(const ParsedOptions &options) {
    // Sources are gathered in the order the user typed them, so the message follows the command
    // line: `--from a --preset b` yields "--from cannot be combined with --preset". The pointers
    // refer to names inside `options`, which outlives them.
    std::vector<const std::string *> sources;
    for (const ParsedOption &option : options)
        for (const char *source : kSourceOptions)
            if (option.name == source) sources.push_back(&option.name);
    if (sources.empty())
        return usageError(
            "nothing to set: give one of --preset, --primaries, --from, --from-icc and --from-x11",
            "set");
    if (sources.size() == 1) return std::nullopt;
    return usageError(
        "--" + *sources[0] + " cannot be combined with --" + *sources[1] + ": " + kOneSource,
        "set");
}

std::optional<int> readHeaderTexts(const ParsedOptions &options, HeaderTexts *given) {
    given->creator = optionValue(options, "creator");
    given->description = optionValue(options, "description");
    // A null text means the option was not given and is not tested. An empty text was given, so it
    // goes through the test like any other.
    for (const auto &[name, text] :
         {std::pair{"creator", given->creator}, std::pair{"description", given->description}})
        if (text != nullptr && !isStorableHeaderText(text))
            return usageError(std::string("--") + name + ": the text must be one line of at most " +
                                  std::to_string(kHeaderTextMaxLength) + " characters",
                              "set");
    return std::nullopt;
}

std::optional<int> refuseModifiers(const ParsedOptions &options) {
    if (hasOption(options, "display") && !hasOption(options, "from-x11"))
        return usageError("--display goes with --from-x11", "set");
    // --preset and --primaries are missing from this list because the modifiers are meant for
    // them. The other three bring a complete descriptor, so `--from a --gamma 2.2` is refused.
    for (const char *source : {"from-icc", "from", "from-x11"}) {
        if (!hasOption(options, source)) continue;
        for (const char *other : kModifierOptions)
            if (optionValue(options, other) != nullptr)
                return usageError(
                    std::string("--") + source + " cannot be combined with --" + other, "set");
    }
    return std::nullopt;
}

std::optional<std::vector<double>> readGammas(const std::string &text) {
    // One number serves the three channels: "2.2" becomes 2.2, 2.2, 2.2. Otherwise exactly three
    // are needed, so "2.2,2.4" fails both readings and gives nullopt. Both limits are themselves
    // allowed.
    auto values = parseNumberList(text, 1);
    if (values)
        values = std::vector<double>(3, (*values)[0]);
    else
        values = parseNumberList(text, 3);
    if (values)
        for (double g : *values)
            if (g < kLeastGamma || g > kGreatestGamma) return std::nullopt;
    return values;
}

}  // namespace

std::string gammaRange() {
    return numberText(kLeastGamma) + " to " + numberText(kGreatestGamma);
}

std::string sampleRange() {
    return std::to_string(kLeastCurveSamples) + " to " + std::to_string(kMostCurveSamples);
}

std::optional<int> checkSetOptions(const ParsedOptions &options, HeaderTexts *given) {
    // The source check goes first, so a command with no source or with two is told that before
    // anything about its texts or modifiers.
    if (const auto refused = refuseSources(options)) return refused;
    if (const auto refused = readHeaderTexts(options, given)) return refused;
    return refuseModifiers(options);
}

// On a refusal `*request` may be partly filled, so it is to be used only when nullopt comes back.
std::optional<int> readSetRequest(const ParsedOptions &options, SetRequest *request) {
    if (const char *name = optionValue(options, "preset")) {
        request->preset = findPreset(name);
        if (request->preset == nullptr)
            return usageError(std::string("--preset: unknown preset '") + name +
                                  "' (known: " + presetNames() + ")",
                              "set");
        request->chromaticities = request->preset->chromaticities;
        // The standard's transfer: its exponent, or its tables unless --gamma asks for a power.
        const StandardTransfer &transfer = *request->preset->transfer;
        // A sampled preset under --gamma matches neither branch: samples stays 0, the exponent
        // form, until --sampled sets a count, and the gammas are read further down. A preset
        // without samples puts its exponent in the three gammas, which --gamma then replaces.
        if (transfer.samples > 0 && optionValue(options, "gamma") == nullptr)
            request->samples = transfer.samples;
        else if (transfer.samples == 0)
            request->gammas = std::vector<double>(3, transfer.exponent);
    }
    if (const char *text = optionValue(options, "primaries")) {
        const auto values = parseNumberList(text, 6);
        if (!values)
            return usageError(
                std::string("--primaries: '") + text + "' is not six numbers XR,YR,XG,YG,XB,YB",
                "set");
        // The whole struct is reset first, which puts the D65 white in place, and `c` then refers
        // to the request's own field. For "0.64,0.33,0.30,0.60,0.15,0.06" red becomes (0.64,
        // 0.33), green (0.30, 0.60) and blue (0.15, 0.06).
        CSDChromaticities &c = request->chromaticities = kPrimariesStart;
        c.xr = (*values)[0], c.yr = (*values)[1], c.xg = (*values)[2];
        c.yg = (*values)[3], c.xb = (*values)[4], c.yb = (*values)[5];
    }
    const char *white = optionValue(options, "white");
    if (white != nullptr) {
        const auto values = parseNumberList(white, 2);
        if (!values)
            return usageError(std::string("--white: '") + white + "' is not two numbers XW,YW",
                              "set");
        // This replaces the white of either start, the preset's as well as the D65 that goes with
        // --primaries.
        request->chromaticities.xw = (*values)[0];
        request->chromaticities.yw = (*values)[1];
    }
    // A problem of the white is the option's that gave it, else that of the primaries.
    const auto named = [white](const PointsProblem &problem) {
        return std::string(problem.ofWhite && white != nullptr ? "--white: " : "--primaries: ") +
               problem.cause;
    };
    // Tested once the white is final. A problem found here is bad usage, exit status 2; the
    // descriptorProblem test at the end gives a library failure, exit status 1, and runs after
    // --gamma and --sampled so that their mistakes are reported first.
    if (const PointsProblem problem = chromaticitiesProblem(request->chromaticities);
        !problem.cause.empty())
        return usageError(named(problem), "set");
    if (const char *text = optionValue(options, "gamma")) {
        // A failed reading leaves the gammas empty, which elsewhere means the library's default,
        // so it has to be refused here and not passed on.
        request->gammas = readGammas(text);
        if (!request->gammas)
            return usageError(std::string("--gamma: '") + text +
                                  "' is not one or three numbers from " + gammaRange(),
                              "set");
        // The gammas alone cannot tell who chose them, as a preset's exponent fills the same
        // field; this flag marks the user's.
        request->gammasGiven = true;
    }
    if (const char *text = optionValue(options, "sampled")) {
        const auto count = parseWholeNumber(text, kLeastCurveSamples, kMostCurveSamples);
        if (!count)
            return usageError(std::string("--sampled: '") + text + "' is not a whole number from " +
                                  sampleRange(),
                              "set");
        // The user's count wins over the one a sampled preset put here.
        request->samples = *count;
    }
    // A preset's points always give a descriptor; the user's are tested before the store is.
    if (const PointsProblem problem = descriptorProblem(request->chromaticities);
        !problem.cause.empty())
        return libraryFailure(named(problem), CSD_ERR_VALUE);
    return std::nullopt;
}

}  // namespace ccsd
