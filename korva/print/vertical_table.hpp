// The one-way frequency table in the usual vertical form (print item VERT): one line a level with its
// frequency, percent of all cases, valid percent and cumulative valid percent, then a line of the cases
// left out as missing and the total.
//
// Owner: table printer. Callers: the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/print/case_summary.hpp"

namespace korva {

//! True when the print item VERT is requested.
bool VerticalTableRequested(const char* print_items);

//! Prints the vertical table of the one-way table in the store.
void PrintVerticalTable(const CellStore& s, const MissingCases& missing);

} // namespace korva
