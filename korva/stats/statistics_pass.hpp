// The statistics pass: tests and measures of association of one complete table, printed as the rows of
// the statistics table (and the Mantel-Haenszel messages of a 2 x 2 x K table).
//
// Owner: statistics. Callers: the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/command/association_options.hpp"

namespace korva {

//! work1..work3: three double work columns of MaxCells entries (columns 1 to 3 of StatWork).
void StatisticsPass(double* work1, double* work2, double* work3, const CellStore& store,
                    const char* print_items, const AssociationOptions& options = {});

} // namespace korva
