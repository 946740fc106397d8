// The command line, as GNU programs read it: options of the form --name VALUE (or
// --name=VALUE) and flags; "--" ends the options. No option may be given twice.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ccsd {

// The words after the command's name.
using Arguments = std::vector<std::string>;

struct KnownOption {
    const char *name;  // without the leading dashes
    bool takesValue;
    const char *twiceAdvice = nullptr;  // what the refusal of it given twice adds, if anything
};

struct ParsedOption {
    std::string name;
    std::string value;
};

using ParsedOptions = std::vector<ParsedOption>;

// Splits `arguments` by the `known` options. An option that takes a value takes the next
// word whatever it is ("--from -", "--gamma -1"). The commands take no operands, so a word
// that is no option, and every word after "--", is refused, and so is an option given twice
// (after the words are read), rather than one of them silently winning. On such a word, an
// unknown option, a missing value or a repeat, gives nullopt with the reason in *error.
std::optional<ParsedOptions> parseOptions(const Arguments &arguments,
                                          std::span<const KnownOption> known, std::string *error);

// Whether one of `words` ("--help", "-h") is given as an option: before any "--", and not as
// the value of one of the `known` options that take one.
bool givesOptionWord(const Arguments &arguments, std::span<const KnownOption> known,
                     std::initializer_list<std::string_view> words);

// The value of the option `name`, or null when it is not given.
const char *optionValue(const ParsedOptions &options, std::string_view name);

// Whether the option `name` is given.
bool hasOption(const ParsedOptions &options, std::string_view name);

// `count` comma-separated finite numbers; nullopt when the text is anything else.
std::optional<std::vector<double>> parseNumberList(const std::string &text, size_t count);

// A whole decimal number from `lowest` to `highest`; nullopt otherwise.
std::optional<long> parseWholeNumber(const std::string &text, long lowest, long highest);

}  // namespace ccsd
