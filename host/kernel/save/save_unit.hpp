// The host's save unit: the data file that a command writes its results into, one case per record.
//
// Owner: host kernel (save). Callers: the exported save operations (ops_save.cpp) and the session's save
// section (session_save.cpp).
//
// A unit is opened by the session (SAVE file) for the next command and written by a module through
// SAVEHEADER_EX and WSYS_EX. Everything goes to a temporary file beside the target; SCLOSE_EX renames it
// into place only when every write succeeded, so a failed or abandoned run leaves no partial file and an
// existing target untouched.
//
// Columns: a header name is 12 characters. A name that ends in "$" (trailing blanks removed), or that
// names a string variable of the current data file, makes a text column; every other column is numeric.
// The written column name is the header name without trailing blanks and without the "$" marker, made
// valid for the format (.sav: letters, digits, "_" and ".", a letter first; .dta: letters, digits and
// "_", a letter first, no reserved word) and unique (a suffix _2, _3, ... when two names collide).
// Values: a text column holds its 12-character slot without trailing blanks; a numeric column holds its
// double, the host's missing value (and any value that is not finite) being written as missing (an empty
// field in CSV). CSV numbers use the shortest text that reads back to the same double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::save {

enum class Format { Csv, Sav, Dta };

struct Column {
    std::string name; //!< as written into the file
    bool text = false;
};

//! The format that the file's extension names; throws UserError for another extension.
Format FormatOf(const std::string& path);

//! True when a 12-character header name marks a text column (see the top of this file).
bool IsTextName(std::string_view name);

//! Column names as written: without trailing blanks and "$", valid for the format and unique.
std::vector<std::string> WrittenNames(const std::vector<std::string>& header_names, Format format);

//! Opens a unit on path (abandoning one that is still open); throws UserError naming the file when the
//! target cannot be written.
void Open(const std::string& path);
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

//! The save state of INQSAV_EX and SETSAV_EX (0 idle, 2 writing).
int32_t State();
void SetState(int32_t state);

//! Test hook: while set, every write to a save file fails as on a full disk.
void SimulateWriteFailure(bool fail);

} // namespace hostk::save
