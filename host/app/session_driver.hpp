// The korva command language: runs the host's commands and hands TABULATE to the module.
//
// Owner: host/app. Callers: RunApp and the application's tests.
// Commands (case-insensitive, one per line or separated by ";"): USE, LABEL, WEIGHT, FREQUENCY, BY,
// PRINT, FORMAT, PAGE, SAVE, OUTPUT, HELP, QUIT and TABULATE. A failing command reports one error line
// (through the kernel's output) and the session goes on.
//
// Test hooks, read from the environment before every TABULATE (KORVA_TEST_STOP_AT also before DESIGN):
//   KORVA_TEST_HALT=OPNAME   the named host operation halts on its next call (hostk::ArmHalt)
//   KORVA_TEST_STOP_AT=n     the n-th stop poll of the command (TABULATE, DESIGN) reports a stop request
//                            (hostk::StopAtPoll)
// before every USE:
//   KORVA_TEST_STOP_READING=n  at the n-th USE of the session a stop request (as from Ctrl-C) is made
//                            as the reading begins
// as every command begins:
//   KORVA_TEST_SIGNAL_AT_COMMAND=n[,signal]  the n-th command of the session raises the signal (SIGINT
//                            unless given) as it begins, as if it came from outside at that moment;
//                            n = 0: as the session ends, before the output is written at the end
// and once at the start of the session (in RunApp):
//   KORVA_TEST_SIGNAL_AT=n   the n-th stop poll of the session raises SIGINT (hostk::SignalAtPoll)
//   KORVA_MEMORY_LIMIT=bytes limit of the module's memory (hostk::SetMemoryLimit)
//   KORVA_NO_PROGRESS        set: no progress bar even on a terminal
//   KORVA_MODULE=path        the module to load instead of the libkorva.so beside the executable
#pragma once

#include "command_text.hpp"
#include "hostkernel/report_file.hpp"
#include "hostkernel/session.hpp"
#include "module_loader.hpp"

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korva_app {

class SessionDriver {
  public:
    //! out: where output goes at first (standard output or the --output file), in format.
    SessionDriver(std::ostream& out, hostk::OutputFormat format);
    SessionDriver(const SessionDriver&) = delete;
    SessionDriver& operator=(const SessionDriver&) = delete;
    ~SessionDriver();

    //! Runs every command of a script. source names it in error lines by its file name without folders
    //! ("survey.kor:3: ..."); empty for -c commands and the prompt. Returns false once QUIT was given.
    bool RunScript(std::string_view script, const std::string& source);
    //! Runs one command; false after QUIT.
    bool RunCommand(const CommandText& command, const std::string& source);
    //! Ends the session: abandons an open save unit, unloads the module, writes the last output.
    void Finish();
    //! True when any command reported an error.
    bool ErrorsReported() const;
    //! Sends the output from now on to the file path in format (as OUTPUT does, and --output). Throws
    //! hostk::UserError with the reason when the file cannot be written.
    void OpenOutput(const std::string& path, hostk::OutputFormat format);
    //! True once a signal ended the script (interrupt.hpp); reports it once.
    bool Interrupted();
    //! After Finish: a signal that came while the output was written at the end (after the last command's
    //! check) is reported on standard error; that output was written whole.
    void ReportLateInterrupt();

  private:
    enum class Next { Go, Quit };
    Next Dispatch(const std::string& word, const std::string& rest, const std::vector<Word>& words);
    void Error(const std::string& text);
    void FlushCommandOutput();
    bool EnsureModule();
    void RunTabulate(const std::string& rest);
    void UseFile(const std::vector<Word>& args);
    void UseDatabase(const std::vector<Word>& args);
    int64_t uses_ = 0; // USE commands so far
    void Label(const std::vector<Word>& args);
    void Print(const std::vector<Word>& args);
    void Design(const std::vector<Word>& args);
    void Output(const std::vector<Word>& args);
    void Help(const std::vector<Word>& args);
    //! The test hook KORVA_TEST_SIGNAL_AT_COMMAND (above).
    void RaiseTestSignal(bool at_end);
    int64_t commands_ = 0; // commands begun so far
    void CloseOutput();
    //! Text output streams to the destination while a command runs (hostk::StreamTextOutput).
    void StreamToDestination();
    //! Reports the exception being handled as one error line of command.
    void ReportFailure(const std::string& command) noexcept;

    std::ostream* out_;
    std::unique_ptr<hostk::ReportFile> report_;
    hostk::OutputFormat format_;
    hostk::OutputFormat initial_format_;
    LoadedModule module_;
    int32_t print_level_ = 2;
    int32_t loaded_level_ = 2;
    std::string location_; //!< "file:line: " of the running command, or empty
    int errors_ = 0;
    bool finished_ = false;
    bool ran_command_ = false; //!< a command ran: the destination in use has output to finish
    bool interrupt_reported_ = false;
};

} // namespace korva_app
