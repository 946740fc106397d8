// The --icc-version option of the commands that write ICC profiles (export, publish).
#pragma once

#include <optional>

#include "arguments.h"

namespace ccsd {

// The profile version --icc-version asks for, 2 or 4, in *version (`fallback` when the
// option is not given); the exit status of its refusal for any other value.
std::optional<int> readIccVersionOption(const ParsedOptions &options, const char *command,
                                        int fallback, int *version);

}  // namespace ccsd
