// Names of kind and space codes, and the codes of names.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A name buffer of this many bytes holds any name with its terminating zero.
inline constexpr int kCsdNameBufferSize = 9;

// Selector CSD_CLASS_KIND: writes the kind's name and gives CSD_OK, or gives CSD_ERR_KIND and
// leaves the buffer untouched. Any other selector: a space; the four known codes give their
// name and CSD_OK, any other code gives "unknown" and CSD_SPACE_UNKNOWN.
int32_t csdCodeToName(int32_t selector, int32_t code, char *name);

// The code whose name equals the whole text exactly (case-sensitive), or -1 for a null
// pointer, an empty text, "unknown" and every other text. Kind and space names share one
// table; the caller checks the class of the code it got.
int32_t csdNameToCode(const char *name);

}  // extern "C"

namespace huereg {

// csdNameToCode of the `length` characters at `name`, which need not end with a zero.
int32_t nameCodeOf(const char *name, size_t length);

}  // namespace huereg
