// Reading variable lists and the sample specification from the command line.
//
// Owner: host kernel (data). Callers: IREAD_EX and parse_sample (ops_data.cpp) and the tests.
#pragma once

#include "command/tokenizer.hpp"
#include "data/data_file.hpp"

#include <cstdint>
#include <string>

namespace hostk::data {

struct NameListResult {
    int32_t count = 0;
    std::string stop_word; //!< the word that ended the list (empty at the end of the line)
    int32_t error = 0;     //!< 0, or the host error number reported for error_text
    std::string error_text;
};

//! Reads variable names (and "a TO d" ranges) into list, at most max_count. Stops at a word that is not
//! name-like ("*", "/", "=", a number), which is taken; at an unknown name (error), which is taken; and
//! when the list is full at the next name, which is taken too. file may be null (every name unknown).
NameListResult ReadVariableNames(Tokenizer& words, const DataFile* file, int32_t* list, int32_t max_count);

struct SampleResult {
    bool ok = false;
    std::string text; //!< what was read (for the error)
};

//! Reads "n [seed]" or "f [seed]" (0 < f < 1) and applies the sample to file.
SampleResult ParseSample(Tokenizer& words, DataFile& file);

//! The seed when the command gives none.
inline constexpr uint64_t kDefaultSampleSeed = 20011;

} // namespace hostk::data
