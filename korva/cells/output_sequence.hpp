// The per-table output sequence: the cell listing alone, or the requested display kinds in their fixed
// order, the statistics and the confidence intervals; then the level codes are sorted for the saved table.
//
// Owner: cell accumulation. Callers: the case pass, after a table is complete and its cells ordered.
#pragma once

#include "korva/cells/case_pass.hpp"
#include "korva/cells/cell_store.hpp"

namespace korva {

//! Shows the complete table. A user stop or failure of a called part is left in the host's error state.
void RunOutputSequence(CellStore& store, const CasePassInputs& inputs);

} // namespace korva
