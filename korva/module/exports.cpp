// The module's exported entry points: the only extern "C" definitions of the module. Each wraps the host's
// pointers and calls the module's entry in module/event.hpp.
#include "korva/module/event.hpp"

#include <cstdint>

#define KORVA_EXPORT extern "C" __attribute__((visibility("default")))

KORVA_EXPORT int32_t InitEntry(int32_t* status, void* info) {
    int32_t result_status = 1;
    const int32_t result = korva::InitModule(result_status, static_cast<unsigned char*>(info));
    if (status != nullptr) {
        *status = result_status;
    }
    return result;
}

KORVA_EXPORT int32_t FreeEntry() {
    return korva::FreeModule();
}

KORVA_EXPORT int32_t KORVA(int32_t* action, void*, char* text, int32_t* variables, int32_t* command, void*,
                           void*, void*, int32_t* file_variables) {
    return korva::HandleEvent(action != nullptr ? *action : 0, text, variables,
                              command != nullptr ? *command : 0, file_variables);
}
