// The causes that the library leaves in the last error, in words.
#pragma once

#include <cstdint>

#include "huereg.h"  // on the host, the export's declaration comes first

extern "C" {

// The English words of a Win32 cause that the library leaves (a static text, never null),
// or of one it does not leave. Places are named without their paths ("the store folder",
// "the store file", "the update lock", "the store folder's setting"), so that a caller that
// knows the paths can name them. On the host this is the export CCSDErrorText (huereg.h);
// on Windows, where callers have FormatMessage, it is not exported, and the tool calls it
// from the library's objects.
const char *CCSDErrorText(uint32_t cause);

}  // extern "C"
