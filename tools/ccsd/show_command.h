// ccsd show: the current descriptor, for people or as JSON.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kShowOptions[] = {{"json", false}};

std::string showHelp();
int runShow(const Arguments &arguments);

}  // namespace ccsd
