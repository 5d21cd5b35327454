// The host kernel's exported operations, with C linkage.
//
// Owner: host kernel. Implemented in host/kernel/ops_*.cpp; called by loaded modules and by the kernel's
// own parts. Every argument is passed by address unless the comment says "plain". Texts are fixed-width
// character fields padded with blanks unless a comment says NUL-terminated. Integers are 32-bit.
// A halt (a host operation that does not return) throws the kernel's private halt exception; it unwinds
// to the frame that called set_halt_ex, which must catch it, run its closing steps and call
// remove_halt_ex. Every other failure is reported through the error state.
#ifndef HOSTKERNEL_OPS_H
#define HOSTKERNEL_OPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Errors, messages, error state, halts ----
// list: 0 the host's own list, 4 the module's list. text: NUL-terminated or null. last: plain 0.
void PRTERR_EX(const int32_t* list, const int32_t* number, const int32_t* value, const char* text,
               int32_t last);
// value2 is the message's integer parameter. zero: plain 0. text: NUL-terminated or null.
void PRTMSG_EX(const int32_t* list, const int32_t* number, const int32_t* value1, const int32_t* value2,
               int32_t zero, const char* text);
void SETERR_EX(const int32_t* state);
int32_t INQERR_EX(void);
int32_t IOERR_EX(void);
// Registers the caller's recovery point (an opaque token of the caller). A halt of a host operation
// unwinds to it (see the top of this file).
void set_halt_ex(void* recovery_point);
int32_t remove_halt_ex(void);

// ---- Settings ----
// The record: a host-written 32-bit host list number followed by four pointers to blocks of the caller's
// static storage, each KORVA_HOST_BLOCK_BYTES long; fifth is a fifth such block.
#define KORVA_HOST_BLOCK_BYTES 256
#ifndef HOST_SETTINGS_RECORD_DEFINED
#define HOST_SETTINGS_RECORD_DEFINED
typedef struct HostSettingsRecord {
    int32_t host_list;
    void* blocks[4];
} HostSettingsRecord;
#endif
void GetGlobalVars(HostSettingsRecord* record, void* fifth, int32_t* name_width, int32_t* variable_limit,
                   int32_t* text_length);
int32_t INQPRT_EX(void);

// ---- Command line ----
// Reads variable names at the current position into list (variable numbers from 1), at most *max_count.
// Leaves the word that ended the list at the start of text (blank-padded to *name_width). On a bad name it
// reports the error and sets the error state. Returns *count.
int32_t IREAD_EX(char* text, int32_t* list, const int32_t* max_count, const int32_t* name_width,
                 const int32_t* text_length, int32_t* count, const int32_t* one, const int32_t* zero);
void WORD_SYS_EX(char* text, const int32_t* name_width);
int32_t INQEOL_EX(void);
double DNUM_EX(const int32_t* name_width, int32_t* status);
void NULLTERM_EX(char* text, const int32_t* width);
void parse_sample(const int32_t* handle);
void clear_sample(const int32_t* handle);

// ---- Data file and cases ----
int32_t INQKS_EX(void);
int32_t INQFNV_EX(const int32_t* handle);
void INQVARNAME_EX(const int32_t* variable, char* out, const int32_t* width, const int32_t* one,
                   const int32_t* handle);
// Writes the NUL-terminated name (at most *width characters) to out.
void CVARNAME(const int32_t* variable, char* out, const int32_t* width, const int32_t* one,
              const int32_t* handle);
int32_t INQIFR_EX(const int32_t* handle);
int32_t INQIWT_EX(const int32_t* handle);
// The survey design: the strata and cluster variables (0: none) and 1 in *centre when a stratum of one
// sampling unit is centred on the grand mean (0: it is an error).
void INQDESIGN_EX(const int32_t* handle, int32_t* strata, int32_t* cluster, int32_t* centre);
int32_t N_FILE_CASES_EX(const int32_t* handle);
int32_t INQEOF_EX(const int32_t* handle);
// Fills 12 characters of text per variable (string values) and one double per variable; 0 at the end.
int32_t RSYSC_EX(char* text, double* values, const int32_t* handle);
int32_t INQIFRVAL_EX(const int32_t* handle);
double DNQIWTVAL_EX(const int32_t* handle);
// Nonzero when each case delivered stands for a group of cases that the data source counted (a database
// table): its frequency is the group's, its weight the group's mean, and DNQIWSQVAL_EX gives the group's
// sum of frequency x weight^2, which the case's own values do not give. INQIFR_EX then names a variable
// past INQFNV_EX's count when the table has no frequency variable of its own.
int32_t INQGRP_EX(const int32_t* handle);
double DNQIWSQVAL_EX(const int32_t* handle);
// While the cases stand for cells the host counted (INQGRP_EX 1): the next cases at once, at most
// *capacity, each as RSYSC_EX, INQIFRVAL_EX, DNQIWTVAL_EX and DNQIWSQVAL_EX give it one by one: the value
// of variables[k] (k < *count) in values[k * *capacity + i] for case i, its frequency, weight and square
// sum in frequency[i], weight[i] and squares[i] (no text is written). Returns the cases given; 0 at the
// end of the group, as RSYSC_EX; -1, with nothing given, when the cases are to be read one by one with
// RSYSC_EX from here on.
int32_t RSYSCB_EX(const int32_t* variables, const int32_t* count, const int32_t* capacity, double* values,
                  int32_t* frequency, double* weight, double* squares, const int32_t* handle);
