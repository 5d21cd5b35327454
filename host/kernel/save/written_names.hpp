// The names a saved file's columns are written with, and the format a target's extension names.
//
// Owner: host kernel (save). Callers: the save unit (save_unit.cpp) and its tests. Written names are made
// valid for the format (.sav: letters, digits, "_" and ".", a letter first, at most 64 bytes; .dta:
// letters, digits and "_", a letter first, no reserved word, at most 32) and unique (a suffix _2, _3, ...
// when two names collide).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::save {

enum class Format { Csv, Sav, Dta };

//! The width of a name in the module's header and in a record's slots.
inline constexpr int32_t kNameWidth = 12;

//! The format that the file's extension names; throws UserError for another extension.
Format FormatOf(const std::string& path);

//! True when a 12-character header name marks a text column (one ending in "$", or naming a string variable
//! of the data file).
bool IsTextName(std::string_view name);

//! Column names as written: without trailing blanks and "$", valid for the format and unique.
std::vector<std::string> WrittenNames(const std::vector<std::string>& header_names, Format format);

} // namespace hostk::save
