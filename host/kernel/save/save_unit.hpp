// The host's save unit: the data file that a command writes its results into, one case per record.
//
// Owner: host kernel (save). Callers: the exported save operations (ops_save.cpp) and the session's save
// section (session_save.cpp).
//
// A unit is opened by the session (SAVE file) for the next TABULATE and written by a module through
// SAVEHEADER_EX and WSYS_EX. Each table of the run goes to a file of its own: a case pass that begins
// (N_FILE_CASES_EX, INQEOF_EX) makes the next record start a new table. Everything goes to temporary
// files beside the target; SCLOSE_EX renames them into place only when every write succeeded, so a failed
// or abandoned run leaves no partial file and an existing target untouched. One table is written to the
// target itself; several to the target's stem followed by _1, _2, ... (t.csv: t_1.csv, t_2.csv), each
// named in a message with its factors and BY group.
//
// Columns of a table's file: for each factor its variable's real name, holding the level's value (the
// number of a numeric variable, the text of a string one; missing for the missing-value category), and
// NAME_label, holding the level's label in full; then the module's value columns (FREQUENCY and, for
// two-way tables, EXPECTED, RESIDUAL, STANDARD). The factors are the variables of the labels the module
// asks for (ITOLAB_EX) right before each record, one per factor column of the header; where they are not
// known a column keeps the module's header name and 12-character slot. The module's header (12-character
// names; one ending in "$", or naming a string variable of the data file, is a text column) gives the
// number of factor columns and the value columns' names.
// Written names are made valid for the format (.sav: letters, digits, "_" and ".", a letter first, at most
// 64 bytes; .dta: letters, digits and "_", a letter first, no reserved word, at most 32) and unique (a
// suffix _2, _3, ... when two names collide).
// Values: a numeric column holds its double, the host's missing value (and any value that is not finite)
// being written as missing (an empty field in CSV). CSV numbers use the shortest text that reads back to
// the same double.
#pragma once

#include "save/written_names.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::save {

struct Column {
    std::string name; //!< as written into the file
    bool text = false;
};

//! Opens a unit on path (abandoning one that is still open); throws UserError naming the file when the
//! target cannot be written. formula_prefix: a CSV file's formula-like texts (starting with = + - @, TAB
//! or CR) are written with a leading ' so that a spreadsheet does not run them.
void Open(const std::string& path, bool formula_prefix = true);
//! Removes the temporary file of an open unit; the target stays as it was.
void Abandon();
//! The open unit's number (positive), or -1.
int32_t CurrentUnit();
//! The number of columns of the header written on unit (0 before the header or for another unit).
int32_t HeaderColumns(int32_t unit);
//! Each returns 0 on success and 1 on failure (the failure reported through the host's error list).
int32_t WriteHeader(int32_t unit, int32_t columns, int32_t nrt, const char* names);
int32_t WriteRecord(int32_t unit, const char* slots, const double* values);
int32_t Close(int32_t unit);

//! True when the open unit failed (its failure already reported).
bool Failed();
//! The file name the open unit was opened on (empty when none is open).
std::string Target();
//! A case pass began (N_FILE_CASES_EX, INQEOF_EX): the next record starts a new table.
void NotePassStart();
//! ITOLAB_EX was asked for the label of code of variable: the record that follows it names its levels so.
void NoteLabel(int32_t variable, int32_t code);

//! The save state of INQSAV_EX and SETSAV_EX (0 idle, 2 writing).
int32_t State();
void SetState(int32_t state);

//! Test hook: while set, every write to a save file fails as on a full disk.
void SimulateWriteFailure(bool fail);
//! Test hook: while set, a unit writes the module's records as they come, under its header, into one
//! file (no factors looked up, no table started by a case pass).
void WriteRecordsAsSent(bool on);

} // namespace hostk::save
