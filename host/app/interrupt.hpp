// Ctrl-C handling and the interactive prompt.
//
// Owner: host/app. Callers: RunApp and the session driver.
// During a command, Ctrl-C asks the running command to stop (hostk::RequestStop). At the interactive
// prompt it cancels the line being typed; a second Ctrl-C within a second ends the session. Outside a
// command in a non-interactive session it ends the program as an uncaught Ctrl-C would.
#pragma once

#include <string>

namespace korva_app {

void InstallInterruptHandler(bool interactive);
//! Marks the time during which a command runs (Ctrl-C then asks it to stop).
void SetCommandRunning(bool running);

enum class PromptResult { Line, Cancelled, Exit, EndOfInput };

//! Shows the prompt on standard output and reads one line from standard input (file descriptor 0).
PromptResult ReadPromptLine(const char* prompt, std::string& line);

} // namespace korva_app
