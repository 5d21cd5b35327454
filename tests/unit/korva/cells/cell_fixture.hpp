// A CellStore over vectors, for tests of counting, completion and ordering.
#pragma once

#include "korva/cells/add_case.hpp"
#include "korva/cells/cell_store.hpp"
#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace korva::test {

//! The host's error state, cleared for the next check.
inline bool TakeErrorState() {
    const bool set = host::INQERR_EX();
    host::SETERR_EX(0);
    return set;
}

struct OwnedStore {
    std::vector<int32_t> factor_vars, level_count, level_codes, level_cursor;
    std::vector<double> cell_freq, cell_cases, cell_squares;
    std::vector<float> cell_levels;
    std::vector<double> factor_values, stat_work;
    CellStore s;

    //! with_index: size the fast index from host memory (freed by the destructor), with a direct cell
    //! table when the product of the factors' radices (MaxLevels each, or radices) is at most
    //! cell_table_limit (0: the cells are always hashed).
    OwnedStore(int32_t factors, int32_t max_levels, int32_t max_cells, bool with_index,
               int64_t cell_table_limit = kCellTableLimit, const std::vector<int32_t>& radices = {}) {
        s.NumFactors = factors;
        s.MaxLevels = max_levels;
        s.MaxCells = max_cells;
        s.WorkCols = std::max(3, factors);
        factor_vars.assign(static_cast<size_t>(factors), 0);
        level_count.assign(static_cast<size_t>(factors), 0);
        level_cursor.assign(static_cast<size_t>(factors), 0);
        level_codes.assign(static_cast<size_t>(max_levels * factors), 0);
        cell_freq.assign(static_cast<size_t>(max_cells), 0.0);
        cell_cases.assign(static_cast<size_t>(max_cells), 0.0);
        cell_squares.assign(static_cast<size_t>(max_cells), 0.0);
        cell_levels.assign(static_cast<size_t>(max_cells * s.WorkCols), 0.0f);
        factor_values.assign(static_cast<size_t>(factors), 0.0);
        stat_work.assign(static_cast<size_t>(max_cells * s.WorkCols), 0.0);
        s.FactorVars = factor_vars.data();
        s.LevelCount = level_count.data();
        s.LevelCursor = level_cursor.data();
        s.LevelCodes = level_codes.data();
        s.CellFreq = cell_freq.data();
        s.CellCases = cell_cases.data();
        s.CellSquares = cell_squares.data();
        s.CellLevels = cell_levels.data();
        s.FactorValues = factor_values.data();
        s.StatWork = stat_work.data();
        if (with_index) {
            if (!radices.empty()) {
                EXPECT_TRUE(SizeCellRadix(s));
                std::copy(radices.begin(), radices.end(), s.Index.CellRadix);
            }
            EXPECT_TRUE(SizeCellIndex(s, cell_table_limit, !radices.empty()));
            ClearCellIndex(s);
        }
    }
    //! Clears the table as the driver does before the next one.
    void Reset() {
        std::fill(level_count.begin(), level_count.end(), 0);
        std::fill(level_codes.begin(), level_codes.end(), 0);
        std::fill(level_cursor.begin(), level_cursor.end(), 0);
        std::fill(cell_freq.begin(), cell_freq.end(), 0.0);
        std::fill(cell_cases.begin(), cell_cases.end(), 0.0);
        std::fill(cell_squares.begin(), cell_squares.end(), 0.0);
        std::fill(cell_levels.begin(), cell_levels.end(), 0.0f);
        std::fill(stat_work.begin(), stat_work.end(), 0.0);
        s.NumCells = 0;
        ClearCellIndex(s);
    }
    ~OwnedStore() { FreeCellIndex(s); }
    OwnedStore(const OwnedStore&) = delete;
    OwnedStore& operator=(const OwnedStore&) = delete;

    //! Counts one case; values has one entry per factor.
    bool Add(const std::vector<double>& values, double w, bool reference = false) {
        std::copy(values.begin(), values.end(), factor_values.begin());
        return reference ? AddCaseReference(s, w) : AddCase(s, w);
    }
    //! Rows 1..NumCells of the first NumFactors columns of CellLevels.
    std::vector<float> Rows() const {
        std::vector<float> rows;
        for (int32_t f = 1; f <= s.NumFactors; ++f) {
            for (int32_t k = 1; k <= s.NumCells && k <= s.MaxCells; ++k) {
                rows.push_back(s.CellLevel()(k, f));
            }
        }
        return rows;
    }
    std::vector<double> Freqs() const {
        return {cell_freq.begin(), cell_freq.begin() + std::min(s.NumCells, s.MaxCells)};
    }
};

} // namespace korva::test
