// Where a command's descriptor comes from: the machine's current one, or a file holding a
// store file or a bare body text.
#pragma once

#include <cstdint>
#include <string>

#include "failure_causes.h"
#include "huereg.h"
#include "platform/win32api.h"

namespace ccsd {

// A descriptor read back, with its header texts. Frees its record.
struct Descriptor {
    HGLOBAL record = nullptr;
    std::string version;
    std::string creator;
    std::string description;

    Descriptor() = default;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();
};

// How a reading went: the library's result code and the cause it left in the last error
// (read right after the call), or the reason when a file cannot be read at all.
struct ReadOutcome {
    int32_t code = CSD_OK;
    DWORD lastError = ERROR_SUCCESS;
    FormatFault fault = FormatFault::NotFound;  // for ERROR_BAD_FORMAT: the part refused
    std::string fileError;                      // set with code CSD_ERR_IO
};

// The current descriptor through CCSDGetInfo.
ReadOutcome readCurrentDescriptor(Descriptor *out);

// The descriptor in a file ("-": standard input): a whole store file, or a body text alone
// (then the header texts are empty). The file is read only up to the size of a store file.
ReadOutcome readDescriptorFile(const std::string &path, Descriptor *out);

}  // namespace ccsd
