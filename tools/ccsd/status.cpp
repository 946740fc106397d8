#include "status.h"

#include <cstdio>

#include "huereg.h"

namespace ccsd {

const char *resultName(int32_t code) {
    switch (code) {
        case CSD_OK: return "CSD_OK";
        case CSD_EXPONENTS: return "CSD_EXPONENTS";
        case CSD_DEFAULTED: return "CSD_DEFAULTED";
        case CSD_ERR_FAIL: return "CSD_ERR_FAIL";
        case CSD_ERR_NOMEM: return "CSD_ERR_NOMEM";
        case CSD_ERR_KIND: return "CSD_ERR_KIND";
        case CSD_ERR_IO: return "CSD_ERR_IO";
        case CSD_ERR_HANDLE: return "CSD_ERR_HANDLE";
        case CSD_ERR_NOTRGB: return "CSD_ERR_NOTRGB";
        case CSD_ERR_ALLOC: return "CSD_ERR_ALLOC";
        case CSD_ERR_VALUE: return "CSD_ERR_VALUE";
        default: return "unknown result";
    }
}

int libraryFailure(const std::string &cause, int32_t code) {
    std::fprintf(stderr, "ccsd: %s (%s, %d)\n", cause.c_str(), resultName(code), static_cast<int>(code));
    return kExitLibraryFailure;
}

int usageError(const std::string &message, const char *command) {
    std::fprintf(stderr, "ccsd: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'ccsd %s%s--help'.\n", command != nullptr ? command : "",
                 command != nullptr ? " " : "");
    return kExitUsage;
}

}  // namespace ccsd
