// Counting one case into a table: level codes, the cell and level lookups, and their fast index.
//
// Owner: cell accumulation. Callers: the case pass; the driver sizes the index with the group's storage.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva {

//! Added to a factor value before it is cut to its level code, so that 0.9999999999999999 counts under 1.
inline constexpr double kLevelCodeNudge = 1e-15;

//! True when the level code floor(value + 1e-15) of a factor value fits a 32-bit integer (false for NaN).
//! For values of 0 or more the code equals the truncation of value + 1e-15.
[[nodiscard]] inline bool FitsLevelCode(double value) {
    const double nudged = value + kLevelCodeNudge;
    return nudged >= -2147483648.0 && nudged < 2147483648.0;
}
//! The level code floor(value + 1e-15) of a value for which FitsLevelCode holds.
inline int32_t LevelCodeOf(double value) {
    const double nudged = value + kLevelCodeNudge;
    const int32_t truncated = static_cast<int32_t>(nudged);
    return static_cast<double>(truncated) > nudged ? truncated - 1 : truncated;
}

//! The cell at a CellTable position, 0 when none (the entry is read only when its CellTableUsed bit is
//! set).
inline int32_t CellAt(const int32_t* table, const uint64_t* used, uint64_t position) {
    return ((used[position / 64] >> (position % 64)) & 1) != 0 ? table[position] : 0;
}

//! The direct tables of the store's index: a factor value's level index read straight from its factor's
//! direct level table, and the cell of a tuple of level indices read straight from CellTable. Made once
//! for a table; the pointers and sizes do not change while it is counted.
struct DirectLookup {
    bool usable = false; //!< the index is sized and has a CellTable
    const int32_t* level_slots = nullptr;
    int64_t block_length = 0;
    double limit = 0.0; //!< codes below it have a direct level entry
    const int32_t* radix = nullptr;
    const int32_t* cell_table = nullptr;
    const uint64_t* cell_used = nullptr;

    explicit DirectLookup(const CellStore& s) {
        const CellIndex& index = s.Index;
        usable = index.CellSlots != nullptr && index.LevelSlots != nullptr && index.CellTableCount > 0;
        if (usable) { // else no value is in the direct tables, and no table is read
            level_slots = index.LevelSlots;
            block_length = index.LevelBlockLength();
            limit = static_cast<double>(index.LevelDirectCount);
            radix = index.CellRadix;
            cell_table = index.CellTable;
            cell_used = index.CellTableUsed;
        }
    }
    //! True when v's level code has an entry in the direct level tables.
    bool InRange(double v) const {
        const double nudged = v + kLevelCodeNudge;
        return nudged >= 0.0 && nudged < limit;
    }
    //! After it, no value is in the direct tables.
    void Disable() {
        usable = false;
        limit = 0.0;
    }
    //! The level index of factor f (from 0) for value v; 0 when its code is not in the direct table (the
    //! code fits a 32-bit integer then) or the factor has no such level yet.
    int32_t LevelIndex(int32_t f, double v) const {
        // For a value of 0 or more the level code is the truncation; the range test comes first, so the
        // conversion is never out of range.
        if (!InRange(v)) {
            return 0;
        }
        return level_slots[f * block_length + static_cast<int32_t>(v + kLevelCodeNudge)];
    }
    int32_t Cell(uint64_t position) const { return CellAt(cell_table, cell_used, position); }
    //! Asks the processor for the cell-table entry at position and its bit, to be read and written soon.
    void Prefetch(uint64_t position) const {
        __builtin_prefetch(cell_table + position, 1);
        __builtin_prefetch(cell_used + position / 64, 1);
    }
    //! The CellTable position after factor f (from 0) of level index j (at least 1).
    uint64_t Next(uint64_t position, int32_t f, int32_t j) const {
        return position * static_cast<uint64_t>(radix[f]) + static_cast<uint64_t>(j - 1);
    }
};

//! What one case adds to its cell: the weighted frequency f x w, the cases f and the square sum f x w^2.
struct CaseAddition {
    double w = 1.0;
    double n = 1.0;
    double q = 1.0;
    //! One case of weight w.
    static CaseAddition Of(double w) { return {w, 1.0, w * w}; }
};

