// Counting one case into a table: level codes, the cell and level lookups, and their fast index.
//
// Owner: cell accumulation. Callers: the case pass; the driver sizes the index with the group's storage.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva {

//! True when the level code floor(value + 1e-15) of a factor value fits a 32-bit integer. For values of 0
//! or more the code equals the truncation of value + 1e-15.
[[nodiscard]] bool FitsLevelCode(double value);
//! The level code of a value for which FitsLevelCode holds.
int32_t LevelCodeOf(double value);

//! Counts the case with the factor values FactorValues[1..NumFactors] and weight w into the store.
//! Returns false after reporting error 3 of the host's list (cells or levels past their capacity; the
//! count concerned then stands one past it). Uses the store's index when it is sized (and LevelCursor as
//! work space), else the plain searches of AddCaseReference, with the same results.
[[nodiscard]] bool AddCase(CellStore& store, float w);
//! The plain searches: cells in storage order, levels in first-appearance order.
[[nodiscard]] bool AddCaseReference(CellStore& store, float w);

//! Sizes the store's index for its MaxCells, MaxLevels and NumFactors (host memory, module number).
[[nodiscard]] bool SizeCellIndex(CellStore& store);
//! Empties the index before a table is counted.
void ClearCellIndex(CellStore& store);
void FreeCellIndex(CellStore& store);

} // namespace korva