int32_t MISD_EX(const double* value);
double DMIS_EX(const int32_t* one);
float RMIS_EX(const int32_t* one);

// ---- Categories and labels ----
void INQCATS_EX(const int32_t* handle, int32_t* count, int32_t* snapshot, int32_t* status);
void SETCATS_EX(const int32_t* handle, const int32_t* count, const int32_t* snapshot, int32_t* status);
int32_t INQCATM_EX(const int32_t* handle);
void SETCATM_EX(const int32_t* handle, const int32_t* mode);
void ADDCATS_EX(const int32_t* handle, const int32_t* count, const int32_t* list, int32_t* status);
int32_t GETCAT_EX(int32_t* status, const int32_t* zero1, const int32_t* zero2, const int32_t* handle);
int32_t NUMLEV_EX(const int32_t* variable, int32_t* count, const int32_t* handle);
void FRECAT_EX(const int32_t* handle, const int32_t* all);
int32_t GETLABC_EX(int32_t* r1, int32_t* r2, int32_t* r3, int32_t* r4, const int32_t* file_variables,
                   const int32_t* variable_limit, const int32_t* handle);
// Writes exactly *length characters, blank-padded.
void ITOLAB_EX(const int32_t* variable, const int32_t* code, char* out, const int32_t* length,
               const int32_t* handle);
void SETSOR_EX(const int32_t* flag);
int32_t INQSOR_EX(void);
void MSORT(int32_t* codes, const int32_t* count);

// ---- BY groups ----
int32_t GETBY_EX(const int32_t* handle);
void DISPBY_EX(const int32_t* handle);
int32_t NEXTBY_EX(const int32_t* handle);

// ---- Output ----
void start_output_batch(void);
void end_output_batch(void);
void BEGIN_TABLE(const int32_t* kind);
// Element kinds: 0 NUL-terminated text, 1 double (value points to a double), 3 rule or whole line,
// 4 separator, 5 column heading.
void TABLE_ELEMENT(const void* value, const int32_t* kind, const int32_t* width, const int32_t* decimals,
                   const int32_t* row, const int32_t* column, const int32_t* position);
void END_TABLE(void);
// text: NUL-terminated line.
void WRTOUT(const char* text, const int32_t* a0, const int32_t* a1, const int32_t* a2);
// Nonzero when the item (first *length characters) is requested.
int32_t LPRINT(const char* list, const char* item, const int32_t* length);
void PRINT_OPT(const char* level1, const char* level2, const char* level3, const char* level4,
               const char* current, const int32_t* a30, const int32_t* a4);
int32_t INQFLD_EX(void);
int32_t INQTER_EX(void);
void SHOTIM_EX(const int32_t* step, const int32_t* total, const int32_t* one);
// Nonzero while SHOTIM_EX shows progress (the bar is on); while it is 0 a call of SHOTIM_EX does nothing,
// so a pass may leave its calls out.
int32_t INQTIM_EX(void);
// module, number: plain. Returns a NUL-terminated text owned by the host.
const char* getcstr_ex(int32_t module, int32_t number);

// ---- Text helpers ----
// name: 12 characters; writes the name without trailing blanks at out, followed by a NUL, and sets
// *length to the characters written including the NUL (so a second name written at out + *length
// makes two consecutive NUL-terminated texts).
void CVNAME(const char* name, char* out, int32_t* length);
// value, width, decimals: plain. Writes a NUL-terminated text of at most width characters. decimals -1:
// whole counts without a point.
void choll(double value, int32_t width, int32_t decimals, char* out);
// Writes exactly *width characters (right-aligned, blank-padded), no NUL.
void HOLL_EX(const double* value, const int32_t* width, const int32_t* decimals, char* out);
void CHBLNK_EX(char* buffer, const int32_t* count);
int32_t NBLANK_EX(const char* text, const int32_t* length, int32_t* count);
void LJSTR_EX(char* text, const int32_t* length);
void NULLIFY_EX(char* buffer, const int32_t* count);
int32_t sys_strlen_ex(const char* text);
void sys_memset_ex(void* buffer, const int32_t* character, const int32_t* count);
void sys_memcpy_ex(void* target, const void* source, const int32_t* count);

