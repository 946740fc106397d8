// A strict JSON reader for the tests of ccsd's output, and the UTF-8 check it uses.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace huereg_test {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no sequence cut short.
bool isUtf8(const std::string &text);

// Appends the UTF-8 form of the code point `code`.
void appendUtf8(std::string *out, uint32_t code);

// A JSON text read as strictly as the JSON standard asks (UTF-8, no raw control characters in
// strings, escapes and numbers by the grammar) and flattened to paths ("kind.name",
// "whitePoint[1]") and the values' texts, strings decoded.
class FlatJson {
public:
    explicit FlatJson(const std::string &text) : text_(text) {
        skipBlanks();
        ok_ = isUtf8(text) && value("") && (skipBlanks(), at_ == text_.size());
    }
    bool ok() const { return ok_; }
    bool has(const std::string &path) const { return values_.count(path) > 0; }
    std::string text(const std::string &path) const { return has(path) ? values_.at(path) : "<none>"; }
    double number(const std::string &path) const { return std::strtod(text(path).c_str(), nullptr); }

private:
    void skipBlanks() {
        while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos) ++at_;
    }
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    bool hexQuad(uint32_t *code) {
        if (at_ + 4 > text_.size()) return false;
        *code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            *code = *code * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
        }
        return true;
    }
    bool escape(std::string *out) {
        if (at_ >= text_.size()) return false;
        const char c = text_[at_++];
        const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
        if (simple.find(c) != std::string::npos) return *out += meant[simple.find(c)], true;
        uint32_t code = 0;
        if (c != 'u' || !hexQuad(&code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {  // a surrogate pair
            uint32_t low = 0;
            if (text_.compare(at_, 2, "\\u") != 0 || (at_ += 2, !hexQuad(&low)) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, code);
        return true;
    }
    bool string(std::string *out) {
        if (!take('"')) return false;
        out->clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(out)) return false;
            } else {
                *out += static_cast<char>(c);
            }
        }
        return take('"');
    }
    // A number by the grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, or a literal.
    bool scalar(std::string *out) {
        for (const char *literal : {"true", "false", "null"})
            if (text_.compare(at_, std::strlen(literal), literal) == 0) return at_ += std::strlen(literal), *out = literal, true;
        const size_t start = at_;
        const auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const size_t integer = at_;
        if (digits() == 0 || (text_[integer] == '0' && at_ - integer > 1)) return false;
        if (at_ < text_.size() && text_[at_] == '.' && (++at_, digits() == 0)) return false;
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) return false;
        }
        *out = text_.substr(start, at_ - start);
        return true;
    }
    bool value(const std::string &path) {
        skipBlanks();
        if (take('{')) {
            if (take('}')) return true;
            do {
                std::string key;
                if (!(skipBlanks(), string(&key)) || !take(':') || !value(path.empty() ? key : path + "." + key)) return false;
            } while (take(','));
            return take('}');
        }
        if (take('[')) {
            if (take(']')) return true;
            int index = 0;
            do {
                if (!value(path + "[" + std::to_string(index++) + "]")) return false;
            } while (take(','));
            return take(']');
        }
        std::string item;
        if (!(at_ < text_.size() && text_[at_] == '"' ? string(&item) : scalar(&item))) return false;
        values_[path] = item;
        return true;
    }

    std::string text_;
    size_t at_ = 0;
    bool ok_ = false;
    std::map<std::string, std::string> values_;
};

}  // namespace huereg_test
