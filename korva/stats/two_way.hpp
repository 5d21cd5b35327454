// A read-only view of one two-way table and its margins, the common input of the statistic families.
//
// Owner: statistics. Callers: every statistic family and the statistics pass.
// Cells are in table order (the column index varies fastest); rows and columns are numbered from 1.
// Counts, margins and every sum formed from them are double precision.
#pragma once

#include <cstdint>
#include <span>

namespace korva::stats {

struct TwoWayTable {
    std::span<const double> cells; //!< R x C counts, cell (i, j) at (i - 1) x C + (j - 1)
    int32_t R = 0;
    int32_t C = 0;
    std::span<const double> row; //!< row totals r_1 .. r_R (entry 0 is r_1)
    std::span<const double> col; //!< column totals c_1 .. c_C
    double N = 0.0;              //!< table total

    //! Count of cell (i, j), 1-based, as a double.
    double x(int32_t i, int32_t j) const {
        return cells[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(C) +
                     static_cast<std::size_t>(j - 1)];
    }
    double r(int32_t i) const { return row[static_cast<std::size_t>(i - 1)]; }
    double c(int32_t j) const { return col[static_cast<std::size_t>(j - 1)]; }
    int32_t m() const { return R < C ? R : C; }
};

//! Fills row (R entries) and col (C entries) with the margins of cells and returns the total, summing in
//! table order.
double SumMargins(std::span<const double> cells, int32_t R, int32_t C, std::span<double> row,
                  std::span<double> col);

} // namespace korva::stats
