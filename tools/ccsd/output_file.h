// Writing what a command makes to the file that the user named, or to standard output for
// "-", and telling when it did not all arrive.
#pragma once

#include <string>

namespace ccsd {

// Writes `bytes` to `path` (created, or emptied first), or to standard output for "-".
// False with the reason, the file named, in *error.
bool writeOutputFile(const std::string &path, const std::string &bytes, std::string *error);

// Writes `bytes` to standard output as it is (no line-end translation).
void writeStandardOutput(const std::string &bytes);

// Flushes standard output; false with the reason in *error when something written to it
// did not arrive (a full disk, a closed pipe).
bool flushStandardOutput(std::string *error);

}  // namespace ccsd
