// The last step of a set: the built record stored as the current descriptor.
#pragma once

#include "platform/win32api.h"

namespace ccsd {

// Header texts of a descriptor; null: not given.
struct HeaderTexts {
    const char *creator = nullptr;
    const char *description = nullptr;
};

// Stores `record` and frees it. Each text is the user's (`given`), else the source's
// (`fallback`, a preset's or a file's), else the tool's default: "ccsd" as creator, no
// description. `source` is the user's file the record was read from, or null.
int storeRecord(HGLOBAL record, const HeaderTexts &given, const HeaderTexts &fallback,
                const char *source);

}  // namespace ccsd
