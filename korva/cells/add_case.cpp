// Counting one case into a table (see add_case.hpp).
#include "korva/cells/add_case.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"

#include <algorithm>

namespace korva {

namespace {

//! A new cell k's sums: the first case's.
void SetCell(CellStore& s, int32_t k, const CaseAddition& a) {
    s.CellFreq[k - 1] = a.w;
    s.CellCases[k - 1] = a.n;
    s.CellSquares[k - 1] = a.q;
}

void ReportFull() {
    host::PRTERR_EX(kHostList, number::kErrorCapacity);
    host::SETERR_EX(1);
}

uint64_t Mix(uint64_t h) {
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    return h;
}

uint64_t HashCode(int32_t code) {
    return Mix(static_cast<uint64_t>(static_cast<uint32_t>(code)) + 0x632BE59BD9B4E019ULL);
}

//! The words of CellTableUsed for a table of entries.
int64_t UsedWords(int64_t entries) {
    return (entries + 63) / 64;
}

int64_t PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 8;
    while (p < n) {
        p *= 2;
    }
    return p;
}

//! The level index of factor f: its direct table, followed by its hash.
int32_t* LevelBlock(const CellStore& s, int32_t f) {
    return s.Index.LevelSlots + (f - 1) * s.Index.LevelBlockLength();
}

bool IsDirectCode(const CellStore& s, int32_t code) {
    return code >= 0 && code < s.Index.LevelDirectCount;
}

//! Level index of code in factor f, 0 when the factor has no such level yet.
int32_t FindLevel(const CellStore& s, int32_t f, int32_t code) {
    const int32_t* block = LevelBlock(s, f);
    if (IsDirectCode(s, code)) {
        return block[code];
    }
    const int32_t* hash = block + s.Index.LevelDirectCount;
    const uint64_t mask = static_cast<uint64_t>(s.Index.LevelSlotCount - 1);
    const Vec1<int32_t> column = s.Codes().Column(f);
    for (uint64_t slot = HashCode(code) & mask;; slot = (slot + 1) & mask) {
        const int32_t j = hash[slot];
        if (j == 0 || column[j] == code) {
            return j;
        }
    }
}

void InsertLevel(const CellStore& s, int32_t f, int32_t code, int32_t j) {
    int32_t* block = LevelBlock(s, f);
    if (IsDirectCode(s, code)) {
        block[code] = j;
        return;
    }
    int32_t* hash = block + s.Index.LevelDirectCount;
    const uint64_t mask = static_cast<uint64_t>(s.Index.LevelSlotCount - 1);
    uint64_t slot = HashCode(code) & mask;
    while (hash[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    hash[slot] = j;
}

//! Hash of the level-index tuple held in LevelCursor.
uint64_t HashTuple(const CellStore& s) {
    uint64_t h = 0x84222325CBF29CE4ULL;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        h = Mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(s.LevelCursor[f - 1])));
    }
    return h;
}

//! CellTable position of the level-index tuple held in LevelCursor (every index at least 1).
uint64_t TablePosition(const CellStore& s) {
    uint64_t position = 0;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        position = position * static_cast<uint64_t>(s.Index.CellRadix[f - 1]) +
                   static_cast<uint64_t>(s.LevelCursor[f - 1] - 1);
    }
    return position;
}

//! False when a level index of factor f would pass its CellTable radix.
bool FitsRadix(const CellStore& s, int32_t f, int32_t j) {
    return s.Index.CellTableCount == 0 || j <= s.Index.CellRadix[f - 1];
}

bool RowMatchesCursor(const CellStore& s, int32_t k) {
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        if (levels(k, f) != static_cast<float>(s.LevelCursor[f - 1])) {
            return false;
        }
    }
    return true;
}

//! The cell whose tuple LevelCursor holds, 0 when there is none yet.
int32_t FindCell(const CellStore& s) {
    if (s.Index.CellTableCount > 0) {
        return CellAt(s.Index.CellTable, s.Index.CellTableUsed, TablePosition(s));
    }
    const uint64_t mask = static_cast<uint64_t>(s.Index.CellSlotCount - 1);
    for (uint64_t slot = HashTuple(s) & mask;; slot = (slot + 1) & mask) {
        const int32_t k = s.Index.CellSlots[slot];
        if (k == 0 || RowMatchesCursor(s, k)) {
            return k;
        }
    }
}

