// Making a record the machine's current descriptor.
//
// The whole store file is written under the temporary name, flushed, and moved over the
// current file in one step, so that a reader always finds the old descriptor or the new one
// whole. Every call keeps its working state (paths, handles, the body) to itself; updates of
// one process take turns through the update lock, as updates of different processes do.
#pragma once

#include <cstdint>

#include "platform/update_folder.h"
#include "platform/win32api.h"
#include "store/store_paths.h"
#include "text/store_format.h"
#include "text/store_header.h"

extern "C" {

// The steps below work in `folder`, the store folder opened once for the whole update.

// Creates the temporary file anew. 0 with the open handle in *file, or -1.
int32_t createTempFile(const UpdateFolder &folder, const StorePaths *paths, HFILE *file);

// Writes the text's bytes before its zero; 0 when every byte was written, else -1.
int32_t writeText(HFILE file, const char *text);

// Flushes and closes the temporary file, moves it over the current file and posts the
// change message. CSD_OK, CSD_ERR_IO (flush or close failed) or CSD_ERR_FAIL (replace
// failed); on failure the current file is as it was and the temporary file is removed.
int32_t commitTempFile(const UpdateFolder &folder, const StorePaths *paths, HFILE file);

// Moves the temporary file over the current one in one step; 0, or -1 with the current
// file as it was.
int32_t replaceCurrentFile(const UpdateFolder &folder, const StorePaths *paths);

// Opens the store folder, and under the update lock writes the store file's text (up to its
// zero) under the temporary name in one write and commits it. CSD_OK; CSD_ERR_FAIL when the
// folder, the lock or the temporary file cannot be had or the replace fails; CSD_ERR_IO when the
// write, the flush or the close fails. The current file is replaced whole or not at all.
int32_t writeStoreFiles(const StorePaths *paths, const char *file);

// What the export CCSDUpdate does (runtime/exports.cpp): makes the record the machine's
// current descriptor and posts the change message. On failure the last error says why:
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (a header text that would not read back),
// ERROR_BAD_FORMAT (a record that cannot be written), ERROR_FILE_TOO_LARGE,
// ERROR_NOT_ENOUGH_MEMORY (no block for the file's text),
// ERROR_LOCK_VIOLATION (another update held the lock too long), or what the system gave for
// the file step that failed.
int32_t updateCurrentCSD(HGLOBAL record, const char *creator, const char *description);

}  // extern "C"
