// Making a record the machine's current descriptor.
//
// The whole store file is written under the temporary name, flushed, and moved over the
// current file in one step, so that a reader always finds the old descriptor or the new one
// whole. Within one process updates must not overlap: the caller serializes them.
#pragma once

#include <cstdint>

#include "platform/win32api.h"
#include "text/store_header.h"

extern "C" {

// A store file this long or longer is refused by readers, so no update writes one.
inline constexpr int32_t kStoreFileLimit = 65536;

// Creates (or truncates) the temporary file. 0 with the open handle in *file, or -1.
int32_t createTempFile(HFILE *file);

// Writes the text's bytes before its zero; 0 when every byte was written, else -1.
int32_t writeText(HFILE file, const char *text);

// Flushes and closes the temporary file, moves it over the current file and posts the
// change message. CSD_OK, CSD_ERR_IO (flush or close failed) or CSD_ERR_FAIL (replace
// failed); on failure the current file is as it was and the temporary file is removed.
int32_t commitTempFile(HFILE file);

// Moves the temporary file over the current one in one step; 0, or -1 with the current
// file as it was.
int32_t replaceCurrentFile(void);

// The exported update (ordinal 7).
int32_t WINAPI CCSDUpdate(HGLOBAL record, const char *creator, const char *description);

}  // extern "C"
