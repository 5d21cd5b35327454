// Fuzz target: any text as a whole korva script, split into commands and run by the session driver in
// this process, in a private folder holding two small data files; output goes nowhere.
#include "hostkernel/session.hpp"

#include "command_text.hpp"
#include "fuzz_support.hpp"
#include "module_loader.hpp"
#include "session_driver.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {

std::filesystem::path g_folder;

//! Commands that name files may only name files of the working folder: no folder separators, so that
//! the fuzzer never reads devices or writes outside its folder.
bool StaysInFolder(std::string_view script) {
    for (const korva_app::CommandText& command : korva_app::SplitCommands(script)) {
        const korva_app::CommandParts parts = korva_app::SplitCommandWord(command.text);
        const std::string word = korva_app::ToUpper(parts.word);
        if ((word == "USE" || word == "SAVE" || word == "OUTPUT") &&
            (parts.rest.find('/') != std::string::npos ||
             korva_app::ToUpper(parts.rest).find("STDOUT") == 0)) {
            return false;
        }
    }
    return true;
}

void ResetSession() {
    hostk::SetPrintLevel(2);
    hostk::ClearPrintItems();
    hostk::SetDecimals(2);
    hostk::SetPageWidth(80);
    hostk::StopAtPoll(0);
    hostk::ClearStopRequest();
}

void RemoveWrittenFiles() {
    static const std::set<std::string> kept = {"tiny.csv", "two.csv"};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_folder, ec)) {
        if (kept.count(entry.path().filename().string()) == 0) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    // As KORVA_MEMORY_LIMIT would: a table past it is error 5, found in a moment, not a slow giant.
    hostk::SetMemoryLimit(std::size_t{64} << 20);
    g_folder = korva_fuzz::WorkFolder("session");
    korva_fuzz::WriteDataFiles(g_folder);
    std::filesystem::current_path(g_folder);
    korva_fuzz::PinModule(korva_app::ModulePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    if (!StaysInFolder(script)) {
        return 0;
    }
    ResetSession();
    hostk::UseDataFile("tiny.csv");
    {
        korva_app::SessionDriver driver(korva_fuzz::Discard(), hostk::OutputFormat::Text);
        driver.RunScript(script, "fuzz.kor");
        driver.Finish();
    }
    RemoveWrittenFiles();
    return 0;
}
