// Exported host operations: output (placeholder bodies until implemented).
#include "hostkernel/ops.h"

extern "C" {

// Supplies reporting, text, memory and number operations that do nothing: they ignore their
// arguments, leave output buffers untouched and return zero or null. No state is kept, so a value
// set through one call is not seen by another, and no order of calls matters.
void PRTERR_EX(const int32_t*, const int32_t*, const int32_t*, const char*, int32_t) {}
void PRTMSG_EX(const int32_t*, const int32_t*, const int32_t*, const int32_t*, int32_t, const char*) {}
void SETERR_EX(const int32_t*) {}
int32_t INQERR_EX(void) {
    return 0;
}
int32_t IOERR_EX(void) {
    return 0;
}
void set_halt_ex(void*) {}
int32_t remove_halt_ex(void) {
    return 0;
}
void GetGlobalVars(HostSettingsRecord*, void*, int32_t*, int32_t*, int32_t*) {}
int32_t INQPRT_EX(void) {
    return 0;
}
int32_t MISD_EX(const double*) {
    return 0;
}
// The missing value given here is 0.0, and MISD_EX answers 0 for any number, so no value counts as
// missing.
double DMIS_EX(const int32_t*) {
    return 0.0;
}
float RMIS_EX(const int32_t*) {
    return 0.0f;
}
void SETSOR_EX(const int32_t*) {}
int32_t INQSOR_EX(void) {
    return 0;
}
void MSORT(int32_t*, const int32_t*) {}
void start_output_batch(void) {}
void end_output_batch(void) {}
void BEGIN_TABLE(const int32_t*) {}
void TABLE_ELEMENT(const void*, const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                   const int32_t*, const int32_t*) {}
void END_TABLE(void) {}
void WRTOUT(const char*, const int32_t*, const int32_t*, const int32_t*) {}
// Answers 0 for every item, so none counts as requested.
int32_t LPRINT(const char*, const char*, const int32_t*) {
    return 0;
}
void PRINT_OPT(const char*, const char*, const char*, const char*, const char*, const int32_t*,
               const int32_t*) {}
int32_t INQFLD_EX(void) {
    return 0;
}
int32_t INQTER_EX(void) {
    return 0;
}
void SHOTIM_EX(const int32_t*, const int32_t*, const int32_t*) {}
// Gives a null pointer, not an empty string; a caller must test it before reading.
const char* getcstr_ex(int32_t, int32_t) {
    return nullptr;
}
void CVNAME(const char*, char*, int32_t*) {}
void choll(double, int32_t, int32_t, char*) {}
void HOLL_EX(const double*, const int32_t*, const int32_t*, char*) {}
void CHBLNK_EX(char*, const int32_t*) {}
// Returns 0 but does not write count, so the two can differ after the call.
int32_t NBLANK_EX(const char*, const int32_t*, int32_t*) {
    return 0;
}
void LJSTR_EX(char*, const int32_t*) {}
void NULLIFY_EX(char*, const int32_t*) {}
int32_t sys_strlen_ex(const char*) {
    return 0;
}
void sys_memset_ex(void*, const int32_t*, const int32_t*) {}
void sys_memcpy_ex(void*, const void*, const int32_t*) {}
// Returns 0 and leaves the caller's pointer as it was: no memory is obtained, and free_mem_ex has
// nothing to release.
int32_t reallocate_mem_ex(void**, int64_t, int64_t, const int32_t*) {
    return 0;
}
void free_mem_ex(void**) {}
int32_t FreeModuleMemory(int32_t) {
    return 0;
}
double CDF_EX(const double*, const double*, const double*, const int32_t*) {
    return 0.0;
}
double DLGAM_EX(const double*) {
    return 0.0;
}
// Gives 0.0 for any argument, including null, so the result says nothing about the input.
double GAUINV_EX(const double*) {
    return 0.0;
}
int32_t INTCHK(void) {
    return 0;
}
}
