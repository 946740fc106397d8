// Reading the machine's current descriptor back.
//
// Names keep two words apart: to load is to bring a store file's bytes into memory (a block
// of the caller's, or the reading's own bytes); to read is to take a descriptor out of such
// bytes (text/descriptor_reader.h). getCurrentCSDInfo loads, then reads.
//
// Every call keeps its working state (the path, the loaded text, the position) to itself,
// so readings may run on several threads at once, and beside updates.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

extern "C" {

// Loads the whole current file into a new movable block one byte longer than the file: every
// byte of the file, the last one too, and a zero that ends the text. CSD_OK with the block in
// *text (freed with freeStoreText); CSD_ERR_FAIL when the path cannot be built; CSD_ERR_IO
// when the file is missing, not a regular file, empty, 65536 bytes or longer, or cannot be
// read whole; CSD_ERR_NOMEM when no block can be had. On failure the last error says why.
int32_t loadStoreText(HGLOBAL *text);

// The same for the store file at `path`.
int32_t loadStoreFile(const char *path, HGLOBAL *text);

// What the export CCSDGetInfo does (runtime/exports.cpp). Every argument may be null. The
// header lines are always read and tested; each text buffer receives at most 255 characters
// and a zero. With a record place a new record is read from the body; otherwise kind (and
// space) receive the codes of the body's names. On failure the last error says why
// (ERROR_FILE_NOT_FOUND, ERROR_BAD_FORMAT, ERROR_FILE_TOO_LARGE, ...).
int32_t getCurrentCSDInfo(HGLOBAL *record, char *version, char *creator, char *description,
                          int32_t *kind, int32_t *space);

}  // extern "C"
