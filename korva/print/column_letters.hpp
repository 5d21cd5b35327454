// The column-proportion tests of one row of a layer, for the printer's display CLET: the adjusted
// probabilities of the row's column pairs and the letters they give each cell. The storage is module
// memory of the host, held for one printed table.
//
// Owner: table printing. Callers: print_table.cpp.
#pragma once

#include "korva/stats/column_proportions.hpp"

#include <cstdint>

namespace korva::print {

class ColumnLetterTests {
  public:
    ColumnLetterTests() = default;
    ~ColumnLetterTests();
    ColumnLetterTests(const ColumnLetterTests&) = delete;
    ColumnLetterTests& operator=(const ColumnLetterTests&) = delete;

    //! Tests the column pairs of row i of t. False when the storage cannot be had.
    [[nodiscard]] bool Row(const stats::TwoWayTable& t, int32_t i, double base, stats::Adjustment method);
    //! The letters of cell (i, j) of the row tested last, at most capacity - 1 and a NUL, into out.
    void Letters(const stats::TwoWayTable& t, int32_t i, int32_t j, char* out, int32_t capacity) const;

  private:
    double* storage_ = nullptr; //!< 3 x C x C: the pair probabilities, then Holm's two work arrays
    int64_t capacity_ = 0;
    int64_t pairs_ = 0;
};

} // namespace korva::print
