// The tables a TABULATE makes, as the kernel sees them in the variable lists the module reads: each
// variable of the first list is one table, crossed with every variable read after it (HELP TABULATE's
// rule). A source that counts its own rows uses them to count each table's cells alone.
//
// Owner: host kernel (data). Callers: IREAD_EX (each list read), NUMLEV_EX (the level count asked),
// SetCommandLine (a new command), the counting at GETBY_EX and the print bound at a pass's start
// (ops_data.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace hostk::data {

//! A new command line: no list read yet.
void ForgetVariableLists();
//! A list of count variables (numbers from 1) that IREAD_EX read.
void NoteVariableList(const int32_t* list, int32_t count);
//! The tables of the command (variable numbers, the first list's variable first), for a data file of
//! variables variables whose categories are categories; empty when the lists read do not make up
//! exactly those categories (then the tables are not known).
std::vector<std::vector<int32_t>> CommandTables(int32_t variables, const std::vector<int32_t>& categories);
//! The module asked for the level count of variable (NUMLEV_EX): it does so for each table's first
//! variable right before the table's case pass.
void NoteLevelsAsked(int32_t variable);
//! The table whose case pass begins: the one of CommandTables whose first variable was asked for last;
//! empty when not known.
std::vector<int32_t> PassTable(int32_t variables, const std::vector<int32_t>& categories);

} // namespace hostk::data
