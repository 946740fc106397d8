// ccsd publish: the current descriptor as the display profile of an X server, once or after
// every change.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kPublishOptions[] = {
    {"display", true}, {"icc-version", true}, {"follow", false}};

std::string publishHelp();
// Runs the command on options parsed by kPublishOptions.
int runPublish(const ParsedOptions &options);

}  // namespace ccsd
