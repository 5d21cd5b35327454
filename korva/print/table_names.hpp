// The names of a table's variables as its headings show them: "a * b * c", outermost first.
//
// Owner: table printer. Callers: the case summary, the statistics' table heading.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>
#include <string>

namespace korva {

//! "a * b * c": the variables of the store's table in the data file of handle.
std::string TableNames(const CellStore& s, int32_t handle);

} // namespace korva
