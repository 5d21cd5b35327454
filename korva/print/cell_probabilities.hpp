// The two-sided probabilities of the adjusted residuals of one layer's cells, adjusted over its cells
// (Bonferroni, Holm or none), for the printer's display ADJP. The storage is module memory of the host,
// held for one printed table.
//
// Owner: table printing. Callers: print_table.cpp.
#pragma once

#include "korva/stats/adjusted_residuals.hpp"

#include <cstdint>

namespace korva::print {

class CellProbabilities {
  public:
    CellProbabilities() = default;
    ~CellProbabilities();
    CellProbabilities(const CellProbabilities&) = delete;
    CellProbabilities& operator=(const CellProbabilities&) = delete;

    //! Forms the probabilities of the nrows x ncols cells of freq (0-based, row-major) with row sums rows
    //! and column sums columns (0-based) and the layer total. False when the storage cannot be had.
    [[nodiscard]] bool Form(const double* freq, const double* rows, const double* columns, int32_t nrows,
                            int32_t ncols, double total, stats::Adjustment method);
    //! The adjusted probability of cell k (0-based within the layer); the host's missing value when the
    //! cell has no adjusted residual.
    double At(int32_t k) const;
    //! The cells that have one (the number the adjustment counts).
    int32_t Tested() const { return tested_; }

  private:
    double* storage_ = nullptr; //!< 3 x cells: the probabilities, then Holm's two work arrays
    int64_t capacity_ = 0;
    int32_t tested_ = 0;
};

} // namespace korva::print
