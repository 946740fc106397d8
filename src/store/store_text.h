// The reading of a loaded store text, shared by CCSDGetInfo and by tools that take a store
// file from elsewhere.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// Reads the header lines and, when asked, the body of a loaded text (a block holding the
// file's bytes and a zero): the places and results of CCSDGetInfo, without the loading.
// The text stays the caller's. One reading at a time per process.
int32_t readStoreText(HGLOBAL text, HGLOBAL *record, char *version, char *creator,
                      char *description, int32_t *kind, int32_t *space);

}  // extern "C"