void InsertCell(CellStore& s, int32_t k) {
    if (s.Index.CellTableCount > 0) {
        const uint64_t position = TablePosition(s);
        s.Index.CellTable[position] = k;
        s.Index.CellTableUsed[position / 64] |= uint64_t{1} << (position % 64);
        s.Index.CellTableDirty = true;
        return;
    }
    const uint64_t mask = static_cast<uint64_t>(s.Index.CellSlotCount - 1);
    uint64_t slot = HashTuple(s) & mask;
    while (s.Index.CellSlots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    s.Index.CellSlots[slot] = k;
}

//! The common case made cheap: with a CellTable, and every factor's code in its direct table, the cell
//! of the case read straight from the tables (no hashing, no work space written). 0 when the case needs
//! the general lookup: no CellTable, a code outside the direct tables, a new level or a new cell.
int32_t FindCellOfDirectCodes(const CellStore& s) {
    const DirectLookup direct(s);
    if (!direct.usable) {
        return 0;
    }
    uint64_t position = 0;
    for (int32_t f = 0; f < s.NumFactors; ++f) {
        const int32_t j = direct.LevelIndex(f, s.FactorValues[f]);
        if (j == 0) {
            return 0;
        }
        position = direct.Next(position, f, j);
    }
    return direct.Cell(position);
}

//! A new cell for the case whose level indices (0 for a code not seen yet) LevelCursor holds: the steps
//! and failures of AddCaseReference for a case that matches no cell.
bool AddNewCell(CellStore& s, const CaseAddition& a) {
    s.NumCells += 1;
    if (s.NumCells > s.MaxCells) {
        ReportFull();
        return false;
    }
    const int32_t cell = s.NumCells;
    SetCell(s, cell, a);
    const ColMajor<int32_t> codes = s.Codes();
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        int32_t j = s.LevelCursor[f - 1];
        if (j == 0) {
            s.LevelCount[f - 1] += 1;
            if (s.LevelCount[f - 1] > s.MaxLevels) {
                ReportFull();
                return false;
            }
            j = s.LevelCount[f - 1];
            if (!FitsRadix(s, f, j)) {
                ReportFull();
                return false;
            }
            const int32_t code = LevelCodeOf(s.FactorValues[f - 1]);
            codes(j, f) = code;
            InsertLevel(s, f, code, j);
            s.LevelCursor[f - 1] = j;
        }
        levels(cell, f) = static_cast<float>(j);
    }
    InsertCell(s, cell);
    return true;
}

//! AddCase through the whole index: levels and cells found through the direct tables or the hashes, a
//! new cell made when the case matches none.
[[gnu::noinline]] bool AddCaseIndexed(CellStore& s, const CaseAddition& a) {
    bool all_known = true;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const int32_t j = FindLevel(s, f, LevelCodeOf(s.FactorValues[f - 1]));
        s.LevelCursor[f - 1] = j;
        all_known = all_known && j != 0;
    }
    if (all_known) {
        const int32_t k = FindCell(s);
        if (k != 0) {
            AddToCell(s, k, a);
            return true;
        }
    }
    return AddNewCell(s, a);
}

} // namespace

bool AddCaseReference(CellStore& s, const CaseAddition& a) {
    const int32_t n = s.NumFactors;
    const Vec1<double> values{s.FactorValues};
    const ColMajor<int32_t> codes = s.Codes();
    const ColMajor<float> levels = s.CellLevel();
    const Vec1<int32_t> count = s.Levels();
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        bool match = true;
        for (int32_t f = 1; f <= n && match; ++f) {
            match = codes(static_cast<int32_t>(levels(k, f)), f) == LevelCodeOf(values[f]);
        }
        if (match) {
            AddToCell(s, k, a);
            return true;
        }
    }
    s.NumCells += 1;
    if (s.NumCells > s.MaxCells) {
        ReportFull();
        return false;
    }
    const int32_t cell = s.NumCells;
    SetCell(s, cell, a);
    for (int32_t f = 1; f <= n; ++f) {
        const int32_t code = LevelCodeOf(values[f]);
        int32_t found = 0;
        for (int32_t j = 1; j <= count[f]; ++j) {
            if (codes(j, f) == code) {
                found = j;
                break;
            }
        }
        if (found == 0) {
            count[f] += 1;
            if (count[f] > s.MaxLevels) {
                ReportFull();
                return false;
            }
            codes(count[f], f) = code;
            found = count[f];
        }
        levels(cell, f) = static_cast<float>(found);
    }
    return true;
}

bool AddCaseOfNewTuple(CellStore& s, const CaseAddition& a) {
    return AddNewCell(s, a);
}

bool AddCase(CellStore& s, const CaseAddition& a) {
    if (s.Index.CellSlots == nullptr || s.Index.LevelSlots == nullptr) {
        return AddCaseReference(s, a);
    }
    const int32_t counted = FindCellOfDirectCodes(s);
    if (counted != 0) {
        AddToCell(s, counted, a);
        return true;
    }
    return AddCaseIndexed(s, a);
}

