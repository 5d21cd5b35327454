// Lattice completion and ordering (see lattice.hpp).
#include "korva/cells/lattice.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace korva {

namespace {

//! P, the product of the level counts; INT64 arithmetic so that an overflowing product stays large.
int64_t LatticeSize(const CellStore& s) {
    int64_t p = 1;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        p *= s.LevelCount[f - 1];
        if (p > INT32_MAX) {
            return static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    return p;
}

//! Common start of both walks: cursor at 1, the capacity test. False after reporting error 3.
bool StartWalk(CellStore& s, int64_t p) {
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        s.LevelCursor[f - 1] = 1;
    }
    if (p > s.MaxCells) {
        host::PRTERR_EX(kHostList, number::kErrorCapacity);
        host::SETERR_EX(1);
        return false;
    }
    return true;
}

bool UserStopped() {
    if (host::INTCHK()) {
        host::PRTERR_EX(kHostList, number::kErrorUserStop);
        host::SETERR_EX(1);
        return true;
    }
    return false;
}

//! Moves the cursor to the next tuple of completion order (first factor fastest).
void Advance(CellStore& s) {
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        s.LevelCursor[f - 1] += 1;
        if (s.LevelCursor[f - 1] <= s.LevelCount[f - 1]) {
            return;
        }
        s.LevelCursor[f - 1] = 1;
    }
}

//! Swaps the sums of cells a and b (not their levels).
void SwapSums(CellStore& s, int32_t a, int32_t b) {
    std::swap(s.CellFreq[a - 1], s.CellFreq[b - 1]);
    std::swap(s.CellCases[a - 1], s.CellCases[b - 1]);
    std::swap(s.CellSquares[a - 1], s.CellSquares[b - 1]);
}

//! Empties the sums of cell p.
void ClearSums(CellStore& s, int32_t p) {
    s.CellFreq[p - 1] = 0.0;
    s.CellCases[p - 1] = 0.0;
    s.CellSquares[p - 1] = 0.0;
}

void SwapCells(CellStore& s, int32_t a, int32_t b) {
    SwapSums(s, a, b);
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        std::swap(levels(a, f), levels(b, f));
    }
}

void MoveCell(CellStore& s, int32_t from, int32_t to) {
    s.CellFreq[to - 1] = s.CellFreq[from - 1];
    s.CellCases[to - 1] = s.CellCases[from - 1];
    s.CellSquares[to - 1] = s.CellSquares[from - 1];
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        levels(to, f) = levels(from, f);
    }
}

void CursorToRow(CellStore& s, int32_t p) {
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        levels(p, f) = static_cast<float>(s.LevelCursor[f - 1]);
    }
}

//! Completion-order position of the tuple in row k of CellLevels.
int32_t CompletionPosition(const CellStore& s, int32_t k) {
    const ColMajor<float> levels = s.CellLevel();
    int64_t position = 1;
    int64_t stride = 1;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        position += (static_cast<int64_t>(levels(k, f)) - 1) * stride;
        stride *= s.LevelCount[f - 1];
    }
    return static_cast<int32_t>(position);
}

//! Step p of the walk, found the storage position of the cursor's tuple (0: none yet): that cell goes to
//! p, or p becomes a new empty cell of the tuple and the cell that was at p goes to the end; the cursor
//! then advances. where (null for the reference walk): the storage position of the cell of each completion
//! position, kept up to date.
void PlaceCursorCell(CellStore& s, int32_t found, int32_t p, int32_t* where) {
    if (found != 0) {
        if (found != p) {
            // The cell at p is one not yet placed; it goes to found.
            if (where != nullptr) {
                where[CompletionPosition(s, p)] = found;
            }
            SwapSums(s, found, p);
            const ColMajor<float> levels = s.CellLevel();
            for (int32_t f = 1; f <= s.NumFactors; ++f) {
                levels(found, f) = levels(p, f);
            }
            CursorToRow(s, p);
        }
    } else {
        s.NumCells += 1;
        if (p != s.NumCells) {
            if (where != nullptr) {
                where[CompletionPosition(s, p)] = s.NumCells;
            }
            MoveCell(s, p, s.NumCells);
        }
        ClearSums(s, p);
        CursorToRow(s, p);
    }
    if (where != nullptr) {
        where[p] = p;
    }
    Advance(s);
}

} // namespace

bool CompleteLatticeReference(CellStore& s) {
    const int64_t total = LatticeSize(s);
    if (!StartWalk(s, total)) {
        return false;
    }
    const int32_t p_total = static_cast<int32_t>(total);
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t p = 1; p <= p_total; ++p) {
        if (UserStopped()) {
            return false;
        }
        host::SHOTIM_EX(p, p_total);
        int32_t found = 0;
        for (int32_t k = 1; k <= s.NumCells && found == 0; ++k) {
            bool match = true;
            for (int32_t f = 1; f <= s.NumFactors && match; ++f) {
                match = levels(k, f) == static_cast<float>(s.LevelCursor[f - 1]);
            }
            if (match) {
                found = k;
            }
        }
        PlaceCursorCell(s, found, p, nullptr);
    }
    return true;
}

