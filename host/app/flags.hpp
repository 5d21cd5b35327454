// The application's command-line flags: korva [options] [script].
//
// Owner: host/app. Callers: RunApp and the application's tests.
#pragma once

#include "hostkernel/session.hpp"

#include <optional>
#include <string>

namespace korva_app {

struct Flags {
    std::string script;                         //!< script file; empty when none was given
    std::optional<std::string> inline_commands; //!< the text of -c
    hostk::OutputFormat format = hostk::OutputFormat::Text;
    bool format_given = false;
    std::string output; //!< --output FILE; empty for standard output
};

struct FlagResult {
    //! Set when the application ends without running a session: 0 after --help or --version (text
    //! holds what to print on standard output), 2 for a bad flag (text holds the one error line).
    std::optional<int> exit_status;
    std::string text;
    Flags flags;
};

FlagResult ParseFlags(int argc, const char* const* argv);

//! The output format that a file name's extension asks for (.txt, .json, .html, .htm, .xlsx); nullopt
//! otherwise.
std::optional<hostk::OutputFormat> FormatFromExtension(const std::string& path);

//! The format of an output file: its extension's (.txt, .json, .html, .xlsx), which a format given must agree
//! with; the given format (else text) for a name without an extension; the given format for another
//! extension, except one that names another kind of file (.pdf, .csv, ...). nullopt with error set when
//! the name and the format contradict each other or the format cannot be told.
std::optional<hostk::OutputFormat>
OutputFileFormat(const std::string& path, std::optional<hostk::OutputFormat> given, std::string& error);

} // namespace korva_app
