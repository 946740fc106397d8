/*
 * Picks the two header texts, updates the current descriptor with them and turns a failure into an
 * exit status, with the record freed either way.
 */
#include "record_storing.h"

#include "huereg.h"
#include "status.h"

namespace ccsd {

namespace {

constexpr char kDefaultCreator[] = "ccsd";

}  // namespace

int storeRecord(HGLOBAL record, const HeaderTexts &given, const HeaderTexts &fallback,
                const char *source) {
    // An empty fallback creator counts as missing, but an empty one given by the user is passed on
    // as it is.
    const char *creator = given.creator != nullptr ? given.creator
                          : fallback.creator != nullptr && *fallback.creator != '\0'
                              ? fallback.creator
                              : kDefaultCreator;
    const char *description = given.description != nullptr      ? given.description
                              : fallback.description != nullptr ? fallback.description
                                                                : "";
    SetLastError(ERROR_SUCCESS);  // a cause left from before is not this call's
    const int32_t result = CCSDUpdate(record, creator, description);
    // Read before GlobalFree, which may set the last error itself.
    const DWORD lastError = GetLastError();
    GlobalFree(record);
    if (result != CSD_OK)
        return callFailure(LibraryCall::Update, result, lastError, source != nullptr ? source : "");
    return kExitOk;
}

}  // namespace ccsd
