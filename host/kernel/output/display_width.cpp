// Terminal columns of UTF-8 texts (see text_format.hpp): DisplayWidth, DisplayPrefix and the text of a
// number element.
#include "output/text_format.hpp"

#include <array>
#include <utility>

namespace hostk::out {

namespace {

//! Decodes the UTF-8 sequence at text[at]; sets length to its bytes (1 for a byte that starts none).
char32_t Decode(std::string_view text, std::size_t at, std::size_t& length) {
    // Measures and cuts UTF-8 text by terminal columns instead of bytes. Decode turns the bytes at
    // a position into a code point and a length, CodePointWidth maps the code point to 0, 1 or 2
    // columns, and the public functions step through the text by that length. Decode reports at
    // least one byte even for malformed input, which guarantees that those loops end. It needs a
    // position inside the text, which the loop conditions ensure.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t n = 1;
    char32_t cp = lead;
    // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms; leads
    // above 0xF4 would pass the last code point, 0x10FFFF. Such bytes keep n at 1.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07u;
    }
    // A sequence cut off by the end of the text counts as a single byte, so the loop below cannot
    // read past the end.
    if (n == 1 || at + n > text.size()) {
        length = 1;
        return lead;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) {
            length = 1;
            return lead;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (byte(at + i) & 0x3Fu);
    }
    length = n;
    return cp;
}

bool InRanges(char32_t cp, const std::pair<char32_t, char32_t>* ranges, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (cp >= ranges[i].first && cp <= ranges[i].second) {
            return true;
        }
    }
    return false;
}

// Code points that take no column of their own; both ends of each range are included.
constexpr std::array<std::pair<char32_t, char32_t>, 8> kCombining{{{0x0300, 0x036F},
                                                                   {0x0483, 0x0489},
                                                                   {0x0591, 0x05BD},
                                                                   {0x1AB0, 0x1AFF},
                                                                   {0x1DC0, 0x1DFF},
                                                                   {0x200B, 0x200F},
                                                                   {0x20D0, 0x20FF},
                                                                   {0xFE20, 0xFE2F}}};

constexpr std::array<std::pair<char32_t, char32_t>, 10> kWide{{{0x1100, 0x115F},
                                                               {0x2E80, 0x303E},
                                                               {0x3041, 0x33FF},
                                                               {0x3400, 0x4DBF},
                                                               {0x4E00, 0x9FFF},
                                                               {0xA000, 0xA4CF},
                                                               {0xAC00, 0xD7A3},
                                                               {0xF900, 0xFAFF},
                                                               {0xFF00, 0xFF60},
                                                               {0x20000, 0x3FFFD}}};

// Whatever is in neither table nor the two extra ranges counts as one column, including control
// characters and the stray bytes Decode returns.
int32_t CodePointWidth(char32_t cp) {
    if (InRanges(cp, kCombining.data(), kCombining.size())) {
        return 0;
    }
    if (InRanges(cp, kWide.data(), kWide.size()) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
        (cp >= 0x1F300 && cp <= 0x1F64F)) {
        return 2;
    }
    return 1;
}

} // namespace

int32_t DisplayWidth(std::string_view text) {
    int32_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = 1;
        columns += CodePointWidth(Decode(text, at, n));
        at += n;
    }
    return columns;
}

// Returns a view into text, which must outlive it.
std::string_view DisplayPrefix(std::string_view text, int32_t columns) {
    int32_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = 1;
        const int32_t w = CodePointWidth(Decode(text, at, n));
        // A wide letter is never split, so the prefix can be a column short: two wide letters cut
        // to 3 columns leave one letter of 2. Combining marks after the last fitting letter add 0
        // and stay with it.
        if (used + w > columns) {
            break;
        }
        used += w;
        at += n;
    }
    return text.substr(0, at);
}

std::string NumberText(double value, int32_t width, int32_t decimals, const std::string& shown) {
    return shown.empty() ? FormatValue(value, width, decimals) : shown;
}

// Gives one entry per column, so an index is a column position, and joining the entries restores
// the text. Only a zero-width character at the very start breaks the count, as it gets an entry of
// its own.
std::vector<std::string> SplitGlyphs(std::string_view text) {
    std::vector<std::string> glyphs;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = 1;
        const int32_t w = CodePointWidth(Decode(text, at, n));
        // After a wide letter the last entry is the empty second column, so a mark is stored
        // there; the joined order is still right.
        if (w == 0 && !glyphs.empty()) {
            glyphs.back().append(text.substr(at, n));
        } else {
            glyphs.emplace_back(text.substr(at, n));
            if (w == 2) {
                glyphs.emplace_back(); // the second column of a wide letter
            }
        }
        at += n;
    }
    return glyphs;
}

} // namespace hostk::out
