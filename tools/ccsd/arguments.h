// The command line: options of the form --name VALUE (or --name=VALUE) and flags.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ccsd {

struct KnownOption {
    const char *name;  // without the leading dashes
    bool takesValue;
};

struct ParsedOption {
    std::string name;
    std::string value;
};

// Splits `arguments` by the `known` options. On a word that is no option, an unknown option or a
// missing value, gives nullopt with the reason in *error.
std::optional<std::vector<ParsedOption>> parseOptions(const std::vector<std::string> &arguments,
                                                      const std::vector<KnownOption> &known,
                                                      std::string *error);

// `count` comma-separated finite numbers; nullopt when the text is anything else.
std::optional<std::vector<double>> parseNumberList(const std::string &text, size_t count);

// A whole decimal number from `lowest` to `highest`; nullopt otherwise.
std::optional<long> parseWholeNumber(const std::string &text, long lowest, long highest);

}  // namespace ccsd
