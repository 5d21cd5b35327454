// Exported host operations: data (placeholder bodies until implemented).
#include "hostkernel/ops.h"

extern "C" {

// Supplies data operations that do nothing: they ignore their arguments, return zero where a
// result is due and keep no state between calls.
int32_t IREAD_EX(char*, int32_t*, const int32_t*, const int32_t*, const int32_t*, int32_t*, const int32_t*,
                 const int32_t*) {
    return 0;
}
void WORD_SYS_EX(char*, const int32_t*) {}
int32_t INQEOL_EX(void) {
    return 0;
}
// The status argument is left unwritten, so after the call it holds whatever the caller put there.
double DNUM_EX(const int32_t*, int32_t*) {
    return 0.0;
}
void NULLTERM_EX(char*, const int32_t*) {}
void parse_sample(const int32_t*) {}
void clear_sample(const int32_t*) {}
int32_t INQKS_EX(void) {
    return 0;
}
int32_t INQFNV_EX(const int32_t*) {
    return 0;
}
// The name buffer is not touched, not even with a terminator; a caller that reads it sees its own
// earlier content.
void INQVARNAME_EX(const int32_t*, char*, const int32_t*, const int32_t*, const int32_t*) {}
void CVARNAME(const int32_t*, char*, const int32_t*, const int32_t*, const int32_t*) {}
int32_t INQIFR_EX(const int32_t*) {
    return 0;
}
int32_t INQIWT_EX(const int32_t*) {
    return 0;
}
int32_t N_FILE_CASES_EX(const int32_t*) {
    return 0;
}
int32_t INQEOF_EX(const int32_t*) {
    return 0;
}
int32_t RSYSC_EX(char*, double*, const int32_t*) {
    return 0;
}
int32_t INQIFRVAL_EX(const int32_t*) {
    return 0;
}
double DNQIWTVAL_EX(const int32_t*) {
    return 0.0;
}
// The three outputs stay as they were, so they must have values before the call if they are read
// after it.
void INQCATS_EX(const int32_t*, int32_t*, int32_t*, int32_t*) {}
void SETCATS_EX(const int32_t*, const int32_t*, const int32_t*, int32_t*) {}
int32_t INQCATM_EX(const int32_t*) {
    return 0;
}
void SETCATM_EX(const int32_t*, const int32_t*) {}
void ADDCATS_EX(const int32_t*, const int32_t*, const int32_t*, int32_t*) {}
// Returns 0 without filling the output; the 0 alone tells nothing about the category.
int32_t GETCAT_EX(int32_t*, const int32_t*, const int32_t*, const int32_t*) {
    return 0;
}
int32_t NUMLEV_EX(const int32_t*, int32_t*, const int32_t*) {
    return 0;
}
void FRECAT_EX(const int32_t*, const int32_t*) {}
int32_t GETLABC_EX(int32_t*, int32_t*, int32_t*, int32_t*, const int32_t*, const int32_t*, const int32_t*) {
    return 0;
}
void ITOLAB_EX(const int32_t*, const int32_t*, char*, const int32_t*, const int32_t*) {}
int32_t GETBY_EX(const int32_t*) {
    return 0;
}
void DISPBY_EX(const int32_t*) {}
int32_t NEXTBY_EX(const int32_t*) {
    return 0;
}
}
