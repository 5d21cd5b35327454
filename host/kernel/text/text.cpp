// Plain text helpers (text.hpp).
#include "text/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace hostk::text {

// Upper-cases, compares, trims and cuts text byte by byte, checks UTF-8, and reads numbers without
// consulting a locale. The functions share no state. The trimming functions return views into the
// caller's bytes, which must outlive them. Only ParseNumber builds on another helper, TrimBlanks,
// and only after its integer path declines the text.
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

std::string_view TrimStart(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    // npos means s is empty or wholly made of chars; substr(npos) would throw.
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view TrimEnd(std::string_view s, std::string_view chars) {
    const std::size_t last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view UntilNul(std::string_view s) {
    // Without a NUL, find gives npos, the largest size_t, so min picks the size.
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // i + n is the sequence's last byte: E2 82 alone gives 0 + 2 >= 2 and is refused before
        // s[2] is read.
        if (i + n >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Indexed by n, the smallest code point that needs n + 1 bytes: C0 80 decodes to 0, below
        // 0x80, so it is overlong.
        const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

std::size_t FitUtf8(std::string_view text, std::size_t width) {
    if (text.size() <= width) {
        return text.size();
    }
    // text[n] is the first byte left out, in range because text is longer than width. For 61 C3 A9
    // and width 2, A9 moves n to 1, where C3 stops it.
    std::size_t n = width;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n; // text[n] continues a sequence: cut before the sequence's first byte
    }
    return n;
}

bool ParseNumber(std::string_view text, double& value) {
    // Fast path: a whole number of at most 15 digits is exact in a double.
    if (!text.empty() && text.size() <= 15) {
        std::size_t i = text[0] == '-' ? 1 : 0;
        int64_t n = 0;
        // A lone "-" has no digits and falls through to from_chars, which refuses it.
        bool digits = i < text.size();
        for (std::size_t k = i; k < text.size() && digits; ++k) {
            const char c = text[k];
            digits = c >= '0' && c <= '9';
            n = n * 10 + (c - '0');
        }
        if (digits) {
            // Negated as a double, so "-0" keeps its sign.
            value = i == 1 ? -static_cast<double>(n) : static_cast<double>(n);
            return true;
        }
    }
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars takes no "+", so it was removed; without this test "+-5" would read as -5.
        if (!s.empty() && s.front() == '-') {
            return false;
        }
    }
    if (s.empty()) {
        return false;
    }
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The end test refuses "12abc"; from_chars itself accepts "inf" and "nan", hence isfinite.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

} // namespace hostk::text
