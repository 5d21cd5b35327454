// Variable lists and the sample specification (command_line.hpp).
#include "command/command_line.hpp"

#include "catalogue_numbers.hpp"
#include "text/text.hpp"

#include <cmath>

namespace hostk::data {

// Turns the next words of a command line into variable numbers or a sample setting. Both functions
// look at a word with Peek before they Take it, so the caller goes on from the first word left.
// Bad input comes back in the result struct, and entries already written to the list stay counted.
NameListResult ReadVariableNames(Tokenizer& words, const DataFile* file, int32_t* list, int32_t max_count) {
    NameListResult r;
    auto find = [file](std::string_view w) { return file != nullptr ? file->Find(w) : 0; };
    while (!words.AtEnd()) {
        std::string_view w = words.Peek();
        if (!IsNameLike(w)) {
            r.stop_word = std::string(words.Take());
            return r;
        }
        int32_t v = find(w);
        // Variables count from 1, so 0 means not found, also when there is no file.
        if (v == 0) {
            r.error = catalogue::kErrUnknownVariable;
            r.error_text = std::string(w);
            words.Take();
            return r;
        }
        // Tested after the lookup, so an unknown name is an error even when the list is full.
        if (r.count >= max_count) {
            r.stop_word = std::string(words.Take());
            return r;
        }
        words.Take();
        list[r.count++] = v;
        // "a TO d": every variable from a to d in file order.
        if (text::EqualsIgnoreCase(words.Peek(), "TO") && find("TO") == 0 && IsNameLike(words.Peek(1))) {
            std::string last(words.Peek(1));
            int32_t to = find(last);
            if (to == 0) {
                words.Take();
                words.Take();
                r.error = catalogue::kErrUnknownVariable;
                r.error_text = last;
                return r;
            }
            // The range's first variable is already in the list and stays counted.
            if (to < v) {
                r.error = catalogue::kErrNotAVariableList;
                r.error_text = file->Var(v).short_name + " TO " + file->Var(to).short_name;
                words.Take();
                words.Take();
                return r;
            }
            words.Take();
            words.Take();
            // Starts after v, which is stored already. With room for 3, a range over variables 1
            // to 5 stores 1, 2, 3 and stops with the name of 4.
            for (int32_t u = v + 1; u <= to; ++u) {
                if (r.count >= max_count) {
                    r.stop_word = file->Var(u).short_name;
                    return r;
                }
                list[r.count++] = u;
            }
        }
    }
    return r;
}

SampleResult ParseSample(Tokenizer& words, DataFile& file) {
    SampleResult r;
    SkipEqualsBeforeNumber(words);
    double x = 0.0;
    if (words.AtEnd() || !IsNumberWord(words.Peek(), &x)) {
        r.text = words.AtEnd() ? std::string("SAMPLE without a number") : std::string(words.Take());
        return r;
    }
    r.text = std::string(words.Take());
    int64_t count = 0;
    double fraction = 0.0;
    // 0.1 is a fraction and 500 a count; 0, negative numbers and 2.5 are refused.
    if (x > 0.0 && x < 1.0) {
        fraction = x;
    } else if (x >= 1.0 && x == std::floor(x) && x <= 2147483647.0) {
        count = static_cast<int64_t>(x);
    } else {
        return r;
    }
    uint64_t seed = kDefaultSampleSeed;
    double s = 0.0;
    if (!words.AtEnd() && IsNumberWord(words.Peek(), &s)) {
        std::string seed_word(words.Take());
        r.text += " " + seed_word;
        // Whole numbers up to this limit are exact in a double, so the cast keeps the seed as
        // typed.
        if (s < 0.0 || s != std::floor(s) || s > 9.0e15) {
            return r;
        }
        seed = static_cast<uint64_t>(s);
    }
    // Reached only when number and seed both passed, so a refused sample leaves the file's setting
    // alone.
    file.SetSample(count, fraction, seed);
    r.ok = true;
    return r;
}

} // namespace hostk::data
