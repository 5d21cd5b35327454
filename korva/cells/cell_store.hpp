// CellStore: the flat arrays that hold one table, and the 1-based views the module's parts read them
// through.
//
// Owner: cell accumulation (cells/). Callers: the driver (sizes and clears the arrays), the case pass,
// lattice completion, the printer, the statistics pass, the listing and the saved-table writer.
// All arrays are numbered from 1; a two-dimensional array with leading dimension L is stored by columns,
// element (i, j) being the ((j - 1) x L + i)-th element. The storage itself belongs to the driver and is
// taken from the host's memory operations under the module number.
#pragma once

#include <cstdint>

namespace korva {

//! A 1-based view of a flat array.
template <typename T> struct Vec1 {
    T* base;
    T& operator[](int64_t i) const { return base[i - 1]; }
};

//! A 1-based column-major view: operator()(i, j) is base[(j - 1) * ld + (i - 1)].
template <typename T> struct ColMajor {
    T* base;
    int64_t ld;
    T& operator()(int64_t i, int64_t j) const { return base[(j - 1) * ld + (i - 1)]; }
    //! Column j as a 1-based vector.
    Vec1<T> Column(int64_t j) const { return Vec1<T>{base + (j - 1) * ld}; }
};

//! The fast lookup arrays of the case pass, sized with the rest of the group's storage. When the pointers
//! are null the parts fall back to their plain searches (same results, linear cost).
//!  CellTable: when the product of the factors' radices is at most a few million, one cell number (0 when
//!    empty) for every tuple of level indices, at the mixed-radix position ((j_1 - 1) x r_2 + (j_2 - 1))
//!    x r_3 + ..., factor 1 most significant, r_f = CellRadix[f - 1] (a bound on factor f's level
//!    indices: its level count in the group plus one, or MaxLevels); CellTableCount is then the
//!    product (factor 1 with the largest radix of the command's first factors), else 0 and the cells go
//!    through CellSlots.
//!    Only the counted cells' entries are ever set; the case pass clears them again after counting, and
//!    CellTableDirty says that a pass ended before it could (the next table then clears the whole table).
//!  CellSlots: CellSlotCount (a power of two) cell numbers, 0 when empty: an open-addressing hash of the
//!    cells' level-index tuples while counting (when there is no CellTable); afterwards work space of
//!    lattice completion and ordering.
//!  LevelSlots: NumFactors blocks of LevelBlockLength() level indices, 0 when empty. Per factor the first
//!    LevelDirectCount entries are the level index of the codes 0 to LevelDirectCount - 1 (a direct table),
//!    the next LevelSlotCount (a power of two) an open-addressing hash of the other codes; afterwards work
//!    space of the ordering.
struct CellIndex {
    int32_t* CellTable = nullptr;
    int64_t CellTableCount = 0;
    //! A bit per CellTable entry, set while the entry names a cell: the bits of a million entries fit
    //! the processor's nearer caches where the entries do not, so a case of a new cell is found new there.
    uint64_t* CellTableUsed = nullptr;
    int32_t* CellRadix = nullptr; //!< [NumFactors] the radix of each factor in CellTable positions
    int32_t FirstRadixLimit = 0;  //!< the radix of factor 1 that CellTable was sized for
    bool CellTableDirty = false;
    int32_t* CellSlots = nullptr;
    int64_t CellSlotCount = 0;
    int32_t* LevelSlots = nullptr;
    int64_t LevelDirectCount = 0;
    int64_t LevelSlotCount = 0;

    int64_t LevelBlockLength() const { return LevelDirectCount + LevelSlotCount; }
};

struct CellStore {
    // Sizes, set by the driver.
    int32_t NumFactors = 0; //!< factors of the table, at least 1
    int32_t MaxLevels = 0;  //!< capacity in levels per factor (leading dimension of LevelCodes)
    int32_t MaxCells = 0;   //!< capacity in cells (leading dimension of CellLevels and StatWork)
    int32_t WorkCols = 3;   //!< max(3, NumFactors)
    int32_t NumCells = 0;   //!< cells in use, set by the case pass

    int32_t* FactorVars = nullptr;  //!< [NumFactors] host variable number of each factor
    int32_t* LevelCount = nullptr;  //!< [NumFactors] levels found per factor
    int32_t* LevelCodes = nullptr;  //!< [MaxLevels x NumFactors] level codes, column f for factor f
    double* CellFreq = nullptr;     //!< [MaxCells] weighted frequency of each cell: sum of f x w
    double* CellCases = nullptr;    //!< [MaxCells] cases of each cell: sum of f
    double* CellSquares = nullptr;  //!< [MaxCells] sum of f x w^2 of each cell (the survey statistics)
    float* CellLevels = nullptr;    //!< [MaxCells x WorkCols] level index of factor f in cell k
    int32_t* LevelCursor = nullptr; //!< [variable count] one level index per factor (odometer)
    double* FactorValues = nullptr; //!< [NumFactors] factor values of the case being counted
    double* StatWork = nullptr;     //!< [MaxCells x WorkCols] work space of the statistics pass (and of
                                    //!< completion and ordering, which leave the entries they use zero)

    CellIndex Index; //!< optional fast lookup (see CellIndex)

    //! The leading elements of CellFreq, CellCases and CellSquares (each) and of CellLevels and StatWork
    //! (each) that may hold something other than zero, set by the driver: the arrays come zeroed from the
    //! host's memory, so only what a table wrote needs clearing before the next one.
    int64_t DirtyCells = 0;
    int64_t DirtyWork = 0;

    Vec1<int32_t> Factors() const { return {FactorVars}; }
    Vec1<int32_t> Levels() const { return {LevelCount}; }
    ColMajor<int32_t> Codes() const { return {LevelCodes, MaxLevels}; }
    Vec1<double> Freq() const { return {CellFreq}; }
    ColMajor<float> CellLevel() const { return {CellLevels, MaxCells}; }
    Vec1<int32_t> Cursor() const { return {LevelCursor}; }
    ColMajor<double> Work() const { return {StatWork, MaxCells}; }
};

} // namespace korva
