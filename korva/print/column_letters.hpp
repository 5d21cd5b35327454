// The column-proportion tests of one layer's rows, for the printer's display CLET: the adjusted
// probabilities of a row's column pairs and the letters they give each cell. The storage is module memory
// of the host, held for one printed table.
//
// Owner: table printing. Callers: print_table.cpp.
#pragma once

#include "korva/cells/design_covariance.hpp"
#include "korva/stats/column_proportions.hpp"

#include <cstdint>

namespace korva::print {

class ColumnLetterTests {
  public:
    ColumnLetterTests() = default;
    ~ColumnLetterTests();
    ColumnLetterTests(const ColumnLetterTests&) = delete;
    ColumnLetterTests& operator=(const ColumnLetterTests&) = delete;

    //! Readies the tests of layer number layer (from 0) of t's shape: cases holds the layer's unweighted
    //! cell cases (R x C); design, when not null, the survey design's covariance of every layer. False
    //! when the storage cannot be had.
    [[nodiscard]] bool Prepare(const stats::TwoWayTable& t, const double* cases,
                               const DesignCovariance* design, int32_t layer, double base,
                               stats::Adjustment method);
    //! Tests the column pairs of row i of t (after Prepare).
    void Row(const stats::TwoWayTable& t, int32_t i);
    //! The letters of cell (i, j) of the row tested last, at most capacity - 1 and a NUL, into out.
    void Letters(const stats::TwoWayTable& t, int32_t i, int32_t j, char* out, int32_t capacity) const;
    //! Whether column j takes part (after Prepare).
    bool Tested(const stats::TwoWayTable& t, int32_t j) const;
    //! Whether the tests are design-based.
    bool DesignBased() const { return !inputs_.design.empty(); }

  private:
    double* storage_ = nullptr; //!< 3 C^2 pair values, C column cases, R C design work
    int64_t capacity_ = 0;
    std::size_t pairs_ = 0;
    stats::RowTestInputs inputs_;
};

} // namespace korva::print
