// ccsd relay (Windows only): posts the change message for replacements of the store file
// that no update through the library announced, such as those of native programs in a Wine
// prefix.
#pragma once

#include <span>
#include <string>

#include "arguments.h"

namespace ccsd {

// It takes no options.
inline constexpr std::span<const KnownOption> kRelayOptions{};

std::string relayHelp();
// Runs until a console control event, WM_CLOSE or WM_QUIT, or the end of the session.
int runRelay(const ParsedOptions &options);

}  // namespace ccsd
