// The PostgreSQL engine (libpq): any server that speaks the PostgreSQL protocol.
//
// Owner: host kernel (sources/database). Callers: OpenEngine. The password comes only from libpq's own
// password file or environment: a locator that carries one is refused, and no message shows one.
#pragma once

#include "sources/database/engine.hpp"

namespace hostk::data::database {

//! Connects to the server the URI names; UserError with libpq's text when that fails.
std::unique_ptr<Engine> OpenPostgres(const std::string& uri);

//! How a column of the built-in type with this name (pg_type.typname) is read.
ValueKind KindOfPostgresType(std::string_view typname);

} // namespace hostk::data::database
