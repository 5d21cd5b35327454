// The module's exported entry points (placeholder until the module shell lands).
#include <cstdint>

#define KORVA_EXPORT extern "C" __attribute__((visibility("default")))

KORVA_EXPORT int32_t InitEntry(int32_t* status, void*) {
    *status = 0;
    return 0;
}
KORVA_EXPORT int32_t FreeEntry() {
    return 0;
}
KORVA_EXPORT int32_t KORVA(int32_t*, void*, char*, int32_t*, int32_t*, void*, void*, void*, int32_t*) {
    return 0;
}
