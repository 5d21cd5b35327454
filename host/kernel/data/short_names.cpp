// Short names (short_names.hpp).
#include "data/short_names.hpp"

#include <string>
#include <unordered_set>

namespace hostk::data {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '@' || c == '#';
}

} // namespace

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::size_t FitUtf8(std::string_view text, std::size_t width) {
    if (text.size() <= width) {
        return text.size();
    }
    std::size_t n = width;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n; // text[n] continues a sequence: cut before the sequence's first byte
    }
    return n;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > kNameWidth) {
        return false;
    }
    if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        if (!IsNameChar(c)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> MakeShortNames(const std::vector<std::string>& names) {
    std::vector<std::string> result(names.size());
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (IsPlainName(names[i])) {
            result[i] = names[i];
            taken.insert(UpperAscii(names[i]));
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!result[i].empty()) {
            continue;
        }
        std::string base;
        for (char c : names[i]) {
            base.push_back(IsNameChar(c) ? c : '_');
        }
        base = UpperAscii(base);
        if (base.empty() || (base[0] >= '0' && base[0] <= '9') || base[0] == '.') {
            base.insert(base.begin(), 'V');
        }
        std::string candidate = base.substr(0, kNameWidth);
        for (int k = 2; taken.count(candidate) != 0; ++k) {
            std::string suffix = std::to_string(k);
            candidate = base.substr(0, kNameWidth - suffix.size()) + suffix;
        }
        taken.insert(candidate);
        result[i] = candidate;
    }
    return result;
}

} // namespace hostk::data
