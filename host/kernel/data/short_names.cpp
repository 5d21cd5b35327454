// Short names (short_names.hpp).
#include "data/short_names.hpp"

#include "text/text.hpp"

#include <string>
#include <unordered_set>

namespace hostk::data {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == '@' || c == '#';
}

} // namespace

// Working through unsigned-looking ranges is not needed here: a byte outside ASCII matches none of
// them, so a name holding one is not plain and goes to the second pass of MakeShortNames.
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

// Two passes: the plain names claim their places first, so that a derived name earlier in the list
// cannot take the name of a plain one after it.
std::vector<std::string> MakeShortNames(const std::vector<std::string>& names) {
    std::vector<std::string> result(names.size());
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (IsPlainName(names[i])) {
            result[i] = names[i];
            taken.insert(text::UpperAscii(names[i]));
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the first pass can have filled this entry, and a plain name is never empty.
        if (!result[i].empty()) {
            continue;
        }
        std::string base;
        for (char c : names[i]) {
            base.push_back(IsNameChar(c) ? c : '_');
        }
        base = text::UpperAscii(base);
        // An empty name becomes "V" here.
        if (base.empty() || (base[0] >= '0' && base[0] <= '9') || base[0] == '.') {
            base.insert(base.begin(), 'V');
        }
        std::string candidate = base.substr(0, kNameWidth);
        // The suffix replaces the end of base, not of the last candidate, so suffixes do not pile
        // up: HOUSEHOLD_INCOME gives HOUSEHOLD_IN, then HOUSEHOLD_I2, and at k = 10 HOUSEHOLD_10.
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
