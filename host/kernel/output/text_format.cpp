// Number and text formatting of the host kernel.
#include "output/text_format.hpp"

#include "missing.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace hostk::out {

namespace {

// Turns numbers and text into strings of limited width. FormatValue tries one spelling after
// another, first fixed notation with ever fewer decimals, then scientific with ever fewer digits,
// and returns the first that fits; Fixed and Scientific build the candidates. The other functions
// cut, pad or escape text, and no state is kept between calls.
constexpr int32_t kMaxDecimals = 20;

//! Fixed notation; a result that rounds to zero loses its minus sign.
std::string Fixed(double value, int32_t decimals) {
    std::string s = fmt::format("{:.{}f}", value, decimals);
    // With two decimals, -0.004 is formatted as "-0.00"; as it holds nothing but the minus, zeros
    // and the point, it becomes "0.00".
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1);
    }
    return s;
}

//! Scientific notation with digits after the point, exponent without '+' padding: 1.5e+10, 2e-7.
std::string Scientific(double value, int32_t digits) {
    std::string s = fmt::format("{:.{}e}", value, digits);
    const auto e = s.find('e');
    std::string mantissa = s.substr(0, e);
    const char sign = s[e + 1];
    std::string exponent = s.substr(e + 2);
    // fmt writes at least two exponent digits, so "05" becomes "5". For "00" the search finds
    // nothing, and the bound of size - 1 keeps one zero.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + 'e' + sign + exponent;
}

} // namespace

std::string FormatValue(double value, int32_t width, int32_t decimals) {
    if (width <= 0) {
        return {};
    }
    const auto fits = [width](const std::string& s) { return static_cast<int32_t>(s.size()) <= width; };
    if (IsMissing(value)) {
        return ".";
    }
    if (!std::isfinite(value)) {
        std::string s = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
        return fits(s) ? s : std::string(static_cast<std::size_t>(width), '*');
    }
    decimals = std::clamp(decimals, -1, kMaxDecimals);
    // 1234.567 in width 6 with 3 decimals: "1234.567" and "1234.57" are too long, "1234.6" is
    // returned. With decimals -1 the loop does not run and the whole number is tried below.
    for (int32_t d = decimals; d >= 0; --d) {
        std::string s = Fixed(value, d);
        if (fits(s)) {
            return s;
        }
    }
    if (decimals < 0) {
        std::string s = Fixed(value, 0);
        if (fits(s)) {
            return s;
        }
    }
    // Starts with at least one digit, also for decimals -1: 123456789 in width 5 is too long as
    // "1.2e+8" and fits as "1e+8".
    for (int32_t digits = std::max(decimals, 1); digits >= 0; --digits) {
        std::string s = Scientific(value, digits);
        if (fits(s)) {
            return s;
        }
    }
    return std::string(static_cast<std::size_t>(width), '*');
}

std::string RightAlign(std::string_view text, int32_t width) {
    if (width <= 0) {
        return {};
    }
    const auto w = static_cast<std::size_t>(width);
    if (text.size() >= w) {
        return std::string(text.substr(0, w));
    }
    return std::string(w - text.size(), ' ') + std::string(text);
}

std::string_view Trim(std::string_view text) {
    return TrimRight(text::TrimStart(text, " "));
}

std::string_view TrimRight(std::string_view text) {
    return text::TrimEnd(text::UntilNul(text), " ");
}

std::string EscapeControls(std::string_view text) {
    const auto control = [&](std::size_t i) -> std::size_t { // bytes of a control at i, or 0
        // Without the cast, bytes of UTF-8 letters would be negative where char is signed and
        // count as below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return 1;
        }
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            return next >= 0x80 && next <= 0x9F ? 2 : 0;
        }
        return 0;
    };
    std::size_t i = 0;
    while (i < text.size() && control(i) == 0) {
        ++i;
    }
    if (i == text.size()) {
        return std::string(text);
    }
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string out(text.substr(0, i));
    while (i < text.size()) {
        const std::size_t n = control(i);
        if (n == 0) {
            out.push_back(text[i++]);
            continue;
        }
        for (std::size_t k = 0; k < n; ++k, ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string_view Field(const char* text, std::size_t width) {
    if (text == nullptr) {
        return {};
    }
    std::size_t n = 0;
    // The width is tested before the byte is read, as a field filled to its width need not end in
    // a NUL. The result points into text and copies nothing.
    while (n < width && text[n] != '\0') {
        ++n;
    }
    return {text, n};
}

} // namespace hostk::out