bool SizeCellIndex(CellStore& s, int64_t cell_table_limit, bool radices_set) {
    const int64_t cells = PowerOfTwoAtLeast(static_cast<int64_t>(s.MaxCells) + s.MaxCells / 2 + 1);
    const int64_t levels = PowerOfTwoAtLeast(2 * static_cast<int64_t>(s.MaxLevels));
    const int64_t direct = std::clamp<int64_t>(levels, 256, 65536);
    const int64_t level_total = (direct + levels) * s.NumFactors;
    if (!host::Resize(s.Index.CellSlots, cells) || !host::Resize(s.Index.LevelSlots, level_total) ||
        (!radices_set && !SizeCellRadix(s))) {
        return false;
    }
    int64_t table = s.MaxLevels >= 1 ? 1 : 0;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        const int32_t r =
            std::clamp(radices_set ? s.Index.CellRadix[f - 1] : s.MaxLevels, 1, std::max(s.MaxLevels, 1));
        s.Index.CellRadix[f - 1] = r;
        table = table > cell_table_limit / r ? 0 : table * r;
    }
    table = table <= cell_table_limit ? table : 0;
    s.Index.FirstRadixLimit = s.Index.CellRadix[0];
    // Resized, the table and its bits keep their entries up to the smaller size and have zeros past it
    // (the host's memory), so a clean table stays clean and a dirty one is cleared whole before the next
    // count.
    if (table > 0 &&
        (!host::Resize(s.Index.CellTable, table) || !host::Resize(s.Index.CellTableUsed, UsedWords(table)))) {
        table = 0; // no memory for the direct table: the cells are hashed
    }
    s.Index.CellTableCount = table;
    s.Index.CellSlotCount = cells;
    s.Index.LevelDirectCount = direct;
    s.Index.LevelSlotCount = levels;
    return true;
}

bool SizeCellRadix(CellStore& s) {
    return host::Resize(s.Index.CellRadix, std::max(s.NumFactors, 1));
}

void SetFirstFactorRadix(CellStore& s, int32_t radix) {
    if (s.Index.CellRadix != nullptr && s.NumFactors >= 1) {
        s.Index.CellRadix[0] = std::clamp(radix, 1, std::max(s.Index.FirstRadixLimit, 1));
    }
}

void ClearCellIndex(CellStore& s) {
    // With a direct cell table the cells are not hashed: CellSlots is then only the work space of
    // completion and ordering, which write every entry they read.
    if (s.Index.CellSlots != nullptr && s.Index.CellTableCount == 0) {
        std::fill_n(s.Index.CellSlots, s.Index.CellSlotCount, 0);
    }
    if (s.Index.LevelSlots != nullptr) {
        std::fill_n(s.Index.LevelSlots, s.Index.LevelBlockLength() * s.NumFactors, 0);
    }
    if (s.Index.CellTableCount > 0 && s.Index.CellTableDirty) {
        std::fill_n(s.Index.CellTable, s.Index.CellTableCount, 0);
        std::fill_n(s.Index.CellTableUsed, UsedWords(s.Index.CellTableCount), 0);
        s.Index.CellTableDirty = false;
    }
}

void ForgetCountedCells(CellStore& s) {
    if (s.Index.CellTableCount == 0 || s.NumCells > s.MaxCells) {
        return; // nothing to clear, or a pass refused for its cells: the next table clears it all
    }
    if (s.NumCells > s.Index.CellTableCount / 16) {
        // Many cells: the whole table cleared in order costs less than an entry at random for each.
        std::fill_n(s.Index.CellTable, s.Index.CellTableCount, 0);
        std::fill_n(s.Index.CellTableUsed, UsedWords(s.Index.CellTableCount), 0);
        s.Index.CellTableDirty = false;
        return;
    }
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        uint64_t position = 0;
        bool valid = true; // false for the unfinished row of a cell refused for a level past capacity
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            const float j = levels(k, f);
            const int32_t r = s.Index.CellRadix[f - 1];
            valid = valid && j >= 1.0f && j <= static_cast<float>(r);
            position = position * static_cast<uint64_t>(r) + (valid ? static_cast<uint64_t>(j) - 1 : 0);
        }
        if (valid && s.Index.CellTable[position] == k) {
            s.Index.CellTable[position] = 0;
            s.Index.CellTableUsed[position / 64] &= ~(uint64_t{1} << (position % 64));
        }
    }
    s.Index.CellTableDirty = false;
}

void FreeCellIndex(CellStore& s) {
    host::Free(s.Index.CellTable);
    host::Free(s.Index.CellTableUsed);
    host::Free(s.Index.CellRadix);
    host::Free(s.Index.CellSlots);
    host::Free(s.Index.LevelSlots);
    s.Index.CellTableCount = 0;
    s.Index.FirstRadixLimit = 0;
    s.Index.CellTableDirty = false;
    s.Index.CellSlotCount = 0;
    s.Index.LevelDirectCount = 0;
    s.Index.LevelSlotCount = 0;
}

} // namespace korva
