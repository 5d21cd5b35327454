// A label wrapped over lines of a column's width (see text_format.hpp).
#include "output/text_format.hpp"

#include <string>

namespace hostk::out {

namespace {

//! The bytes of the first line of a word wider than width: what fits, ended after its last hyphen or
//! slash when there is one past the first letter; at least one letter, so that every call makes progress.
std::size_t WordBreak(std::string_view word, int32_t width) {
    const std::size_t fit = DisplayPrefix(word, width).size();
    for (std::size_t i = fit; i > 1; --i) {
        if (word[i - 1] == '-' || word[i - 1] == '/') {
            return i;
        }
    }
    if (fit > 0) {
        return fit;
    }
    std::size_t n = 1;
    while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0u) == 0x80u) {
        ++n;
    }
    return n;
}

} // namespace

std::vector<std::string> WrapLabel(std::string_view text, int32_t width) {
    text = Trim(text);
    if (width <= 0 || DisplayWidth(text) <= width) {
        return {std::string(text)};
    }
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view{} : Trim(text.substr(blank));
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (DisplayWidth(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        while (DisplayWidth(word) > width) {
            const std::size_t cut = WordBreak(word, width);
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        line = std::string(word);
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace hostk::out
