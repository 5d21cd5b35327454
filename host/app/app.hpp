// The korva application: flags, the session, the exit status.
//
// Owner: host/app. Callers: main.cpp.
#pragma once

namespace korva_app {

//! Runs korva. Exit status: 0 when every command ran without an error report, 1 otherwise, 2 for a bad
//! flag or a script that cannot be read.
int RunApp(int argc, const char* const* argv);

} // namespace korva_app
