// Reading a file that the user named, whole but bounded: a huge file, a device that never
// ends or an endless pipe is refused once the bound is reached, with no more read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ccsd {

// The bytes of `path` (a file, a pipe, a device; "-" is standard input, which stays open)
// when there are fewer than `refusedFrom`; nullopt with the reason in *error otherwise, or
// for a folder, a missing or unreadable file. `kind` names what the input should be, for
// the reason ("a descriptor").
std::optional<std::string> readBoundedInput(const std::string &path, size_t refusedFrom,
                                            const char *kind, std::string *error);

}  // namespace ccsd
