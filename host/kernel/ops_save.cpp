// Exported host operations: save (placeholder bodies until implemented).
#include "hostkernel/ops.h"

extern "C" {

// Supplies save operations that do nothing: queries return 0, and the error and status arguments
// are left unwritten, so they keep the caller's earlier values.
int32_t INQKZ_EX(void) {
    return 0;
}
void SETKZ_EX(const int32_t*) {}
int32_t INQSAV_EX(void) {
    return 0;
}
void SETSAV_EX(const int32_t*) {}
int32_t INQNRT_EX(const int32_t*) {
    return 0;
}
void SAVEHEADER_EX(const int32_t*, const int32_t*, const int32_t*, const int32_t*, const char*, int32_t*) {}
int32_t CHRVAR_EX(const char*) {
    return 0;
}
void WSYS_EX(const char*, const double*, const int32_t*, int32_t*) {}
void SCLOSE_EX(const int32_t*, int32_t*) {}
}
