// Loading the cross-tabulation module and sending it command events.
#include "module_loader.hpp"

#include "hostkernel/session.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string_view>

namespace korva_app {
namespace {

// Opens a shared library with dlopen, resolves its three entry points, starts it and looks up the
// number it registered for one command. ModulePath supplies the path, and Load must succeed before
// SendEvent reaches the library. The members are set after the last check has passed, so a failed
// Load leaves no handle behind. Unload, also run by the destructor and at the start of Load, ends
// the use of the library.
constexpr std::string_view kCommandName = "TABULATE";
constexpr int32_t kMostCommands = 64;

} // namespace

LoadedModule::~LoadedModule() {
    Unload();
}

bool LoadedModule::Load(const std::string& path, std::string& error) {
    Unload();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        const std::string reason = why != nullptr ? why : "unknown reason";
        // Under a memory limit the loader cannot map the library: say so, not where it is installed.
        if (reason.find("failed to map segment") != std::string::npos ||
            reason.find("annot allocate memory") != std::string::npos) {
            error = "not enough memory to load the tabulation module";
        } else {
            error = "cannot load the tabulation module " + path + ": " + reason;
        }
        return false;
    }
    auto* init = reinterpret_cast<KorvaInitEntryFn>(dlsym(handle, "InitEntry"));
    auto* free_entry = reinterpret_cast<KorvaFreeEntryFn>(dlsym(handle, "FreeEntry"));
    auto* command = reinterpret_cast<KorvaCommandFn>(dlsym(handle, "KORVA"));
    if (init == nullptr || free_entry == nullptr || command == nullptr) {
        error = "the tabulation module " + path + " lacks the entry points InitEntry, FreeEntry and KORVA";
        dlclose(handle);
        return false;
    }
    std::array<unsigned char, KORVA_INFO_BYTES> info{};
    // Starting at 1 makes an init that returns 0 but never writes status count as failed.
    int32_t status = 1;
    const int64_t errors_before = hostk::ErrorsReported();
    const int32_t result = init(&status, info.data());
    if (result != 0 || status != 0) {
        // The module that said why (its buffers under a memory limit) needs no second line.
        error = hostk::ErrorsReported() > errors_before
                    ? std::string()
                    : "the tabulation module " + path + " failed to start";
        free_entry();
        dlclose(handle);
        return false;
    }
    const char* const* names = nullptr;
    const int32_t* numbers = nullptr;
    int32_t count = 0;
    // Copying bytes avoids any demand on the alignment of info. The pointers are 8 bytes apart and
    // the count follows at 16, so this layout holds for 8-byte pointers.
    std::memcpy(&names, info.data() + KORVA_INFO_COMMANDS_OFFSET, sizeof names);
    std::memcpy(&numbers, info.data() + KORVA_INFO_COMMANDS_OFFSET + 8, sizeof numbers);
    std::memcpy(&count, info.data() + KORVA_INFO_COMMANDS_OFFSET + 16, sizeof count);
    int32_t number = 0;
    bool found = false;
    // The count comes from the module, so it is held to 1 to 64 before it bounds the reads of both
    // arrays; 65 ends in the "does not register" error.
    if (names != nullptr && numbers != nullptr && count > 0 && count <= kMostCommands) {
        for (int32_t i = 0; i < count && !found; ++i) {
            if (names[i] != nullptr && kCommandName == names[i]) {
                number = numbers[i];
                found = true;
            }
        }
    }
    if (!found) {
        error = "the module " + path + " does not register the command TABULATE";
        free_entry();
        dlclose(handle);
        return false;
    }
    handle_ = handle;
    free_ = free_entry;
    command_ = command;
    command_number_ = number;
    return true;
}

void LoadedModule::Unload() {
    if (handle_ == nullptr) {
        return;
    }
    // The library must still be mapped while its own free entry runs, so dlclose comes second.
    // Clearing handle_ afterwards makes a repeated Unload return at once.
    free_();
    dlclose(handle_);
    handle_ = nullptr;
    free_ = nullptr;
    command_ = nullptr;
}

int32_t LoadedModule::SendEvent(int32_t action) {
    if (command_ == nullptr) {
        return 0;
    }
    // The same buffers serve every event, so they are reset to keep one event's contents out of
    // the next.
    std::fill(text_.begin(), text_.end(), ' ');
    std::fill(variables_.begin(), variables_.end(), 0);
    int32_t action_code = action;
    int32_t command_number = command_number_;
    file_variables_ = 0;
    return command_(&action_code, nullptr, text_.data(), variables_.data(), &command_number, nullptr, nullptr,
                    nullptr, &file_variables_);
}

std::string ModulePath() {
    const char* env = std::getenv("KORVA_MODULE");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // A name without a slash makes dlopen search the system's library paths.
        return "libkorva.so";
    }
    return (exe.parent_path() / "libkorva.so").string();
}

} // namespace korva_app
