// The korva application: flags, the session, the exit status.
#include "app.hpp"

#include "flags.hpp"
#include "interrupt.hpp"
#include "session_driver.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace korva_app {
namespace {

constexpr int kUsageStatus = 2;

bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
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
    while (true) {
        const PromptResult got = ReadPromptLine("korva> ", line);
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

} // namespace

int RunApp(int argc, const char* const* argv) {
    FlagResult parsed = ParseFlags(argc, argv);
    if (parsed.exit_status) {
        (*parsed.exit_status == 0 ? std::cout : std::cerr)
            << parsed.text << (parsed.text.ends_with('\n') ? "" : "\n");
        return *parsed.exit_status;
    }
    const Flags& flags = parsed.flags;
    std::string script;
    if (!flags.script.empty() && !ReadWholeFile(flags.script, script)) {
        std::cerr << "korva: cannot read the script " << flags.script << ": " << std::strerror(errno) << "\n";
        return kUsageStatus;
    }
    std::ofstream output_file;
    if (!flags.output.empty()) {
        output_file.open(flags.output, std::ios::out | std::ios::trunc);
        if (!output_file) {
            std::cerr << "korva: cannot write the output file " << flags.output << ": "
                      << std::strerror(errno) << "\n";
            return kUsageStatus;
        }
    }
    if (!ApplyMemoryLimit()) {
        return kUsageStatus;
    }
    hostk::SetProgressEnabled(isatty(STDERR_FILENO) == 1 && std::getenv("KORVA_NO_PROGRESS") == nullptr);

    const bool interactive = flags.script.empty() && !flags.inline_commands && isatty(STDIN_FILENO) == 1;
    InstallInterruptHandler(interactive);
    std::ostream& out = flags.output.empty() ? std::cout : output_file;
    SessionDriver driver(out, flags.format);
    if (!flags.script.empty()) {
        driver.RunScript(script, flags.script);
    } else if (flags.inline_commands) {
        driver.RunScript(*flags.inline_commands, "");
    } else if (interactive) {
        Interactive(driver);
    } else {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        driver.RunScript(buffer.str(), "<stdin>");
    }
    driver.Finish();
    return driver.ErrorsReported() ? 1 : 0;
}

} // namespace korva_app
