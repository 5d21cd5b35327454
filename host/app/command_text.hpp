// Splitting the text of a korva script into commands, and a command into words.
//
// Owner: host/app. Callers: the session driver and the application's tests.
// A command ends at the end of its line or at ";" outside quotes. A "#" where a command would start
// makes the rest of the line a comment; blank commands are dropped. Quotes are ' or " and end on the same
// line; a doubled quote character inside quotes stands for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva_app {

struct CommandText {
    std::string text; //!< the command without its terminator, surrounding blanks removed
    int line = 0;     //!< the line (from 1) on which the command starts
};

std::vector<CommandText> SplitCommands(std::string_view script);

struct Word {
    std::string text; //!< the word, quotes removed
    bool quoted = false;
};

//! Splits a command into blank-separated words; a quoted word may hold blanks. Returns false (and the
//! reason in error) for a quote that is not closed.
bool SplitWords(std::string_view command, std::vector<Word>& words, std::string& error);

//! The first word of a command (the command word) and the rest of the line after it, blanks trimmed.
struct CommandParts {
    std::string word;
    std::string rest;
};
CommandParts SplitCommandWord(std::string_view command);

std::string ToUpper(std::string_view text);

} // namespace korva_app