namespace {

//! Work space for moving the cells' sums: three doubles per position in StatWork. Moving every cell
//! there and back costs one sequential read and one scattered write per cell, where exchanges along the
//! cycles of the move read at random.
double* MovedSums(const CellStore& s, int32_t p) {
    return s.StatWork + 3 * static_cast<int64_t>(p - 1);
}

//! The sums of cell k into the work space of position p.
void PutSums(const CellStore& s, int32_t k, int32_t p) {
    double* m = MovedSums(s, p);
    m[0] = s.CellFreq[k - 1];
    m[1] = s.CellCases[k - 1];
    m[2] = s.CellSquares[k - 1];
}

//! The sums of position p from its work space, which is left zero.
void TakeSums(CellStore& s, int32_t p) {
    double* m = MovedSums(s, p);
    s.CellFreq[p - 1] = m[0];
    s.CellCases[p - 1] = m[1];
    s.CellSquares[p - 1] = m[2];
    m[0] = 0.0;
    m[1] = 0.0;
    m[2] = 0.0;
}

//! Factor f's level indices in ascending order of their codes (the first half of its block of
//! LevelSlots), and rank_f(j) - 1 of each level index j (the second half), as RankLevels leaves them.
int32_t* LevelOrder(const CellStore& s, int32_t f) {
    return s.Index.LevelSlots + (f - 1) * s.Index.LevelBlockLength();
}
int32_t* LevelRank(const CellStore& s, int32_t f) {
    return LevelOrder(s, f) + s.LevelCount[f - 1];
}

void RankLevels(CellStore& s) {
    const ColMajor<int32_t> codes = s.Codes();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const int32_t count = s.LevelCount[f - 1];
        int32_t* order = LevelOrder(s, f);
        int32_t* rank = LevelRank(s, f);
        for (int32_t j = 0; j < count; ++j) {
            order[j] = j + 1;
        }
        std::sort(order, order + count, [&](int32_t a, int32_t b) { return codes(a, f) < codes(b, f); });
        for (int32_t r = 0; r < count; ++r) {
            rank[order[r] - 1] = r;
        }
    }
}

//! to[k] for every cell k: the table-order position of its tuple (factor 1 most significant), once the
//! levels are ranked. Worked out a factor at a time over all cells (one column of CellLevels after the
//! other).
void TableOrderPositions(const CellStore& s, int32_t* to) {
    const ColMajor<float> levels = s.CellLevel();
    const int32_t n = s.NumCells;
    std::fill_n(to + 1, n, 0);
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const int32_t count = s.LevelCount[f - 1];
        const int32_t* rank = LevelRank(s, f);
        const float* column = levels.Column(f).base;
        for (int32_t k = 1; k <= n; ++k) {
            to[k] = to[k] * count + rank[static_cast<int32_t>(column[k - 1]) - 1];
        }
    }
    for (int32_t k = 1; k <= n; ++k) {
        to[k] += 1;
    }
}

//! to[k] for every cell k: the completion position of its tuple (CompletionPosition), a factor at a time.
void CompletionPositions(const CellStore& s, int32_t* to) {
    const ColMajor<float> levels = s.CellLevel();
    const int32_t n = s.NumCells;
    std::fill_n(to + 1, n, 1);
    int64_t stride = 1;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const float* column = levels.Column(f).base;
        for (int32_t k = 1; k <= n; ++k) {
            to[k] += static_cast<int32_t>((static_cast<int64_t>(column[k - 1]) - 1) * stride);
        }
        stride *= s.LevelCount[f - 1];
    }
}

//! where[q] (CellSlots), for q from 1 to p_total: the storage position of the cell whose tuple has
//! completion position q, 0 when none.
int32_t* MarkCompletionPositions(CellStore& s, int32_t p_total) {
    int32_t* where = s.Index.CellSlots;
    std::fill_n(where, p_total + 1, 0);
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        where[CompletionPosition(s, k)] = k;
    }
    return where;
}

//! How many cells ahead a move of the cells asks for the work space it will write.
constexpr int32_t kMoveAhead = 32;

//! The sums of every cell k into the work space of its position to[k] (CellSlots, worked out before),
//! which must be zero (as the driver's clear and the moves leave it). The positions lie far apart: each
//! cell's work space is asked for kMoveAhead cells before it is written.
void PutAllSums(const CellStore& s, const int32_t* to) {
    const int32_t n = s.NumCells;
    for (int32_t k = 1; k <= n; ++k) {
        if (k + kMoveAhead <= n) {
            double* ahead = MovedSums(s, to[k + kMoveAhead]);
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(ahead + 2, 1);
        }
        PutSums(s, k, to[k]);
    }
}

} // namespace

