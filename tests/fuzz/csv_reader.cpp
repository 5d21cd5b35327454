// Fuzz target: any bytes as a CSV data file, read through USE's path (reader, column checks, short
// names), then every variable's names asked for. The file in use before must survive a refused one.
#include "fuzz_support.hpp"
#include "hostkernel/session.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::filesystem::path g_folder;
std::string g_in_use;       // the file in use before this input
int32_t g_in_use_count = 0; // and its variable count

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    g_folder = korva_fuzz::WorkFolder("csv");
    korva_fuzz::WriteDataFiles(g_folder);
    hostk::UseDataFile((g_folder / "two.csv").string());
    g_in_use = hostk::DataFilePath();
    g_in_use_count = hostk::VariableCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = (g_folder / "input.csv").string();
    korva_fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
    try {
        hostk::UseDataFile(path);
    } catch (const hostk::UserError&) {
        if (hostk::DataFilePath() != g_in_use || hostk::VariableCount() != g_in_use_count) {
            std::abort(); // a refused file must leave the previous one in use
        }
        return 0;
    }
    const int32_t count = hostk::VariableCount();
    for (int32_t v = 1; v <= count; ++v) {
        const std::string name = hostk::ShortName(v);
        if (name.empty() || name.size() > 12 || hostk::FindVariable(name) == 0) {
            std::abort(); // every variable has a short name that finds a variable
        }
        (void)hostk::LongName(v);
        try {
            (void)hostk::IsStringVariable(v); // reads the column: a fault in its values is an error then
        } catch (const hostk::UserError&) {
        }
    }
    (void)hostk::NameMappingNotes();
    g_in_use = hostk::DataFilePath();
    g_in_use_count = count;
    return 0;
}
