// How the tool reports: one line on standard error naming the cause and the library's code,
// and the exit status (1 a library failure, 2 bad usage).
#pragma once

#include <cstdint>
#include <string>

namespace ccsd {

constexpr int kExitOk = 0;
constexpr int kExitLibraryFailure = 1;
constexpr int kExitUsage = 2;

// The name of a result code ("CSD_ERR_IO"), or "unknown result".
const char *resultName(int32_t code);

// Prints "ccsd: <cause> (<NAME>, <code>)" and gives kExitLibraryFailure.
int libraryFailure(const std::string &cause, int32_t code);

// Prints "ccsd: <message>" and "Try 'ccsd <command> --help'." and gives kExitUsage.
int usageError(const std::string &message, const char *command = nullptr);

}  // namespace ccsd
