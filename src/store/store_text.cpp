/*
 * Takes a store text apart front to back: three header lines, two body names, then a record or the
 * two codes. The steps share textPosition, so they must run in the text's order, and readBody
 * relies on the header lines having moved it to the body.
 */
#include "store/store_text.h"

#include "huereg.h"
#include "text/descriptor_reader.h"

namespace {

// The codes of the body's names, as the last reading read them.
int32_t kindRead = 0;
int32_t spaceRead = 0;

int32_t readBody(HGLOBAL text, HGLOBAL *record, int32_t *kind, int32_t *space) {
    kindRead = readNameToken(text, &textPosition);
    if (kindRead == -1) return CSD_ERR_FAIL;
    spaceRead = readNameToken(text, &textPosition);
    // An unknown space name fails only a cryptic record, whose fields depend on the space; table
    // records and callers wanting codes get CSD_SPACE_UNKNOWN.
    if (spaceRead == -1) spaceRead = CSD_SPACE_UNKNOWN;

    if (record != nullptr) {
        if (kindRead == CSD_KIND_CRYPTIC) {
            if (spaceRead == CSD_SPACE_UNKNOWN) return CSD_ERR_KIND;
            return readCrypticBody(text, &textPosition, record, kindRead, spaceRead);
        }
        if (kindRead == CSD_KIND_ONESTAGE || kindRead == CSD_KIND_TWOSTAGE)
            return readTableBody(text, &textPosition, record, kindRead, spaceRead);
        return CSD_ERR_KIND;  // the body began with a space name
    }
    *kind = kindRead;
    if (space != nullptr) *space = spaceRead;
    return CSD_OK;
}

}  // namespace

extern "C" int32_t readStoreText(HGLOBAL text, HGLOBAL *record, char *version, char *creator,
                                 char *description, int32_t *kind, int32_t *space) {
    textPosition = 0;
    int32_t result = readSignatureLine(text, &textPosition, version);
    if (result == CSD_OK) result = readTaggedLine(text, &textPosition, kCreatorTag, creator);
    if (result == CSD_OK) result = readTaggedLine(text, &textPosition, kDescriptionTag, description);
    // This test lets readBody write *kind unchecked when record is null; space given alone stays
    // unwritten.
    if (result != CSD_OK || (record == nullptr && kind == nullptr)) return result;
    return readBody(text, record, kind, space);
}
