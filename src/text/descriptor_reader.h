// Reading a loaded store text back into its parts: the header texts, the kind and space
// codes, and a new record.
//
// The loaded text is a movable block holding the store file's bytes, all of them, and a zero
// after them. The steps are called in the order of the file; each one starts at
// *position, advances it past what it read and the whitespace (LF, CR, blank) that follows,
// and locks the text only for its own duration. A text ends at its first zero from the
// position on, or at the end of its block; no step reads beyond that. A text block that
// cannot be locked reads as an empty text. `position` must not be null.
//
// The position is the caller's and the steps keep nothing between calls, so readings of
// different texts may run on several threads at once (a name is ended in place, so one text
// is read by one reading at a time).
#pragma once

#include <cstdint>

#include "platform/win32api.h"
#include "text/store_header.h"

extern "C" {

// Tests the first line's signature (kStoreSignature, its final blank included) at the
// position and copies the rest of the line (up to CR, LF or the end) into `version` when it
// is not null: at most kHeaderTextMaxLength (255) characters and a zero, so a buffer of 256
// bytes holds any line; a longer line is cut there and still skipped whole. CSD_OK, or
// CSD_ERR_IO with the position unchanged when the signature differs or the text ends before
// it is complete.
int32_t readSignatureLine(HGLOBAL text, int32_t *position, char *version);

// The same with `tag` (kCreatorTag or kDescriptionTag) in place of the signature and
// `out` in place of the version buffer.
int32_t readTaggedLine(HGLOBAL text, int32_t *position, const char *tag, char *out);

// Reads one name (up to a zero, LF, CR or blank), ends it in place with a zero and gives its
// code from the name table, or -1 for a name the table does not hold, "unknown" and the
// empty name.
int32_t readNameToken(HGLOBAL text, int32_t *position);

// Reads 3 sizes for OneStage and 6 for TwoStage into `sizes` and gives n, the sum of the
// positive ones; for any other kind it reads nothing and gives 0. A size without digits is 0
// and consumes nothing; leading zeros are read by value. CSD_ERR_IO when a size or the sum
// exceeds the int32 range (such a size is stored as INT32_MAX).
int32_t readTableSizes(HGLOBAL text, int32_t *position, int32_t kind, int32_t *sizes);

// Reads `count` numbers (digits, a point, digits; no sign, no exponent) into `values`,
// storing each value as its digits go. CSD_OK, or -1 at the first malformed number: the
// values before it stay stored and it holds what its integer part gave.
int32_t readDecimals(HGLOBAL text, int32_t *position, int32_t count, double *values);

// Makes a new 224-byte Cryptic record, puts its handle in *record at once and reads the
// points (and for RGBExp the matrix and exponents). CSD_OK; CSD_ERR_NOMEM with null in
// *record; CSD_ERR_KIND for a space other than RGBExp, CIEXYZ and CIELAB; CSD_ERR_IO for a
// malformed or missing number. After CSD_ERR_KIND or CSD_ERR_IO the partly filled record in
// *record belongs to the caller.
int32_t readCrypticBody(HGLOBAL text, int32_t *position, HGLOBAL *record, int32_t kind,
                        int32_t space);

// Reads the sizes, makes a new record of 224 + 8 * n bytes, puts its handle in *record at
// once and reads the points, the matrices and the n samples. CSD_OK; CSD_ERR_NOMEM with null
// in *record; CSD_ERR_IO for a malformed or missing number (record in *record, the caller's).
// Sizes that overflow, 224 + 8 * n beyond the int32 range, or more samples than characters
// left give CSD_ERR_IO before anything is allocated, *record untouched.
int32_t readTableBody(HGLOBAL text, int32_t *position, HGLOBAL *record, int32_t kind,
                      int32_t space);

// Reads a whole loaded text, from its start, with the results of CCSDGetInfo (without the
// loading): the three header lines are always read and tested; with a record place a new
// record is read from the body, otherwise kind (and space) receive the codes of the body's
// names; with neither, the body is not read. The text stays the caller's.
int32_t readStoreText(HGLOBAL text, HGLOBAL *record, char *version, char *creator,
                      char *description, int32_t *kind, int32_t *space);

// The same over `size` bytes of text in memory that end with a zero, which the reading
// changes in place as readStoreText changes its block.
int32_t readStoreBytes(char *bytes, int32_t size, HGLOBAL *record, char *version, char *creator,
                       char *description, int32_t *kind, int32_t *space);

// Frees the loaded text's block; gives CSD_OK.
int32_t freeStoreText(HGLOBAL text);

}  // extern "C"
