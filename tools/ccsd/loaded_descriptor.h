// The descriptor a command works on, read with its failure reported in the tool's words.
#pragma once

#include <optional>

#include "descriptor_source.h"
#include "transfer_curves.h"

namespace ccsd {

// The descriptor of `file` ("-": standard input), or the current one when it is null; the
// exit status of a failure, which is reported.
std::optional<int> loadDescriptor(const char *file, Descriptor *descriptor);

// The current descriptor as loadDescriptor gives it, except that there being none is no
// failure: *missing is set then, and nothing is reported.
std::optional<int> loadCurrentDescriptorIfAny(Descriptor *descriptor, bool *missing);

// The primaries, white, matrix and curves of that descriptor, which `file` names as
// loadDescriptor does; the exit status of a failure (no RGB descriptor), which is reported.
std::optional<int> loadRgbDescriptor(const Descriptor &descriptor, const char *file,
                                     RgbDescriptor *rgb);

}  // namespace ccsd
