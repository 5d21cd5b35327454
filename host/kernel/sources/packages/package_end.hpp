// Whether a package file ends where its own structure says it ends: ReadStat takes a file cut short at
// some points for a whole one (fewer cases, no value labels), so the reader checks these ends itself.
//
// Owner: host kernel (data). Callers: the ReadStat source.
#pragma once

#include <cstddef>
#include <string>

namespace hostk::data {

//! A Stata file of format 117 or later (it starts with <stata_dta>): empty when it ends with its end mark
//! </stata_dta>, else the reason.
std::string XmlDtaEndProblem(const std::string& path);

//! A SAS transport file whose data, rows records of record_width bytes each, ReadStat read: empty when the
//! file is whole 80-byte records and nothing but blank padding follows the last case read, else the
//! reason.
std::string XportEndProblem(const std::string& path, std::size_t rows, std::size_t record_width);

} // namespace hostk::data
