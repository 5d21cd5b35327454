// The module's forwarders to the host kernel (see host.hpp). Every host argument passed by address is
// formed here and nowhere else.
#include "korva/hostapi/host.hpp"

namespace korva::host {

namespace {
// Named objects because the host takes addresses and a literal has none. They are shared by the
// calls below and are const, so they may only stand in arguments the host reads, never in one it
// writes.
constexpr int32_t kOne = 1;
constexpr int32_t kZero = 0;
} // namespace

// The addresses passed are those of this call's own copies, so they are good only until the host
// returns. The fixed 0 comes after text here, but before it in PRTMSG_EX.
void PRTERR_EX(int32_t list, int32_t number, int32_t value, const char* text) {
    ::PRTERR_EX(&list, &number, &value, text, 0);
}
void PRTMSG_EX(int32_t list, int32_t number, int32_t value1, int32_t value2, const char* text) {
    ::PRTMSG_EX(&list, &number, &value1, &value2, 0, text);
}
void SETERR_EX(int32_t state) {
    ::SETERR_EX(&state);
}
// Reduces the pending number to yes or no: 0 gives false, 17 gives true. INQERR_EX_VALUE makes the
// same host call and keeps the number; it needs its own name because C++ cannot overload on the
// return type alone.
bool INQERR_EX() {
    return ::INQERR_EX() != 0;
}
int32_t INQERR_EX_VALUE() {
    return ::INQERR_EX();
}
// The leading :: is what reaches the host. Without it the name would find this forwarder first,
// and the call would recurse without end.
void IOERR_EX() {
    ::IOERR_EX();
}
// Paired with remove_halt_ex. HandleEvent passes the address of a local that outlives the whole
// event, then returns remove_halt_ex's result as its own.
void set_halt_ex(void* recovery_point) {
    ::set_halt_ex(recovery_point);
}
int32_t remove_halt_ex() {
    return ::remove_halt_ex();
}

void GetGlobalVars(HostSettingsRecord& record, void* fifth, int32_t& name_width, int32_t& variable_limit,
                   int32_t& text_length) {
    ::GetGlobalVars(&record, fifth, &name_width, &variable_limit, &text_length);
}
int32_t INQPRT_EX() {
    return ::INQPRT_EX();
}

// The limits and widths go in as copies, while count is the caller's own variable, written by the
// host. The host's last two arguments are fixed at 1 and 0.
int32_t IREAD_EX(char* text, int32_t* list, int32_t max_count, int32_t name_width, int32_t text_length,
                 int32_t& count) {
    return ::IREAD_EX(text, list, &max_count, &name_width, &text_length, &count, &kOne, &kZero);
}
void WORD_SYS_EX(char* text, int32_t name_width) {
    ::WORD_SYS_EX(text, &name_width);
}
bool INQEOL_EX() {
    return ::INQEOL_EX() != 0;
}
double DNUM_EX(int32_t name_width, int32_t& status) {
    return ::DNUM_EX(&name_width, &status);
}
void NULLTERM_EX(char* text, int32_t width) {
    ::NULLTERM_EX(text, &width);
}
void parse_sample(int32_t handle) {
    ::parse_sample(&handle);
}
void clear_sample(int32_t handle) {
    ::clear_sample(&handle);
}

int32_t INQKS_EX() {
    return ::INQKS_EX();
}
int32_t INQFNV_EX(int32_t handle) {
    return ::INQFNV_EX(&handle);
}
void INQVARNAME_EX(int32_t variable, char* out, int32_t width, int32_t handle) {
    ::INQVARNAME_EX(&variable, out, &width, &kOne, &handle);
}
void CVARNAME(int32_t variable, char* out, int32_t width, int32_t handle) {
    ::CVARNAME(&variable, out, &width, &kOne, &handle);
}
int32_t INQIFR_EX(int32_t handle) {
    return ::INQIFR_EX(&handle);
}
int32_t INQIWT_EX(int32_t handle) {
    return ::INQIWT_EX(&handle);
}
SurveyDesignRecord INQDESIGN_EX(int32_t handle) {
    // The fields start at 0, so one the host leaves unwritten reads as "no variable", or as the
    // error treatment for centre.
    SurveyDesignRecord d;
    ::INQDESIGN_EX(&handle, &d.strata, &d.cluster, &d.centre);
    return d;
}
int32_t N_FILE_CASES_EX(int32_t handle) {
    return ::N_FILE_CASES_EX(&handle);
}
bool INQEOF_EX(int32_t handle) {
    return ::INQEOF_EX(&handle) != 0;
}
// Here &handle is the address of the caller's object, not of a copy; taking the handle by value
// would put back the store on each call.
int32_t RSYSC_EX(char* text, double* values, const int32_t& handle) {
    return ::RSYSC_EX(text, values, &handle);
}
// With capacity 100 the third variable's values start at values[200], so values needs room for
// count times capacity doubles.
int32_t RSYSCB_EX(const int32_t* variables, int32_t count, int32_t capacity, double* values,
                  int32_t* frequency, double* weight, double* squares, const int32_t& handle) {
    return ::RSYSCB_EX(variables, &count, &capacity, values, frequency, weight, squares, &handle);
}
int32_t INQIFRVAL_EX(int32_t handle) {
    return ::INQIFRVAL_EX(&handle);
}
double DNQIWTVAL_EX(int32_t handle) {
    return ::DNQIWTVAL_EX(&handle);
}
bool INQGRP_EX(int32_t handle) {
    return ::INQGRP_EX(&handle) != 0;
}
double DNQIWSQVAL_EX(int32_t handle) {
    return ::DNQIWSQVAL_EX(&handle);
}
bool MISD_EX(double value) {
    return ::MISD_EX(&value) != 0;
}
double DMIS_EX() {
    return ::DMIS_EX(&kOne);
}
float RMIS_EX() {
    return ::RMIS_EX(&kOne);
}

// First half of a pair: the host writes count and snapshot here, and HandleEvent hands the same
// two to SETCATS_EX in its closing steps. Both must stay unchanged in between, or the categories
// put back are not those that were taken.
void INQCATS_EX(int32_t handle, int32_t& count, int32_t* snapshot, int32_t& status) {
    ::INQCATS_EX(&handle, &count, snapshot, &status);
}
void SETCATS_EX(int32_t handle, int32_t count, const int32_t* snapshot, int32_t& status) {
    ::SETCATS_EX(&handle, &count, snapshot, &status);
}
int32_t INQCATM_EX(int32_t handle) {
    return ::INQCATM_EX(&handle);
}
void SETCATM_EX(int32_t handle, int32_t mode) {
    ::SETCATM_EX(&handle, &mode);
}
void ADDCATS_EX(int32_t handle, int32_t count, const int32_t* list, int32_t& status) {
    ::ADDCATS_EX(&handle, &count, list, &status);
}
int32_t GETCAT_EX(int32_t& status, int32_t handle) {
    return ::GETCAT_EX(&status, &kZero, &kZero, &handle);
}
int32_t NUMLEV_EX(int32_t variable, int32_t handle) {
    // Starts at 0, so a call that leaves it unwritten reports no levels.
    int32_t count = 0;
    ::NUMLEV_EX(&variable, &count, &handle);
    return count;
}
void FRECAT_EX(int32_t handle, int32_t all) {
    ::FRECAT_EX(&handle, &all);
}
int32_t GETLABC_EX(int32_t file_variables, int32_t variable_limit, int32_t handle) {
    // Four outputs the host insists on and no caller needs. Each has its own variable, so the
    // writes cannot overlap; only the return value goes on.
    int32_t r1 = 0;
    int32_t r2 = 0;
    int32_t r3 = 0;
    int32_t r4 = 0;
    return ::GETLABC_EX(&r1, &r2, &r3, &r4, &file_variables, &variable_limit, &handle);
}
void ITOLAB_EX(int32_t variable, int32_t code, char* out, int32_t length, int32_t handle) {
    ::ITOLAB_EX(&variable, &code, out, &length, &handle);
}
void SETSOR_EX(int32_t flag) {
    ::SETSOR_EX(&flag);
}
bool INQSOR_EX() {
    return ::INQSOR_EX() != 0;
}
void MSORT(int32_t* codes, int32_t count) {
    ::MSORT(codes, &count);
}

int32_t GETBY_EX(int32_t handle) {
    return ::GETBY_EX(&handle);
}
void DISPBY_EX(int32_t handle) {
    ::DISPBY_EX(&handle);
}
int32_t NEXTBY_EX(int32_t handle) {
    return ::NEXTBY_EX(&handle);
}

void start_output_batch() {
    ::start_output_batch();
}
void end_output_batch() {
    ::end_output_batch();
}
void BEGIN_TABLE(int32_t kind) {
    ::BEGIN_TABLE(&kind);
}
void TABLE_ELEMENT(const char* text, int32_t kind, int32_t width, int32_t decimals, int32_t row,
                   int32_t column, int32_t position) {
    ::TABLE_ELEMENT(text, &kind, &width, &decimals, &row, &column, &position);
}
// Same host call as the text form. Its first argument may point to characters or to a double, and
// kind tells the host which, so kind is fixed here and not left to the caller.
void TABLE_ELEMENT(double value, int32_t width, int32_t decimals, int32_t row, int32_t column,
                   int32_t position) {
    int32_t kind = 1;
    ::TABLE_ELEMENT(&value, &kind, &width, &decimals, &row, &column, &position);
}
void END_TABLE() {
    ::END_TABLE();
}
void WRTOUT(const char* text) {
    int32_t a1 = 1;
    int32_t a2 = 2;
    ::WRTOUT(text, &kZero, &a1, &a2);
}
bool LPRINT(const char* list, const char* item) {
    // Items are compared by four characters, so a shorter name must be padded with a blank, as
    // "PHI " and "RHO " are in the level lists of ListOptions.
    int32_t length = 4;
    return ::LPRINT(list, item, &length) != 0;
}
void PRINT_OPT(const char* level1, const char* level2, const char* level3, const char* level4,
               const char* current, int32_t a30, int32_t a4) {
    ::PRINT_OPT(level1, level2, level3, level4, current, &a30, &a4);
}
int32_t INQFLD_EX() {
    return ::INQFLD_EX();
}
int32_t INQTER_EX() {
    return ::INQTER_EX();
}
void SHOTIM_EX(const int32_t& step, const int32_t& total) {
    ::SHOTIM_EX(&step, &total, &kOne);
}
bool INQTIM_EX() {
    return ::INQTIM_EX() != 0;
}
const char* getcstr_ex(int32_t module, int32_t number) {
    return ::getcstr_ex(module, number);
}

void CVNAME(const char* name, char* out, int32_t& length) {
    ::CVNAME(name, out, &length);
}
// The host's choll takes its numbers by value, unlike HOLL_EX below, which takes the same ones by
// address.
void choll(double value, int32_t width, int32_t decimals, char* out) {
    ::choll(value, width, decimals, out);
}
void HOLL_EX(double value, int32_t width, int32_t decimals, char* out) {
    ::HOLL_EX(&value, &width, &decimals, out);
}
void CHBLNK_EX(char* buffer, int32_t count) {
    ::CHBLNK_EX(buffer, &count);
}
int32_t NBLANK_EX(const char* text, int32_t length) {
    int32_t count = 0;
    ::NBLANK_EX(text, &length, &count);
    return count;
}
void LJSTR_EX(char* text, int32_t length) {
    ::LJSTR_EX(text, &length);
}
void NULLIFY_EX(char* buffer, int32_t count) {
    ::NULLIFY_EX(buffer, &count);
}
int32_t sys_strlen_ex(const char* text) {
    return ::sys_strlen_ex(text);
}
void sys_memset_ex(void* buffer, int32_t character, int32_t count) {
    ::sys_memset_ex(buffer, &character, &count);
}
void sys_memcpy_ex(void* target, const void* source, int32_t count) {
    ::sys_memcpy_ex(target, source, &count);
}

int32_t INQKZ_EX() {
    return ::INQKZ_EX();
}
void SETKZ_EX(int32_t unit) {
    ::SETKZ_EX(&unit);
}
int32_t INQSAV_EX() {
    return ::INQSAV_EX();
}
void SETSAV_EX(int32_t state) {
    ::SETSAV_EX(&state);
}
// WriteSavedTable asks twice: before SAVEHEADER_EX, to pass the answer on as nrt, and again
// afterwards, for the width its records must fill.
int32_t INQNRT_EX(int32_t unit) {
    return ::INQNRT_EX(&unit);
}
// The host wants a fixed 1 between columns and nrt. On a nonzero error WriteSavedTable returns
// with header_pending still set, so the next table tries the header again.
void SAVEHEADER_EX(int32_t unit, int32_t columns, int32_t nrt, const char* names, int32_t& error) {
    ::SAVEHEADER_EX(&unit, &columns, &kOne, &nrt, names, &error);
}
bool CHRVAR_EX(const char* name) {
    return ::CHRVAR_EX(name) != 0;
}
// slots and values run in parallel, one entry per header column. A one-factor table has 2 columns;
// under a two-way header of 6, its caller must also fill columns 3 to 6.
void WSYS_EX(const char* slots, const double* values, int32_t unit, int32_t& error) {
    ::WSYS_EX(slots, values, &unit, &error);
}
void SCLOSE_EX(int32_t unit, int32_t& status) {
    ::SCLOSE_EX(&unit, &status);
}

// The module number marks the block as this module's, which lets FreeModuleMemory release by that
// number alone. count and size go by value in 64 bits.
bool reallocate_mem_ex(void** pointer, int64_t count, int64_t size) {
    return ::reallocate_mem_ex(pointer, count, size, &kModuleNumber) != 0;
}
// Free passes the address of a temporary void*, so it clears the caller's typed pointer itself.
void free_mem_ex(void** pointer) {
    ::free_mem_ex(pointer);
}
int32_t FreeModuleMemory() {
    return ::FreeModuleMemory(kModuleNumber);
}

// df fills both parameter places. A code that reads the second one needs the other overload:
// CDF_EX(x, 5, 8) would give the F tail for 5 and 5 degrees of freedom.
double CDF_EX(double x, double df, int32_t code) {
    return ::CDF_EX(&x, &df, &df, &code);
}
double CDF_EX(double x, double df1, double df2, int32_t code) {
    return ::CDF_EX(&x, &df1, &df2, &code);
}
double DLGAM_EX(double x) {
    return ::DLGAM_EX(&x);
}
double GAUINV_EX(double q) {
    return ::GAUINV_EX(&q);
}
bool INTCHK() {
    return ::INTCHK() != 0;
}

int32_t EXACT_EX(const double* counts, int32_t rows, int32_t columns, ExactTestRecord& record) {
    return ::EXACT_EX(counts, &rows, &columns, &record);
}
void TABLE_SHOWN(double value, const char* shown, int32_t width, int32_t row, int32_t column,
                 int32_t position) {
    ::TABLE_SHOWN(&value, shown, &width, &row, &column, &position);
}
bool INQPRTX_EX() {
    return ::INQPRTX_EX() != 0;
}
void INQVARLAB_EX(int32_t variable, char* out, int32_t length, int32_t handle) {
    ::INQVARLAB_EX(&variable, out, &length, &handle);
}
void ITOLABX_EX(int32_t variable, int32_t code, char* out, int32_t capacity, int32_t handle) {
    ::ITOLABX_EX(&variable, &code, out, &capacity, &handle);
}
void TABLE_LABEL(const char* text, int32_t width, int32_t row, int32_t column, int32_t position, bool left) {
    // The host reads an int32_t through the address, and a bool may be smaller, so the flag is
    // widened first.
    const int32_t align = left ? 1 : 0;
    ::TABLE_LABEL(text, &width, &row, &column, &position, &align);
}

} // namespace korva::host
