#include "arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ccsd {

std::optional<std::vector<ParsedOption>> parseOptions(const std::vector<std::string> &arguments,
                                                      const std::vector<KnownOption> &known,
                                                      std::string *error) {
    std::vector<ParsedOption> parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &word = arguments[i];
        if (word.rfind("--", 0) != 0 || word.size() == 2) {
            *error = "unexpected argument '" + word + "'";
            return std::nullopt;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const KnownOption *match = nullptr;
        for (const KnownOption &candidate : known)
            if (name == candidate.name) match = &candidate;
        if (match == nullptr) {
            *error = "unknown option '--" + name + "'";
            return std::nullopt;
        }
        ParsedOption option{name, {}};
        if (match->takesValue) {
            if (equals != std::string::npos) {
                option.value = word.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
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
    return parsed;
}

std::optional<std::vector<double>> parseNumberList(const std::string &text, size_t count) {
    std::vector<double> values;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) return std::nullopt;
        char *end = nullptr;
        errno = 0;
        const double value = std::strtod(item.c_str(), &end);
        if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
        values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

std::optional<long> parseWholeNumber(const std::string &text, long lowest, long highest) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace ccsd