//! Adds a case's sums to cell k (from 1).
inline void AddToCell(CellStore& s, int32_t k, const CaseAddition& a) {
    s.CellFreq[k - 1] = s.CellFreq[k - 1] + a.w;
    s.CellCases[k - 1] = s.CellCases[k - 1] + a.n;
    s.CellSquares[k - 1] = s.CellSquares[k - 1] + a.q;
}

//! Counts the case with the factor values FactorValues[1..NumFactors] and its sums a into the store.
//! Returns false after reporting error 3 of the host's list (cells or levels past their capacity; the
//! count concerned then stands one past it). Uses the store's index when it is sized (and LevelCursor as
//! work space), else the plain searches of AddCaseReference, with the same results.
[[nodiscard]] bool AddCase(CellStore& store, const CaseAddition& a);
//! AddCase for a case whose level indices, every one already a level, LevelCursor holds, and whose tuple
//! is no cell yet (with the index sized): the new cell that AddCase makes, without its lookups.
[[nodiscard]] bool AddCaseOfNewTuple(CellStore& store, const CaseAddition& a);
//! AddCaseOfNewTuple for a tuple whose position in the direct CellTable is known (as DirectLookup::Next
//! makes it): the new cell written in place, its entry and bit set; past the capacity it is
//! AddCaseOfNewTuple, which reports the error.
[[nodiscard]] inline bool AddCaseOfNewTupleAt(CellStore& s, const CaseAddition& a, uint64_t position) {
    if (s.NumCells >= s.MaxCells) {
        return AddCaseOfNewTuple(s, a);
    }
    s.NumCells += 1;
    const int32_t k = s.NumCells;
    s.CellFreq[k - 1] = a.w;
    s.CellCases[k - 1] = a.n;
    s.CellSquares[k - 1] = a.q;
    float* row = s.CellLevels + (k - 1);
    for (int32_t f = 0; f < s.NumFactors; ++f) {
        row[static_cast<int64_t>(f) * s.MaxCells] = static_cast<float>(s.LevelCursor[f]);
    }
    s.Index.CellTable[position] = k;
    s.Index.CellTableUsed[position / 64] |= uint64_t{1} << (position % 64);
    s.Index.CellTableDirty = true;
    return true;
}
//! The plain searches: cells in storage order, levels in first-appearance order.
[[nodiscard]] bool AddCaseReference(CellStore& store, const CaseAddition& a);
//! One case of weight w (one case, square sum w^2).
[[nodiscard]] inline bool AddCase(CellStore& store, double w) {
    return AddCase(store, CaseAddition::Of(w));
}
[[nodiscard]] inline bool AddCaseReference(CellStore& store, double w) {
    return AddCaseReference(store, CaseAddition::Of(w));
}

//! The largest CellTable (entries, 16 MB) that SizeCellIndex makes; past it the cells are hashed.
inline constexpr int64_t kCellTableLimit = int64_t{1} << 22;

//! Sizes the store's index for its MaxCells, MaxLevels and NumFactors (host memory, module number).
//! radices_set: CellRadix (sized by SizeCellRadix) holds a bound on each factor's level indices (factor
//! 1: the largest of the tables' first factors); otherwise every factor's bound is MaxLevels. A direct
//! CellTable is made when the product of the bounds is at most cell_table_limit and its memory can be had
//! (else the cells are hashed). A factor whose levels pass its bound is then refused like a factor past
//! MaxLevels.
[[nodiscard]] bool SizeCellIndex(CellStore& store, int64_t cell_table_limit = kCellTableLimit,
                                 bool radices_set = false);
//! Sizes CellRadix to NumFactors entries; false when the memory cannot be had.
[[nodiscard]] bool SizeCellRadix(CellStore& store);
//! Sets the radix of factor 1 for the next table: at most the bound SizeCellIndex was given for it.
void SetFirstFactorRadix(CellStore& store, int32_t radix);
//! Empties the index before a table is counted.
void ClearCellIndex(CellStore& store);
//! Clears the CellTable entries of the cells counted so far (cells 1 to NumCells, whose CellLevels rows
//! must still be the counted tuples). Called at the end of counting, before completion moves the cells.
void ForgetCountedCells(CellStore& store);
void FreeCellIndex(CellStore& store);

} // namespace korva
