/*
 * Turns a command's words into name/value pairs and its value texts into numbers. parseOptions
 * reads the words left to right, checks each against the table of known options and looks for
 * repeats only at the end, so optionValue and hasOption can stop at the first match in its result.
 * givesOptionWord works on the raw words instead, so it can answer even for a command line that
 * parseOptions would refuse. The number parsers stand apart and take one text each.
 */
#include "arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ccsd {

namespace {

constexpr char kEndOfOptions[] = "--";

const KnownOption *findKnown(std::span<const KnownOption> known, const std::string &name) {
    for (const KnownOption &candidate : known)
        if (name == candidate.name) return &candidate;
    return nullptr;
}

// The size test keeps a bare "--" out, since that word ends the options and names none.
bool isLongOption(const std::string &word) {
    return word.size() > 2 && word.rfind("--", 0) == 0;
}

// The name of a long option word, without its dashes and any "=VALUE".
std::string optionName(const std::string &word) {
    // For "--from=a=b" the first '=' is at 6, so 4 characters from 2 on give "from". Without '=',
    // npos - 2 is still far beyond the word's end and substr stops there.
    return word.substr(2, word.find('=') - 2);
}

// The first option given a second time, or null.
const ParsedOption *firstRepeatedOption(const ParsedOptions &options) {
    // The outer loop runs over the later occurrence: for a, b, b, a it returns the second b, not
    // the second a.
    for (size_t i = 0; i < options.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (options[j].name == options[i].name) return &options[i];
    return nullptr;
}

}  // namespace

std::optional<ParsedOptions> parseOptions(const Arguments &arguments,
                                          std::span<const KnownOption> known, std::string *error) {
    ParsedOptions parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        if (word == kEndOfOptions) {
            if (i + 1 == arguments.size()) break;
            *error = "unexpected argument '" + arguments[i + 1] + "'";
            return std::nullopt;
        }
        if (!isLongOption(word)) {
            *error = word.size() > 1 && word[0] == '-' ? "unknown option '" + word + "'"
                                                       : "unexpected argument '" + word + "'";
            return std::nullopt;
        }
        const size_t equals = word.find('=');
        const std::string name = optionName(word);
        const KnownOption *match = findKnown(known, name);
        if (match == nullptr) {
            *error = "unknown option '--" + name + "'";
            return std::nullopt;
        }
        ParsedOption option{name, {}};
        if (match->takesValue) {
            if (equals != std::string::npos) {
                // Only the first '=' separates, so "--from=a=b" has the value "a=b"; "--from="
                // gives an empty value and takes no further word.
                option.value = word.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // Stepping i here keeps the value from being read as an option itself, even when
                // it is "--".
                option.value = arguments[++i];
            } else {
                *error = "option '--" + name + "' needs a value";
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            *error = "option '--" + name + "' takes no value";
            return std::nullopt;
        }
        parsed.push_back(option);
    }
    if (const ParsedOption *repeated = firstRepeatedOption(parsed)) {
        // Never null here: a name enters `parsed` only after findKnown has found it.
        const KnownOption *match = findKnown(known, repeated->name);
        *error = "--" + repeated->name + " is given twice";
        if (match->twiceAdvice != nullptr) *error += std::string(": ") + match->twiceAdvice;
        return std::nullopt;
    }
    return parsed;
}

bool givesOptionWord(const Arguments &arguments, std::span<const KnownOption> known,
                     std::initializer_list<std::string_view> words) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        if (word == kEndOfOptions) return false;
        for (const std::string_view asked : words)
            if (word == asked) return true;
        // With "--name=VALUE" the value is in the same word, so the next word must still be looked
        // at.
        if (isLongOption(word) && word.find('=') == std::string::npos) {
            const KnownOption *match = findKnown(known, optionName(word));
            if (match != nullptr && match->takesValue) ++i;  // its value, whatever it says
        }
    }
    return false;
}

const char *optionValue(const ParsedOptions &options, std::string_view name) {
    // The pointer belongs to `options` and lasts no longer than it does unchanged. A flag that is
    // given yields "", not null.
    for (const ParsedOption &option : options)
        if (option.name == name) return option.value.c_str();
    return nullptr;
}

bool hasOption(const ParsedOptions &options, std::string_view name) {
    for (const ParsedOption &option : options)
        if (option.name == name) return true;
    return false;
}

std::optional<std::vector<double>> parseNumberList(const std::string &text, size_t count) {
    std::vector<double> values;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches "", "1,,2" and the end of "1,2,"; strtod would read an empty item as 0 and stop
        // at its end, as if all were well.
        if (item.empty()) return std::nullopt;
        char *end = nullptr;
        errno = 0;
        const double value = std::strtod(item.c_str(), &end);
        // isfinite is needed besides ERANGE because strtod accepts "inf" and "nan" without an
        // error.
        if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
        values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

std::optional<long> parseWholeNumber(const std::string &text, long lowest, long highest) {
    // strtol gives 0 for an empty text with `end` at the terminator, which would pass as a number.
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Out of range, strtol returns LONG_MIN or LONG_MAX, which the bounds alone could let through.
    if (*end != '\0' || errno == ERANGE || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace ccsd
