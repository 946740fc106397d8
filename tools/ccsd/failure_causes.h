// Why a library call failed, in words. A failing call leaves its cause in the thread's last
// error, as Windows calls do; where that is 0 or no cause the library leaves, the call's
// result code says what it can.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32api.h"

namespace ccsd {

enum class LibraryCall {
    ReadCurrent,  // CCSDGetInfo: the current descriptor
    ReadFile,     // the reading of a store file or body text that the user named
    Update,       // CCSDUpdate
};

// Where the failing call worked; an empty path is one that is not known.
struct CallPlaces {
    std::string storeFolder;
    std::string file;  // the store file, or the user's file for ReadFile
};

// The cause of a failure of `call` with result `code`, `lastError` read right after it.
std::string failureCause(LibraryCall call, int32_t code, DWORD lastError, const CallPlaces &places);

}  // namespace ccsd
