// ccsd set: builds a descriptor, or takes one from a file, an ICC profile or an X server's
// display profile, and makes it the current one.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

// Each source (--preset, --primaries, --from, --from-icc, --from-x11) given twice is refused with
// the advice that set takes one.
inline constexpr char kOneSource[] = "give one source";
inline constexpr KnownOption kSetOptions[] = {
    {"preset", true, kOneSource},
    {"primaries", true, kOneSource},
    {"white", true},
    {"gamma", true},
    {"sampled", true},
    {"creator", true},
    {"description", true},
    {"from", true, kOneSource},
    {"from-icc", true, kOneSource},
    {"from-x11", false, kOneSource},
    {"display", true},
};

std::string setHelp();
// Runs the command on options parsed by kSetOptions.
int runSet(const ParsedOptions &options);

}  // namespace ccsd
