// ccsd export: a descriptor as body text, as a PostScript color space dictionary, or as an
// ICC profile.
#pragma once

#include <string>

#include "arguments.h"

namespace ccsd {

inline constexpr KnownOption kExportOptions[] = {
    {"text", false}, {"dictionary", false}, {"icc", true}, {"icc-version", true}, {"from", true}};

std::string exportHelp();
// Runs the command on options parsed by kExportOptions.
int runExport(const ParsedOptions &options);

}  // namespace ccsd
