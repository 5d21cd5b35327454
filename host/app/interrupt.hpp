// Ctrl-C handling and the interactive prompt.
//
// Owner: host/app. Callers: RunApp and the session driver.
// During a TABULATE or USE, Ctrl-C asks that command to stop (hostk::RequestStop) and the session goes
// on. At the interactive prompt it cancels the line being typed; a second Ctrl-C within a second ends the
// session. Anywhere else in a script (another command, between commands) it stops the running command
// and the script: EndSignal() then names it, and the application reports it, writes the output so far
// and exits with 128 + the signal. SIGTERM and SIGHUP do the same in every mode.
#pragma once

#include <string>

namespace korva_app {

void InstallInterruptHandler(bool interactive);
//! Marks the time during which a command runs (Ctrl-C then asks it to stop).
void SetCommandRunning(bool running);
//! Marks the time the script is read from standard input (a signal then ends the read).
void SetWaitingForInput(bool waiting);
//! The signal that ends the session (SIGINT, SIGTERM, SIGHUP), or 0.
int EndSignal();
//! After a TABULATE or USE: a Ctrl-C that came too late for the command to take it ends the script.
void EndAfterUntakenStop();

enum class PromptResult { Line, Cancelled, Exit, EndOfInput };

//! Shows the prompt on standard output and reads one line from standard input (file descriptor 0), with
//! no editing (the line editor, line_editor.hpp, is the prompt of a terminal).
PromptResult ReadPromptLine(const char* prompt, std::string& line);

//! A read of the prompt ended by a signal: Exit when the session ends (a second Ctrl-C within a second,
//! SIGTERM, SIGHUP), else Cancelled (the line is dropped); a new line is shown either way.
PromptResult PromptInterrupted();
//! A line was entered: a later Ctrl-C is a first one again.
void PromptLineRead();

} // namespace korva_app
