// ccsd show: the current descriptor, for people or as JSON.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kShowOptions[] = {{"json", false}};

std::string showHelp();
// Runs the command on options parsed by kShowOptions.
int runShow(const ParsedOptions &options);

}  // namespace ccsd
