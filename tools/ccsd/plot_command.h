// ccsd plot: a descriptor's primaries, white and curves as an SVG picture.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kPlotOptions[] = {{"output", true}, {"from", true}};

std::string plotHelp();
// Runs the command on options parsed by kPlotOptions.
int runPlot(const ParsedOptions &options);

}  // namespace ccsd
