// The module's forwarders to the host kernel: one per host operation, with the host's name, taking
// values where the host takes addresses.
//
// Owner: module binding. Callers: every module part. host.cpp is the only place that takes the address
// of a host argument. Output arguments stay pointers or references. Texts are fixed-width blank-padded
// fields unless a comment says NUL-terminated.
#pragma once

#include "korva/hostapi/host_kernel.h"

#include <cstdint>

namespace korva {

//! The module's number: owner of all module memory and the list of its own messages, errors and texts.
inline constexpr int32_t kModuleNumber = 4;
//! The host's own list of messages and errors.
inline constexpr int32_t kHostList = 0;

namespace host {

// Errors, messages, error state. text: NUL-terminated or null.
void PRTERR_EX(int32_t list, int32_t number, int32_t value = 0, const char* text = nullptr);
void PRTMSG_EX(int32_t list, int32_t number, int32_t value1 = 0, int32_t value2 = 0,
               const char* text = nullptr);
void SETERR_EX(int32_t state);
bool INQERR_EX();
//! INQERR_EX's value itself: the pending error number (0 when the error state is clear).
int32_t INQERR_EX_VALUE();
void IOERR_EX();
void set_halt_ex(void* recovery_point);
int32_t remove_halt_ex();

// Settings.
void GetGlobalVars(HostSettingsRecord& record, void* fifth, int32_t& name_width, int32_t& variable_limit,
                   int32_t& text_length);
int32_t INQPRT_EX();

// Command line.
int32_t IREAD_EX(char* text, int32_t* list, int32_t max_count, int32_t name_width, int32_t text_length,
                 int32_t& count);
void WORD_SYS_EX(char* text, int32_t name_width);
bool INQEOL_EX();
double DNUM_EX(int32_t name_width, int32_t& status);
void NULLTERM_EX(char* text, int32_t width);
void parse_sample(int32_t handle);
void clear_sample(int32_t handle);

// Data file and cases.
int32_t INQKS_EX();
int32_t INQFNV_EX(int32_t handle);
void INQVARNAME_EX(int32_t variable, char* out, int32_t width, int32_t handle);
void CVARNAME(int32_t variable, char* out, int32_t width, int32_t handle);
int32_t INQIFR_EX(int32_t handle);
int32_t INQIWT_EX(int32_t handle);
//! The session's survey design: variable numbers (0: none) and the single-unit treatment.
struct SurveyDesignRecord {
    int32_t strata = 0;
    int32_t cluster = 0;
    int32_t centre = 0; //!< 1: a stratum of one unit is centred on the grand mean; 0: it is an error
};
SurveyDesignRecord INQDESIGN_EX(int32_t handle);
int32_t N_FILE_CASES_EX(int32_t handle);
bool INQEOF_EX(int32_t handle);
//! The handle is passed by reference, as the host takes it: a caller that asks for every case passes a
//! constant of its own, which is not stored again for each call.
int32_t RSYSC_EX(char* text, double* values, const int32_t& handle);
//! The next cases at once while they stand for cells the host counted (see host_kernel.h): the values of
//! variables[0 .. count - 1] variable by variable, capacity apart; the cases given, 0 at the end, -1 to
//! read one by one.
int32_t RSYSCB_EX(const int32_t* variables, int32_t count, int32_t capacity, double* values,
                  int32_t* frequency, double* weight, double* squares, const int32_t& handle);
int32_t INQIFRVAL_EX(int32_t handle);
double DNQIWTVAL_EX(int32_t handle);
bool INQGRP_EX(int32_t handle);
double DNQIWSQVAL_EX(int32_t handle);
bool MISD_EX(double value);
double DMIS_EX();
float RMIS_EX();

// Categories and labels.
void INQCATS_EX(int32_t handle, int32_t& count, int32_t* snapshot, int32_t& status);
void SETCATS_EX(int32_t handle, int32_t count, const int32_t* snapshot, int32_t& status);
int32_t INQCATM_EX(int32_t handle);
void SETCATM_EX(int32_t handle, int32_t mode);
void ADDCATS_EX(int32_t handle, int32_t count, const int32_t* list, int32_t& status);
int32_t GETCAT_EX(int32_t& status, int32_t handle);
int32_t NUMLEV_EX(int32_t variable, int32_t handle);
void FRECAT_EX(int32_t handle, int32_t all);
int32_t GETLABC_EX(int32_t file_variables, int32_t variable_limit, int32_t handle);
void ITOLAB_EX(int32_t variable, int32_t code, char* out, int32_t length, int32_t handle);
void SETSOR_EX(int32_t flag);
bool INQSOR_EX();
void MSORT(int32_t* codes, int32_t count);

// BY groups.
int32_t GETBY_EX(int32_t handle);
void DISPBY_EX(int32_t handle);
int32_t NEXTBY_EX(int32_t handle);

// Output. Element kinds: 0 text (NUL-terminated), 1 double, 3 rule or whole line, 4 separator,
// 5 column heading.
void start_output_batch();
void end_output_batch();
void BEGIN_TABLE(int32_t kind);
void TABLE_ELEMENT(const char* text, int32_t kind, int32_t width, int32_t decimals, int32_t row,
                   int32_t column, int32_t position);
void TABLE_ELEMENT(double value, int32_t width, int32_t decimals, int32_t row, int32_t column,
                   int32_t position);
void END_TABLE();
void WRTOUT(const char* text);
bool LPRINT(const char* list, const char* item);
void PRINT_OPT(const char* level1, const char* level2, const char* level3, const char* level4,
               const char* current, int32_t a30, int32_t a4);
int32_t INQFLD_EX();
int32_t INQTER_EX();
//! Step and total by reference, as RSYSC_EX's handle.
void SHOTIM_EX(const int32_t& step, const int32_t& total);
//! True while SHOTIM_EX shows progress; while false its calls do nothing and may be left out.
bool INQTIM_EX();
const char* getcstr_ex(int32_t module, int32_t number);

// Text helpers.
void CVNAME(const char* name, char* out, int32_t& length);
void choll(double value, int32_t width, int32_t decimals, char* out);
void HOLL_EX(double value, int32_t width, int32_t decimals, char* out);
void CHBLNK_EX(char* buffer, int32_t count);
int32_t NBLANK_EX(const char* text, int32_t length);
void LJSTR_EX(char* text, int32_t length);
void NULLIFY_EX(char* buffer, int32_t count);
int32_t sys_strlen_ex(const char* text);
void sys_memset_ex(void* buffer, int32_t character, int32_t count);
void sys_memcpy_ex(void* target, const void* source, int32_t count);

// Save unit.
int32_t INQKZ_EX();
void SETKZ_EX(int32_t unit);
int32_t INQSAV_EX();
void SETSAV_EX(int32_t state);
int32_t INQNRT_EX(int32_t unit);
void SAVEHEADER_EX(int32_t unit, int32_t columns, int32_t nrt, const char* names, int32_t& error);
bool CHRVAR_EX(const char* name);
void WSYS_EX(const char* slots, const double* values, int32_t unit, int32_t& error);
void SCLOSE_EX(int32_t unit, int32_t& status);

// Memory. Resizes *pointer in place to count elements of size bytes; false when it cannot.
bool reallocate_mem_ex(void** pointer, int64_t count, int64_t size);
void free_mem_ex(void** pointer);
int32_t FreeModuleMemory();

// Numbers.
double CDF_EX(double x, double df, int32_t code);
//! The same with a second parameter of its own (the noncentrality of code 7, the second degrees of freedom
//! of code 8, the F distribution's upper tail).
double CDF_EX(double x, double df1, double df2, int32_t code);
double DLGAM_EX(double x);
double GAUINV_EX(double q);
bool INTCHK();

// Exact tests: the EXACT_EX status, 0 when record holds the answer.
int32_t EXACT_EX(const double* counts, int32_t rows, int32_t columns, ExactTestRecord& record);

//! Typed helper over reallocate_mem_ex for the module's arrays.
template <typename T> bool Resize(T*& pointer, int64_t count) {
    void* p = pointer;
    if (!reallocate_mem_ex(&p, count, static_cast<int64_t>(sizeof(T)))) {
        return false;
    }
    pointer = static_cast<T*>(p);
    return true;
}
template <typename T> void Free(T*& pointer) {
    void* p = pointer;
    free_mem_ex(&p);
    pointer = nullptr;
}

// Readable tables.
//! A number element shown as the given text; JSON keeps the full value.
void TABLE_SHOWN(double value, const char* shown, int32_t width, int32_t row, int32_t column,
                 int32_t position);
//! True when the user set the print items one by one (PRINT item ...).
bool INQPRTX_EX();
//! The variable label of variable in out (NUL-terminated, at most length - 1 bytes).
void INQVARLAB_EX(int32_t variable, char* out, int32_t length, int32_t handle);
//! The label of a level in full, NUL-terminated in out of capacity bytes.
void ITOLABX_EX(int32_t variable, int32_t code, char* out, int32_t capacity, int32_t handle);
//! A label element: shown in full, wrapped by the text renderer within width; left: left-aligned at
//! position, else right-aligned in the width.
void TABLE_LABEL(const char* text, int32_t width, int32_t row, int32_t column, int32_t position, bool left);

} // namespace host
} // namespace korva
