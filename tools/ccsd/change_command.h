// Running the user's command after a change (watch --exec).
#pragma once

#include <string>

namespace ccsd {

// Runs `command` through the system's command interpreter (/bin/sh -c, cmd /c on Windows)
// as it stands, with this program's standard streams, and waits for it. True when it ran and
// succeeded; otherwise false with what went wrong in *failure.
bool runChangeCommand(const std::string &command, std::string *failure);

}  // namespace ccsd
