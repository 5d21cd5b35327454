// The interactive prompt's line editor (libedit): editing keys, history kept across sessions in the
// user's home folder, and completion of command words and variable names.
//
// Owner: host/app. Callers: RunApp (the interactive session) and the application's tests.
// The history lives in $HOME/.korva_history (no file without HOME); every line entered is added and the
// file rewritten at once, so a session that ends any way keeps it. Tab completes the word before the
// cursor: a command word at the start of a command (after a ";" too), else a variable name of the data
// file in use (its real name or its short name) or a TABULATE option after "/"; several matches are
// completed to their common beginning and listed. Ctrl-C cancels the line (a second within a second
// ends the session, as interrupt.hpp says).
#pragma once

#include "interrupt.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korva_app {

//! The words that complete the word before the cursor of line (cursor: its offset).
std::vector<std::string> Completions(std::string_view line, std::size_t cursor);

class LineEditor {
  public:
    LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;
    ~LineEditor();
    //! Shows the prompt and reads one line from the terminal.
    PromptResult Read(const char* prompt, std::string& line);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace korva_app
