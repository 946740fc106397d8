// The tool's commands. Each takes the words after its name and gives the exit status.
#pragma once

#include <string>
#include <vector>

namespace ccsd {

using Arguments = std::vector<std::string>;

int runSet(const Arguments &arguments);
int runShow(const Arguments &arguments);
int runExport(const Arguments &arguments);
int runWatch(const Arguments &arguments);
int runPlot(const Arguments &arguments);

// The help text of a command, or of the tool for an empty name; null for no such command.
const char *helpText(const std::string &command);

}  // namespace ccsd
