// Fuzz target: any text as the rest of a TABULATE line. The kernel's tokenizer serves it to the module's
// parser, which runs the command on a small fixed data file when it parses.
#include "fuzz_support.hpp"
#include "hostkernel/module_abi.h"
#include "hostkernel/session.hpp"
#include "module_loader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

korva_app::LoadedModule* g_module = nullptr; // never freed: unloading would unmap counted code

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    // As KORVA_MEMORY_LIMIT would: a table past it is error 5, found in a moment, not a slow giant.
    hostk::SetMemoryLimit(std::size_t{64} << 20);
    const std::filesystem::path folder = korva_fuzz::WorkFolder("command");
    korva_fuzz::WriteDataFiles(folder);
    hostk::UseDataFile((folder / "tiny.csv").string());
    const std::string module = korva_app::ModulePath();
    korva_fuzz::PinModule(module);
    g_module = new korva_app::LoadedModule;
    std::string error;
    if (!g_module->Load(module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 2048) {
        return 0;
    }
    hostk::ClearStopRequest();
    hostk::SetCommandLine(std::string_view(reinterpret_cast<const char*>(data), size));
    g_module->SendEvent(KORVA_ACTION_RUN);
    hostk::AbandonSaveUnit();
    hostk::FlushOutput(korva_fuzz::Discard(), hostk::OutputFormat::Text);
    return 0;
}
