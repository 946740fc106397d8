/*
 * Turns the text of --icc-version into 2 or 4, with the caller's fallback already in place when
 * the option is absent or refused.
 */
#include "icc_version_option.h"

#include <string>

#include "status.h"

namespace ccsd {

std::optional<int> readIccVersionOption(const ParsedOptions &options, const char *command,
                                        int fallback, int *version) {
    *version = fallback;
    const char *text = optionValue(options, "icc-version");
    if (text == nullptr) return std::nullopt;
    const auto number = parseWholeNumber(text, 2, 4);
    // The range 2 to 4 admits 3, so it is refused here.
    if (!number || *number == 3)
        return usageError(std::string("--icc-version: '") + text + "' is not 2 or 4", command);
    *version = static_cast<int>(*number);
    return std::nullopt;
}

}  // namespace ccsd
