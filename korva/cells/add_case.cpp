// Counting one case into a table (see add_case.hpp).
#include "korva/cells/add_case.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva {

namespace {

constexpr double kCodeNudge = 1e-15;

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

int64_t PowerOfTwoAtLeast(int64_t n) {
    int64_t p = 8;
    while (p < n) {
        p *= 2;
    }
    return p;
}

//! The level-code hash of factor f: LevelSlotCount level indices.
int32_t* LevelBlock(const CellStore& s, int32_t f) {
    return s.Index.LevelSlots + (f - 1) * s.Index.LevelSlotCount;
}

//! Level index of code in factor f, 0 when the factor has no such level yet.
int32_t FindLevel(const CellStore& s, int32_t f, int32_t code) {
    const int32_t* block = LevelBlock(s, f);
    const uint64_t mask = static_cast<uint64_t>(s.Index.LevelSlotCount - 1);
    const Vec1<int32_t> column = s.Codes().Column(f);
    for (uint64_t slot = HashCode(code) & mask;; slot = (slot + 1) & mask) {
        const int32_t j = block[slot];
        if (j == 0 || column[j] == code) {
            return j;
        }
    }
}

void InsertLevel(const CellStore& s, int32_t f, int32_t code, int32_t j) {
    int32_t* block = LevelBlock(s, f);
    const uint64_t mask = static_cast<uint64_t>(s.Index.LevelSlotCount - 1);
    uint64_t slot = HashCode(code) & mask;
    while (block[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    block[slot] = j;
}

//! Hash of the level-index tuple held in LevelCursor.
uint64_t HashTuple(const CellStore& s) {
    uint64_t h = 0x84222325CBF29CE4ULL;
    for (int32_t f = 1; f <= s.NumFactors; ++f) {
        h = Mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(s.LevelCursor[f - 1])));
    }
    return h;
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

} // namespace

bool FitsLevelCode(double value) {
    const double code = std::floor(value + kCodeNudge);
    return code >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
           code <= static_cast<double>(std::numeric_limits<int32_t>::max());
}

int32_t LevelCodeOf(double value) {
    return static_cast<int32_t>(std::floor(value + kCodeNudge));
}

bool AddCaseReference(CellStore& s, float w) {
    const int32_t n = s.NumFactors;
    const Vec1<double> values{s.FactorValues};
    const ColMajor<int32_t> codes = s.Codes();
    const ColMajor<float> levels = s.CellLevel();
    const Vec1<float> freq = s.Freq();
    const Vec1<int32_t> count = s.Levels();
    for (int32_t k = 1; k <= s.NumCells; ++k) {
        bool match = true;
        for (int32_t f = 1; f <= n && match; ++f) {
            match = codes(static_cast<int32_t>(levels(k, f)), f) == LevelCodeOf(values[f]);
        }
        if (match) {
            freq[k] = freq[k] + w;
            return true;
        }
    }
    s.NumCells += 1;
    if (s.NumCells > s.MaxCells) {
        ReportFull();
        return false;
    }
    const int32_t cell = s.NumCells;
    freq[cell] = w;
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

bool AddCase(CellStore& s, float w) {
    if (s.Index.CellSlots == nullptr || s.Index.LevelSlots == nullptr) {
        return AddCaseReference(s, w);
    }
    const int32_t n = s.NumFactors;
    const Vec1<double> values{s.FactorValues};
    bool all_known = true;
    for (int32_t f = 1; f <= n; ++f) {
        const int32_t j = FindLevel(s, f, LevelCodeOf(values[f]));
        s.LevelCursor[f - 1] = j;
        all_known = all_known && j != 0;
    }
    const uint64_t mask = static_cast<uint64_t>(s.Index.CellSlotCount - 1);
    if (all_known) {
        for (uint64_t slot = HashTuple(s) & mask;; slot = (slot + 1) & mask) {
            const int32_t k = s.Index.CellSlots[slot];
            if (k == 0) {
                break;
            }
            if (RowMatchesCursor(s, k)) {
                s.CellFreq[k - 1] = s.CellFreq[k - 1] + w;
                return true;
            }
        }
    }
    s.NumCells += 1;
    if (s.NumCells > s.MaxCells) {
        ReportFull();
        return false;
    }
    const int32_t cell = s.NumCells;
    s.CellFreq[cell - 1] = w;
    const ColMajor<int32_t> codes = s.Codes();
    const ColMajor<float> levels = s.CellLevel();
    for (int32_t f = 1; f <= n; ++f) {
        int32_t j = s.LevelCursor[f - 1];
        if (j == 0) {
            s.LevelCount[f - 1] += 1;
            if (s.LevelCount[f - 1] > s.MaxLevels) {
                ReportFull();
                return false;
            }
            j = s.LevelCount[f - 1];
            const int32_t code = LevelCodeOf(values[f]);
            codes(j, f) = code;
            InsertLevel(s, f, code, j);
            s.LevelCursor[f - 1] = j;
        }
        levels(cell, f) = static_cast<float>(j);
    }
    uint64_t slot = HashTuple(s) & mask;
    while (s.Index.CellSlots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    s.Index.CellSlots[slot] = cell;
    return true;
}

bool SizeCellIndex(CellStore& s) {
    const int64_t cells = PowerOfTwoAtLeast(static_cast<int64_t>(s.MaxCells) + s.MaxCells / 2 + 1);
    const int64_t levels = PowerOfTwoAtLeast(2 * static_cast<int64_t>(s.MaxLevels));
    const int64_t level_total = levels * s.NumFactors;
    if (!host::Resize(s.Index.CellSlots, cells) || !host::Resize(s.Index.LevelSlots, level_total)) {
        return false;
    }
    s.Index.CellSlotCount = cells;
    s.Index.LevelSlotCount = levels;
    return true;
}

void ClearCellIndex(CellStore& s) {
    if (s.Index.CellSlots != nullptr) {
        std::fill_n(s.Index.CellSlots, s.Index.CellSlotCount, 0);
    }
    if (s.Index.LevelSlots != nullptr) {
        std::fill_n(s.Index.LevelSlots, s.Index.LevelSlotCount * s.NumFactors, 0);
    }
}

void FreeCellIndex(CellStore& s) {
    host::Free(s.Index.CellSlots);
    host::Free(s.Index.LevelSlots);
    s.Index.CellSlotCount = 0;
    s.Index.LevelSlotCount = 0;
}

} // namespace korva
