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

// Which part of a text a reading refused as no descriptor (ERROR_BAD_FORMAT).
enum class FormatFault {
    NotFound,      // not looked for
    Empty,         // nothing in it
    Header,        // the store's three header lines are not at its start
    Kind,          // its body names no known kind
    KindAndSpace,  // its kind and space make no record
    Numbers,       // a number of its body is malformed or missing
};

// Where the failing call worked; an empty text is one that is not known.
struct CallPlaces {
    std::string storeFolder;
    std::string file;       // the store file, or the user's file for ReadFile
    std::string lock;       // the update lock beside the store file
    std::string setting;    // what sets the store folder ("WINDIR=store"), where it has none
    std::string source;     // for Update: the user's file ("-": standard input) being stored
    std::string untrusted;  // for Update: a component on the folder's path that keeps it out
};

// The cause of a failure of `call` with result `code`, `lastError` read right after it.
std::string failureCause(LibraryCall call, int32_t code, DWORD lastError, const CallPlaces &places,
                         FormatFault fault = FormatFault::NotFound);

}  // namespace ccsd
