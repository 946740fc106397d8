// Reading the machine's current descriptor back.
//
// Within one process readings must not overlap: the caller serializes them.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// Loads the whole current file into a new movable block of exactly its size, with its last
// byte (the LF that ends every stored file) replaced by a zero. CSD_OK with the block in
// *text (freed with freeStoreText); CSD_ERR_FAIL when the path cannot be built; CSD_ERR_IO
// when the file is missing, empty, 65536 bytes or longer, or cannot be read whole;
// CSD_ERR_NOMEM when no block can be had.
int32_t loadStoreText(HGLOBAL *text);

// The exported reading (ordinal 12). Every argument may be null. The header lines are always
// read and tested; each text buffer receives at most 255 characters and a zero. With a
// record place a new record is read from the body; otherwise kind (and space) receive the
// codes of the body's names.
int32_t WINAPI CCSDGetInfo(HGLOBAL *record, char *version, char *creator, char *description,
                           int32_t *kind, int32_t *space);

}  // extern "C"
