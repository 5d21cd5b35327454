// The SQLite engine (libsqlite3): a database file opened read-only.
//
// Owner: host kernel (sources/database). Callers: OpenEngine.
#pragma once

#include "sources/database/engine.hpp"

namespace hostk::data::database {

//! Opens the database file read-only (it must exist); UserError with SQLite's text when that fails.
std::unique_ptr<Engine> OpenSqlite(const std::string& path);

//! How a column declared with this type is read, by SQLite's rules of type affinity: INTEGER, REAL and
//! NUMERIC affinity are numbers, TEXT affinity texts; BLOB affinity (also no declared type) is refused.
ValueKind KindOfDeclaredType(std::string_view declared);

} // namespace hostk::data::database
