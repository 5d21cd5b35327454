// The module's entry points behind the exported C functions: loading, unloading and the command events.
//
// Owner: module shell. Callers: module/exports.cpp (the extern "C" entry points) and the module's tests.
#pragma once

#include <cstdint>

namespace korva {

//! Byte offset of the command tables in the host's module-information record, and the record's size.
inline constexpr int32_t kInfoCommandsOffset = 196;
inline constexpr int32_t kInfoBytes = 256;

//! Action codes the module reacts to.
inline constexpr int32_t kActionRun = 1;
inline constexpr int32_t kActionListOptions = -13;

//! Loads the module: settings, buffers, the command table in info, the default print items. Sets status
//! to 0 (success) or 1; returns 0 on success.
int32_t InitModule(int32_t& status, unsigned char* info);
//! Unloads the module; returns FreeModuleMemory's result.
int32_t FreeModule();
//! One command event inside the module's recovery frame; returns remove_halt_ex's result. A halt of the
//! host ends the event; an allocation failure of the module's own ends it with the module's memory
//! error. Either way the closing steps (sample cleared, categories restored) run.
int32_t HandleEvent(int32_t action, char* text, int32_t* variables, int32_t command, int32_t* file_variables);

//! For the tests only: hook (nullptr: none) is called inside the frame as each run starts, so that a test
//! can inject a failure there. The product never sets it.
void SetRunHookForTests(void (*hook)());

} // namespace korva