// ---- Save unit ----
int32_t INQKZ_EX(void);
void SETKZ_EX(const int32_t* unit);
int32_t INQSAV_EX(void);
void SETSAV_EX(const int32_t* state);
int32_t INQNRT_EX(const int32_t* unit);
// names: *columns fields of 12 characters.
void SAVEHEADER_EX(const int32_t* unit, const int32_t* columns, const int32_t* one, const int32_t* nrt,
                   const char* names, int32_t* error);
int32_t CHRVAR_EX(const char* name);
// slots: 12 characters per column (text columns); values: one double per column.
void WSYS_EX(const char* slots, const double* values, const int32_t* unit, int32_t* error);
void SCLOSE_EX(const int32_t* unit, int32_t* status);

// ---- Memory ----
// count, size: plain. Resizes *pointer in place (contents kept up to the smaller size, new bytes zero).
// Returns nonzero when done; on failure *pointer is unchanged.
int32_t reallocate_mem_ex(void** pointer, int64_t count, int64_t size, const int32_t* owner);
void free_mem_ex(void** pointer);
// owner: plain.
int32_t FreeModuleMemory(int32_t owner);

// ---- Numbers ----
// code 5: chi-square distribution function with *df1 degrees of freedom; code 6: its upper tail; code 7:
// the noncentral chi-square distribution function, *df1 degrees of freedom and noncentrality *df2; code 8:
// the upper tail of the F distribution on *df1 and *df2 degrees of freedom. The missing value for a
// missing or invalid argument.
double CDF_EX(const double* x, const double* df1, const double* df2, const int32_t* code);
double DLGAM_EX(const double* x);
double GAUINV_EX(const double* q);
int32_t INTCHK(void);

// ---- Exact tests ----
// The request and the answer of EXACT_EX.
#ifndef EXACT_TEST_RECORD_DEFINED
#define EXACT_TEST_RECORD_DEFINED
typedef struct ExactTestRecord {
    int32_t method;       // request: 0 exact (Monte Carlo past the budget), 1 Monte Carlo
    int32_t threads;      // request: threads (Monte Carlo, each exact network), 0 for the CPUs
    int64_t tables;       // request: Monte Carlo tables
    uint64_t seed;        // request: Monte Carlo seed
    double seconds;       // request: time budget of the exact computation
    double megabytes;     // request: memory budget of the exact computation
    int32_t outcome;      // answer: 0 exact, 1 Monte Carlo as asked, 2 some p past the time budget,
                          // 3 some p past the memory budget (those are Monte Carlo estimates)
    int32_t estimated[3]; // answer: 1 where p is a Monte Carlo estimate, 0 where it is exact
    int64_t drawn;        // answer: Monte Carlo tables drawn
    double p[3];          // answer: Fisher-Freeman-Halton, Pearson, likelihood ratio
    double lower[3];      // answer: 99% confidence limits of the Monte Carlo p-values
    double upper[3];
} ExactTestRecord;
#endif
// counts: *rows x *columns counts in table order. Returns 0 with the answer filled in, 1 when a count is
// not a whole number (or negative), 2 when the total passes 1,000,000, 3 when a stop request ended it.
int32_t EXACT_EX(const double* counts, const int32_t* rows, const int32_t* columns, ExactTestRecord* record);

// ---- Readable tables ----
// A number element shown as the given text (NUL-terminated) in text and HTML, its full value kept for
// JSON: *value, *width, *row, *column, *position as in TABLE_ELEMENT.
void TABLE_SHOWN(const double* value, const char* shown, const int32_t* width, const int32_t* row,
                 const int32_t* column, const int32_t* position);
// 1 when the user set the print items one by one (PRINT item ...), 0 when the print level chose them.
int32_t INQPRTX_EX(void);
// The variable label of *variable (NUL-terminated, at most *length - 1 bytes, whole UTF-8 letters), "" when
// it has none.
void INQVARLAB_EX(const int32_t* variable, char* out, const int32_t* length, const int32_t* handle);
// The label of level *code of *variable in full, NUL-terminated: at most *capacity - 1 bytes (whole UTF-8
// letters). The same facts are kept as for ITOLAB_EX, whose fixed-width slot cuts the label.
void ITOLABX_EX(const int32_t* variable, const int32_t* code, char* out, const int32_t* capacity,
                const int32_t* handle);
// A text element that is a label (NUL-terminated, in full): text and HTML show it within *width columns,
// the text renderer wrapping it over further lines of its row where it is longer; *align 0 right-aligns
// it in the width, 1 left-aligns it at *position. *row, *column, *position as in TABLE_ELEMENT.
void TABLE_LABEL(const char* text, const int32_t* width, const int32_t* row, const int32_t* column,
                 const int32_t* position, const int32_t* align);

#ifdef __cplusplus
}
#endif

#endif
