// The print bound: a table whose printed cells could not be held within the session's memory bound is
// refused when its case pass begins, before the cases are read.
//
// Owner: host kernel (command). Callers: N_FILE_CASES_EX (ops_data.cpp).
#pragma once

namespace hostk::data {

class DataFile;

//! Throws UserError when the table whose pass begins (PassTable) can have more cells, margins included,
//! than the output model has room for beside what it holds: each cell is at least one element of the
//! printed table. Nothing when the table is not known, the model has no bound or the print items show
//! no cells (statistics alone).
void CheckPrintBound(DataFile& f);

} // namespace hostk::data
