// Splitting the text of a korva script into commands, and a command into words.
#include "command_text.hpp"

#include <cctype>

namespace korva_app {
namespace {

// Cuts script text into commands, and commands into words, in two passes. SplitCommands walks the
// whole script once, following quotes just to tell which separators count, and leaves the quote
// characters in place. SplitWords later takes one such command, removes the quotes and reports one
// left open, while SplitCommandWord splits off the first word and leaves the rest raw. Nothing is
// kept between calls.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

void AddCommand(std::vector<CommandText>& out, std::string_view text, int line) {
    std::string_view trimmed = Trim(text);
    if (trimmed.empty()) {
        return;
    }
    out.push_back(CommandText{std::string(trimmed), line});
}

} // namespace

std::vector<CommandText> SplitCommands(std::string_view script) {
    std::vector<CommandText> out;
    std::string current;
    int line = 1;
    int start_line = 1;
    char quote = 0;
    bool comment = false;
    for (char c : script) {
        if (c == '\n') {
            AddCommand(out, current, start_line);
            current.clear();
            // A quote left open hides the semicolons up to the end of its own line and no further;
            // its character stays in the command, where SplitWords finds it unclosed.
            quote = 0;
            comment = false;
            ++line;
            start_line = line;
            continue;
        }
        if (comment) {
            continue;
        }
        // "SAVE a#b" keeps its #, since text has already been collected, while "SAVE a; # note"
        // loses the note.
        if (quote == 0 && c == '#' && Trim(current).empty()) {
            comment = true;
            continue;
        }
        if (quote != 0) {
            // A doubled quote needs no case here: the first closes, the second reopens, and a
            // semicolon after the pair still counts as quoted.
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            AddCommand(out, current, start_line);
            current.clear();
            start_line = line;
            continue;
        }
        current.push_back(c);
    }
    AddCommand(out, current, start_line);
    return out;
}

bool SplitWords(std::string_view command, std::vector<Word>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    const std::size_t n = command.size();
    while (i < n) {
        if (IsBlank(command[i])) {
            ++i;
            continue;
        }
        Word word;
        while (i < n && !IsBlank(command[i])) {
            const char c = command[i];
            if (c != '\'' && c != '"') {
                word.text.push_back(c);
                ++i;
                continue;
            }
            // Pieces that touch form one word: a'b c'd gives "ab cd" with quoted set, and '' gives
            // an empty word that is still stored.
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                if (command[i] == c) {
                    if (i + 1 < n && command[i + 1] == c) {
                        word.text.push_back(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word.text.push_back(command[i]);
                ++i;
            }
            if (!closed) {
                error = std::string("the quote ") + c + " is not closed";
                return false;
            }
        }
        words.push_back(std::move(word));
    }
    return true;
}

CommandParts SplitCommandWord(std::string_view command) {
    std::string_view s = Trim(command);
    std::size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) {
        ++end;
    }
    return CommandParts{std::string(s.substr(0, end)), std::string(Trim(s.substr(end)))};
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // toupper is undefined for negative values, which a plain char above 127 may have, hence
        // the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace korva_app
