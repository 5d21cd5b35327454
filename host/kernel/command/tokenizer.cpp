// The command-line tokenizer (tokenizer.hpp).
#include "command/tokenizer.hpp"

#include "text/text.hpp"

namespace hostk::data {

// Splits a line into words and hands them out in order, with lookahead and tests for numbers and
// names. Peek and Take return views into the stored words, so a caller that needs one past the
// next SetLine must copy it.
void Tokenizer::SetLine(std::string_view line) {
    words_.clear();
    next_ = 0;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) {
            words_.push_back(word);
            word.clear();
        }
    };
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            flush();
        } else if (c == '*' || c == '/' || c == '=') {
            // Ends the word before the sign, so "a*b" gives "a", "*" and "b".
            flush();
            words_.emplace_back(1, c);
        } else {
            word.push_back(c);
        }
    }
    flush();
}

std::string_view Tokenizer::Peek(std::size_t ahead) const {
    if (next_ + ahead >= words_.size()) {
        return {};
    }
    return words_[next_ + ahead];
}

std::string_view Tokenizer::Take() {
    if (AtEnd()) {
        return {};
    }
    return words_[next_++];
}

bool IsNumberWord(std::string_view word, double* value) {
    double v = 0.0;
    // On failure the caller's value stays untouched.
    if (word.empty() || word.front() == ' ' || word.back() == ' ' || !text::ParseNumber(word, v)) {
        return false;
    }
    if (value != nullptr) {
        *value = v;
    }
    return true;
}

bool IsNameLike(std::string_view word) {
    return !word.empty() && word != "*" && word != "/" && word != "=" && !IsNumberWord(word);
}

void SkipEqualsBeforeNumber(Tokenizer& words) {
    // Without a number after it the "=" stays, for the caller to handle.
    if (words.Peek() == "=" && IsNumberWord(words.Peek(1))) {
        words.Take();
    }
}

Tokenizer& CommandLine() {
    static Tokenizer tokenizer;
    return tokenizer;
}

} // namespace hostk::data
