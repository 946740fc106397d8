// Where a command's descriptor comes from: the machine's current one, or a file holding a
// store file or a bare body text.
#pragma once

#include <cstdint>
#include <string>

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

// The current descriptor through CCSDGetInfo; its result code.
int32_t readCurrentDescriptor(Descriptor *out);

// The descriptor in a file: a whole store file, or a body text alone (then the header texts
// are empty). The library's result code; CSD_ERR_IO with *fileError set when the file cannot
// be read at all.
int32_t readDescriptorFile(const std::string &path, Descriptor *out, std::string *fileError);

}  // namespace ccsd
