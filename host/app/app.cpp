// The korva application: flags, the session, the exit status.
#include "app.hpp"

#include "flags.hpp"
#include "interrupt.hpp"
#include "line_editor.hpp"
#include "session_driver.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korva_app {
namespace {

constexpr int kUsageStatus = 2;
constexpr int kSignalStatusBase = 128; // the shell's status of a program ended by a signal

//! Reads fd to its end into text; false at a signal that ends the session, or with the reason when a
//! read fails (what was read is then not to be used).
bool ReadToEnd(int fd, std::string& text, std::string& reason) {
    std::array<char, 1 << 16> block{};
    while (true) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got > 0) {
            text.append(block.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            return true;
        } else if (EndSignal() != 0) {
            return false;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
}

//! Reads a script file; false with the reason when it cannot (a folder, a device, a read error).
bool ReadWholeFile(const std::string& path, std::string& text, std::string& reason) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool read = ReadToEnd(fd, text, reason);
    ::close(fd);
    if (!read && reason.empty()) {
        reason = "interrupted";
    }
    return read;
}

//! Reads the script from standard input until its end or a signal that ends the session; false at such a
//! signal, or with the reason when standard input cannot be read (the script is then not run at all).
bool ReadStandardInput(std::string& text, std::string& reason) {
    struct Waiting {
        Waiting() { SetWaitingForInput(true); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        ~Waiting() { SetWaitingForInput(false); }
    } waiting;
    return ReadToEnd(STDIN_FILENO, text, reason);
}

// KORVA_MEMORY_LIMIT=bytes: a test hook that limits the module's memory.
bool ApplyMemoryLimit() {
    const char* limit = std::getenv("KORVA_MEMORY_LIMIT");
    if (limit == nullptr || *limit == '\0') {
        return true;
    }
    std::size_t bytes = 0;
    const char* end = limit + std::strlen(limit);
    auto [ptr, ec] = std::from_chars(limit, end, bytes);
    if (ec != std::errc() || ptr != end) {
        std::cerr << "korva: KORVA_MEMORY_LIMIT must be a number of bytes, not \"" << limit << "\"\n";
        return false;
    }
    hostk::SetMemoryLimit(bytes);
    return true;
}

int Interactive(SessionDriver& driver) {
    std::string line;
    LineEditor editor;
    while (true) {
        const PromptResult got = editor.Read("korva> ", line);
        if (got == PromptResult::EndOfInput || got == PromptResult::Exit) {
            break;
        }
        if (got == PromptResult::Cancelled) {
            continue;
        }
        if (!driver.RunScript(line, "")) {
            break;
        }
    }
    return 0;
}

int RunSession(int argc, const char* const* argv);

//! Flushes standard output; false, with a line on standard error, when some of what was written to it
//! is lost (a full disk, a device that takes nothing): the run then fails, as for a report file.
bool StandardOutputWritten() {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0 && std::cout) {
        return true;
    }
    const int error = errno;
    std::cerr << "korva: cannot write to standard output: "
              << (!flushed && error != 0 ? std::strerror(error) : "some of the output is lost") << "\n";
    return false;
}

} // namespace

int RunApp(int argc, const char* const* argv) {
    int status = 1;
    try {
        status = RunSession(argc, argv);
    } catch (const std::bad_alloc&) {
        // Past every command's own guard (reading the script, the last report): one line, no abort.
        std::fputs("korva: out of memory; the session was ended\n", stderr);
    }
    hostk::EndSessionMemory();
    return status;
}

namespace {

int RunSession(int argc, const char* const* argv) {
    // At once, so that a signal at any moment ends the session by the same rule; the prompt's handling
    // follows once the flags tell whether the session is interactive.
    InstallInterruptHandler(false);
    FlagResult parsed = ParseFlags(argc, argv);
    if (parsed.exit_status) {
        (*parsed.exit_status == 0 ? std::cout : std::cerr)
            << parsed.text << (parsed.text.ends_with('\n') ? "" : "\n");
        return *parsed.exit_status;
    }
    const Flags& flags = parsed.flags;
    std::string script;
    std::string reason;
    if (!flags.script.empty() && !ReadWholeFile(flags.script, script, reason)) {
        std::cerr << "korva: cannot read the script " << flags.script << ": " << reason << "\n";
        return kUsageStatus;
    }
    if (!ApplyMemoryLimit()) {
        return kUsageStatus;
    }
    hostk::SetProgressEnabled(isatty(STDERR_FILENO) == 1 && std::getenv("KORVA_NO_PROGRESS") == nullptr);
    if (const char* at = std::getenv("KORVA_TEST_SIGNAL_AT"); at != nullptr && *at != '\0') {
        hostk::SignalAtPoll(std::strtoll(at, nullptr, 10));
    }

    const bool interactive = flags.script.empty() && !flags.inline_commands && isatty(STDIN_FILENO) == 1;
    InstallInterruptHandler(interactive);
    SessionDriver driver(std::cout, flags.format);
    if (!flags.output.empty()) {
        try {
            driver.OpenOutput(flags.output, flags.format);
        } catch (const hostk::UserError& e) {
            std::cerr << "korva: " << e.what() << "\n";
            return kUsageStatus;
        }
    }
    bool unreadable = false;
    if (!flags.script.empty()) {
        driver.RunScript(script, flags.script);
    } else if (flags.inline_commands) {
        driver.RunScript(*flags.inline_commands, "");
    } else if (interactive) {
        Interactive(driver);
    } else {
        std::string text;
        if (ReadStandardInput(text, reason)) {
            driver.RunScript(text, "<stdin>");
        } else if (!reason.empty()) {
            std::cerr << "korva: cannot read the script from standard input: " << reason << "\n";
            unreadable = true;
        }
    }
    driver.Interrupted();
    driver.Finish();
    driver.ReportLateInterrupt();
    const bool written = StandardOutputWritten();
    if (EndSignal() != 0) {
        return kSignalStatusBase + EndSignal();
    }
    if (unreadable) {
        return kUsageStatus; // as for a script file that cannot be read
    }
    return driver.ErrorsReported() || !written ? 1 : 0;
}

} // namespace

} // namespace korva_app
