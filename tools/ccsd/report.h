// A descriptor as `show` prints it: aligned lines for people, or one JSON object.
#pragma once

#include <string>

#include "descriptor_source.h"

namespace ccsd {

std::string describeForPeople(const Descriptor &descriptor);

// One JSON object on one line, ended by a line feed: header texts as UTF-8 (see
// utf8_text.h), numbers at the decimals the store writes.
std::string describeAsJson(const Descriptor &descriptor);

}  // namespace ccsd
