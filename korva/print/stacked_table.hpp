// Stacked cell contents (print item STAC): one table in which each cell shows, one under the other, the
// contents the user asked for among the count, the row, column and total percentages, the expected count,
// the residual and the standardized residual, in place of one table per content.
//
// Owner: table printer. Callers: the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/print/print_table.hpp"

#include <cstdint>

namespace korva {

//! True when the print item STAC is requested.
bool StackedCellsRequested(const char* print_items);

//! True when kind is one of the contents the stacked table shows (and is not printed as a table of its own
//! then).
bool StackedKind(DisplayKind kind);

//! Prints the stacked table of the contents requested in print_items that apply to a table of this many
//! factors; nothing when none does. w2, w3: work columns of at least NumCells entries. Returns false when a
//! user stop ended it (reported through the host's error state).
bool PrintStackedTable(const CellStore& store, const char* print_items, double* w2, double* w3);

} // namespace korva
