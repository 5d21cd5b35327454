// Loading the cross-tabulation module (libkorva.so) and sending it command events.
//
// Owner: host/app. Callers: the session driver.
// The module is found at $KORVA_MODULE, else next to the running executable. Load() fills a zeroed
// module-information record, calls InitEntry and checks that the module registered "TABULATE".
#pragma once

#include "hostkernel/module_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korva_app {

//! Sizes of the buffers passed with every event: the variable limit and the text length (= variable
//! limit x name width), as the module's host settings expect them.
inline constexpr int32_t kVariableLimit = 256;
inline constexpr int32_t kNameWidth = 12;
inline constexpr int32_t kTextLength = kVariableLimit * kNameWidth;

class LoadedModule {
  public:
    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    //! Loads the module from path. Returns false with the reason in error (nothing stays loaded then);
    //! error is empty when the module reported its own error as it started.
    bool Load(const std::string& path, std::string& error);
    //! FreeEntry, then dlclose. Does nothing when no module is loaded.
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }
    //! Sends one event. For action 1 (run) the command number is the one the module registered for
    //! TABULATE. Returns the module's result.
    int32_t SendEvent(int32_t action);
    int32_t FileVariableCount() const { return file_variables_; }

  private:
    void* handle_ = nullptr;
    KorvaFreeEntryFn free_ = nullptr;
    KorvaCommandFn command_ = nullptr;
    int32_t command_number_ = 0;
    int32_t file_variables_ = 0;
    std::vector<char> text_ = std::vector<char>(kTextLength, ' ');
    std::vector<int32_t> variables_ = std::vector<int32_t>(kVariableLimit, 0);
};

//! Where the module is looked for: $KORVA_MODULE when set and not empty, else libkorva.so in the folder
//! of the running executable.
std::string ModulePath();

} // namespace korva_app