bool StartLattice(CellStore& s) {
    if (s.Index.CellSlots == nullptr) {
        return CompleteLatticeReference(s);
    }
    const int64_t total = LatticeSize(s);
    if (!StartWalk(s, total)) {
        return false;
    }
    const int32_t p_total = static_cast<int32_t>(total);
    // The walk's polls and progress, one per position, come first: the cells are moved only once the
    // whole walk is known to run. A stop at position p leaves the table as the walk leaves it then. While
    // the host shows no progress, its SHOTIM_EX does nothing and is not called.
    const bool progress = host::INQTIM_EX();
    for (int32_t p = 1; p <= p_total; ++p) {
        if (UserStopped()) {
            int32_t* where = MarkCompletionPositions(s, p_total);
            for (int32_t q = 1; q < p; ++q) {
                PlaceCursorCell(s, where[q], q, where);
            }
            return false;
        }
        if (progress) {
            host::SHOTIM_EX(p, p_total);
        }
    }
    return true;
}

void FinishLattice(CellStore& s, bool sorted) {
    if (s.Index.CellSlots == nullptr) {
        if (sorted) {
            SortCells(s);
        }
        return;
    }
    const auto p_total = static_cast<int32_t>(LatticeSize(s));
    if (sorted && s.Index.LevelSlots != nullptr) {
        // Each cell straight to its table-order position; a position no cell goes to keeps its zero work
        // space, which gives it the sums of an empty cell.
        RankLevels(s);
        TableOrderPositions(s, s.Index.CellSlots);
        PutAllSums(s, s.Index.CellSlots);
        // Position d holds the tuple of its level ranks (last factor fastest).
        const ColMajor<float> levels = s.CellLevel();
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            s.LevelCursor[f - 1] = 0;
        }
        for (int32_t d = 1; d <= p_total; ++d) {
            TakeSums(s, d);
            for (int32_t f = 1; f <= s.NumFactors; ++f) {
                levels(d, f) = static_cast<float>(LevelOrder(s, f)[s.LevelCursor[f - 1]]);
            }
            for (int32_t f = s.NumFactors; f >= 1; --f) {
                s.LevelCursor[f - 1] += 1;
                if (s.LevelCursor[f - 1] < s.LevelCount[f - 1]) {
                    break;
                }
                s.LevelCursor[f - 1] = 0;
            }
        }
        // The cursor as the walk leaves it: back at its start.
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            s.LevelCursor[f - 1] = 1;
        }
        s.NumCells = p_total;
        return;
    }
    // The whole walk at once: the cell of completion position p ends at p, every other position becomes
    // an empty cell, and each row holds its tuple (first factor fastest); the cursor is back at its start.
    CompletionPositions(s, s.Index.CellSlots);
    PutAllSums(s, s.Index.CellSlots);
    for (int32_t p = 1; p <= p_total; ++p) {
        TakeSums(s, p);
        CursorToRow(s, p);
        Advance(s);
    }
    s.NumCells = p_total;
    if (sorted) {
        SortCells(s);
    }
}

bool CompleteLattice(CellStore& s) {
    if (!StartLattice(s)) {
        return false;
    }
    FinishLattice(s, false);
    return true;
}

void SortCellsReference(CellStore& s) {
    const ColMajor<int32_t> codes = s.Codes();
    const ColMajor<float> levels = s.CellLevel();
    int32_t block = s.NumCells;
    int32_t blocks = 1;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        auto key = [&](int32_t q) { return codes(static_cast<int32_t>(levels(q, f)), f); };
        for (int32_t b = 1; b <= blocks; ++b) {
            const int32_t start = (b - 1) * block; // position q of the block is start + q
            for (int32_t gap = block / 2; gap >= 1; gap /= 2) {
                for (int32_t i = 1; i <= block - gap; ++i) {
                    for (int32_t j = i; j >= 1; j -= gap) {
                        if (key(start + j) <= key(start + j + gap)) {
                            break;
                        }
                        SwapCells(s, start + j, start + j + gap);
                    }
                }
            }
        }
        if (s.LevelCount[f - 1] > 0) {
            block /= s.LevelCount[f - 1];
            blocks *= s.LevelCount[f - 1];
        }
    }
}

void SortCells(CellStore& s) {
    if (s.Index.CellSlots == nullptr || s.Index.LevelSlots == nullptr || s.NumCells < 1) {
        SortCellsReference(s);
        return;
    }
    const ColMajor<float> levels = s.CellLevel();
    RankLevels(s);
    // dest[k]: table-order position of cell k.
    int32_t* dest = s.Index.CellSlots;
    TableOrderPositions(s, dest);
    // Every cell moved to its place at once: the table that exchanges along the cycles of dest would
    // leave, and dest[k] == k as they leave it.
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        PutSums(s, k, dest[k]);
    }
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        TakeSums(s, k);
    }
    double* moved = s.StatWork;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const Vec1<float> column = levels.Column(f);
        for (int32_t k = 1; k <= s.NumCells; ++k) {
            moved[dest[k] - 1] = static_cast<double>(column[k]);
        }
        for (int32_t k = 1; k <= s.NumCells; ++k) {
            column[k] = static_cast<float>(moved[k - 1]);
            moved[k - 1] = 0.0;
        }
    }
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        dest[k] = k;
    }
}

void SortLevelCodes(CellStore& s) {
    if (!host::INQSOR_EX()) {
        return;
    }
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        host::MSORT(s.Codes().Column(f).base, s.LevelCount[f - 1]);
    }
}

} // namespace korva
