// How the tool reports: one line on standard error naming the cause and the library's code,
// and the exit status (1 a library failure, 2 bad usage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "failure_causes.h"

namespace ccsd {

constexpr int kExitOk = 0;
constexpr int kExitLibraryFailure = 1;
constexpr int kExitUsage = 2;

// The name of a result code ("CSD_ERR_IO"), or "unknown result".
const char *resultName(int32_t code);

// Prints "ccsd: <cause> (<NAME>, <code>)" and gives kExitLibraryFailure.
int libraryFailure(const std::string &cause, int32_t code);

// Reports a failing library call: its cause (`lastError`, read right after the call) with the
// store folder or the file named, through libraryFailure. `file` is the user's file: the one
// read by ReadFile, or the one whose descriptor an Update stores (empty: none).
int callFailure(LibraryCall call, int32_t code, DWORD lastError, const std::string &file = {},
                FormatFault fault = FormatFault::NotFound);

// Why no store folder can be had, as a reading that fails for it says: the setting that names
// none, or that none is set. `lastError` is storeFolder's.
std::string storeFolderCause(DWORD lastError);

// The descriptor that a command works on, for messages: "the descriptor of 'FILE'" (of
// standard input for "-"), or of the current store file when `file` is null.
std::string descriptorSource(const char *file);

// Prints "ccsd: <message>" and "Try 'ccsd <command> --help'." and gives kExitUsage.
int usageError(const std::string &message, const char *command = nullptr);

// What the ICC options answer in a build without Little CMS: kExitUsage.
int iccUnsupported();

// What the X11 commands answer in a build without libX11 and libXrandr: kExitUsage.
int x11Unsupported();

// Prints "ccsd: <cause>" for a failure of the X server's and gives kExitLibraryFailure.
int x11Failure(const std::string &cause);

}  // namespace ccsd
