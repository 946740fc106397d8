// ccsd watch: waits for changes of the current descriptor and prints each new one.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kWatchOptions[] = {
    {"json", false}, {"count", true}, {"timeout", true}, {"exec", true}};

std::string watchHelp();
// Runs the command on options parsed by kWatchOptions.
int runWatch(const ParsedOptions &options);

}  // namespace ccsd
