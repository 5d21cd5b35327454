// Plain text helpers of the host kernel: ASCII case, trimming, UTF-8 checks and cuts, and numbers read
// from text. Every part of the kernel that needs one of these takes it from here.
//
// Owner: host kernel (text). Callers: the sources, the data file, the command line, the save unit, the
// output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostk::text {

//! s with a to z upper-cased; every other byte (UTF-8 sequences too) as it is.
std::string UpperAscii(std::string_view s);
//! a and b equal when a to z are taken for A to Z.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

//! Spaces and tabs: what a CSV field or a number's text may have around it.
inline constexpr std::string_view kBlanks = " \t";
//! Spaces and NUL bytes: what pads a fixed-width text of a package file.
inline constexpr std::string_view kPadding{" \0", 2};

//! s without the leading bytes that are in chars.
std::string_view TrimStart(std::string_view s, std::string_view chars);
//! s without the trailing bytes that are in chars.
std::string_view TrimEnd(std::string_view s, std::string_view chars);
//! s up to its first NUL byte (all of s when it has none).
std::string_view UntilNul(std::string_view s);
//! A fixed-width text without its padding (trailing spaces and NUL bytes).
inline std::string_view TrimPadding(std::string_view s) {
    return TrimEnd(s, kPadding);
}

//! s without the spaces and tabs around it.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

//! True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool ValidUtf8(std::string_view text);
//! The bytes of text that fit in width without splitting a UTF-8 sequence.
std::size_t FitUtf8(std::string_view text, std::size_t width);

//! A number read from text: blanks around it and a leading "+" allowed, no infinities or NaNs; false, with
//! value untouched, when the text is no number.
bool ParseNumber(std::string_view text, double& value);

} // namespace hostk::text
