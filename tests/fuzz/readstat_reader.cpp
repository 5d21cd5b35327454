// Fuzz target: any bytes as a statistics package's data file (the first byte picks the kind: SPSS
// system or portable file, Stata, SAS data set or transport file), read through USE's path. A refused
// file must leave the previous one in use.
#include "fuzz_support.hpp"
#include "hostkernel/session.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::filesystem::path g_folder;
std::string g_in_use;
int32_t g_in_use_count = 0;
constexpr std::array<const char*, 5> kExtensions = {".sav", ".por", ".dta", ".sas7bdat", ".xpt"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    g_folder = korva_fuzz::WorkFolder("readstat");
    korva_fuzz::WriteDataFiles(g_folder);
    hostk::UseDataFile((g_folder / "two.csv").string());
    g_in_use = hostk::DataFilePath();
    g_in_use_count = hostk::VariableCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    const std::string path =
        (g_folder / (std::string("input") + kExtensions[data[0] % kExtensions.size()])).string();
    korva_fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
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
            std::abort();
        }
        (void)hostk::LongName(v);
        try {
            (void)hostk::IsStringVariable(v); // reads the column: a fault in its values is an error then
        } catch (const hostk::UserError&) {
        }
    }
    g_in_use = hostk::DataFilePath();
    g_in_use_count = count;
    return 0;
}
