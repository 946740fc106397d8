// ccsd watch: waits for changes of the current descriptor and prints each new one.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kWatchOptions[] = {{"json", false}, {"count", true}, {"timeout", true}, {"exec", true}};

std::string watchHelp();
int runWatch(const Arguments &arguments);

}  // namespace ccsd
