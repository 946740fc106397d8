// ccsd set: builds a descriptor, or takes one from a file or an ICC profile, and makes it the
// current one.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kSetOptions[] = {
    {"preset", true},  {"primaries", true},   {"white", true}, {"gamma", true},    {"sampled", true},
    {"creator", true}, {"description", true}, {"from", true},  {"from-icc", true},
};

std::string setHelp();
// Runs the command on options parsed by kSetOptions.
int runSet(const ParsedOptions &options);

}  // namespace ccsd
