// The cell listing: one line per non-empty cell with cumulative frequencies and percentages.
//
// Owner: cell listing and saved table. Callers: the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva {

//! Lists the complete table (cells in table order, CellLevels still agreeing with LevelCodes).
void ListCells(char* label_slots, const CellStore& store, int32_t name_width);

} // namespace korva
