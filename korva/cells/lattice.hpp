// Lattice completion and ordering: every combination of the levels found becomes a cell, and cells and
// level codes are brought into table order (last factor fastest, level codes ascending).
//
// Owner: cell accumulation. Callers: the case pass and the per-table output sequence.
#pragma once

#include "korva/cells/cell_store.hpp"

namespace korva {

//! Adds the missing combinations as cells of frequency 0 and puts the p-th tuple of completion order
//! (first factor fastest) at position p. Polls INTCHK and shows progress once per position. Returns false
//! after reporting error 3 (lattice larger than MaxCells; nothing changed) or error 21 (user stop; the
//! table is left partly completed). With the store's index sized it places each cell in constant time and
//! leaves the table as CompleteLatticeReference does, stopped or not: the polls come first, then every
//! cell is moved to its place at once through StatWork (the entries it uses are left zero).
[[nodiscard]] bool CompleteLattice(CellStore& store);
//! CompleteLattice in two parts, so that a sorted table's cells move once: StartLattice makes the
//! capacity test and the walk's polls and progress (false, and the table as CompleteLattice leaves it, on
//! error 3 or 21; without the index it is the whole reference completion); FinishLattice then moves every
//! cell to its completion position, or with sorted to its table-order position, leaving the table as
//! CompleteLattice followed by SortCells does. With the index, StatWork's first 3 x (lattice size)
//! entries must be zero (as the driver's clear and every move leave them): a position no cell moves to
//! takes its empty sums from there.
[[nodiscard]] bool StartLattice(CellStore& store);
void FinishLattice(CellStore& store, bool sorted);
//! The walk that searches the cell list at every position.
[[nodiscard]] bool CompleteLatticeReference(CellStore& store);

//! Sorts the cells of a complete table into ascending order of their level-code tuples (factor 1 most
//! significant). With the index sized it computes each cell's place and moves every cell there at once
//! through StatWork (the entries it uses are left zero); else SortCellsReference.
void SortCells(CellStore& store);
//! The diminishing-increment sort applied factor by factor to blocks of cells.
void SortCellsReference(CellStore& store);

//! Sorts each factor's level codes ascending with the host's MSORT, when the host's sort flag is on.
void SortLevelCodes(CellStore& store);

} // namespace korva
