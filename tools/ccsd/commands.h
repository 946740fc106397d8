// The tool's commands. Each takes the words after its name and gives the exit status.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"

namespace ccsd {

using Arguments = std::vector<std::string>;

int runSet(const Arguments &arguments);
int runShow(const Arguments &arguments);
int runExport(const Arguments &arguments);
int runWatch(const Arguments &arguments);
int runPlot(const Arguments &arguments);

// The options of a command, as main needs them to tell an option word from a value; empty
// for a command that keeps its options to itself.
const std::vector<KnownOption> &commandOptions(const std::string &command);

// The help text of a command, or of the tool for an empty name; null for no such command.
const char *helpText(const std::string &command);

}  // namespace ccsd
