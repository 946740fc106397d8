// How messages name a file that the user gave: quoted, or the standard stream that "-"
// stands for.
#pragma once

#include <string>

namespace ccsd {

// "-" names standard input or output, as in other command-line tools.
inline bool isStandardStream(const std::string &path) {
    return path == "-";
}

// "'PATH'", or "standard input" for "-".
inline std::string shownInput(const std::string &path) {
    return isStandardStream(path) ? "standard input" : "'" + path + "'";
}

// "'PATH'", or "standard output" for "-".
inline std::string shownOutput(const std::string &path) {
    return isStandardStream(path) ? "standard output" : "'" + path + "'";
}

}  // namespace ccsd
