// The command-line tokenizer behind IREAD_EX, WORD_SYS_EX, DNUM_EX and INQEOL_EX.
//
// Owner: host kernel (data). Words are separated by blanks, tabs and commas; "*", "/" and "=" are words
// of their own. Words keep their case; callers fold it where they need to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

class Tokenizer {
  public:
    void SetLine(std::string_view line);
    bool AtEnd() const { return next_ >= words_.size(); }
    //! The next word without taking it; empty at the end.
    std::string_view Peek(std::size_t ahead = 0) const;
    //! Takes the next word; empty at the end.
    std::string_view Take();

  private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
};

//! True when the whole word is a number (as DNUM_EX reads it).
bool IsNumberWord(std::string_view word, double* value = nullptr);
//! True when the word can be a variable name: not "*", "/", "=" and not a number.
bool IsNameLike(std::string_view word);

//! Takes a "=" that stands before a number ("CONFI = 0.95", "SAMPLE=0.1").
void SkipEqualsBeforeNumber(Tokenizer& words);

//! The kernel's one command-line tokenizer.
Tokenizer& CommandLine();

} // namespace hostk::data
