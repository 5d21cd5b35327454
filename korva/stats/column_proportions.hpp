// Column-proportion tests of a two-way table: within each row, every pair of columns compared by the
// pooled two-proportion z-test of the row's share of the column, the probabilities adjusted within the
// row; each column that is significantly smaller than a cell's column puts its letter on the cell.
//
// Owner: statistics. Callers: the printer's column-letter display.
#pragma once

#include "korva/stats/adjusted_residuals.hpp"
#include "korva/stats/two_way.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

//! z = (p_j - p_k) / sqrt(p (1 - p) (1 / c_j + 1 / c_k)) of row i, p_j = x_ij / c_j, p the pooled share
//! (x_ij + x_ik) / (c_j + c_k). Empty when a column total is 0 or the pooled share is 0 or 1.
std::optional<double> PooledProportionZ(const TwoWayTable& t, int32_t i, int32_t j, int32_t k);

//! Under a survey design: z = (p_j - p_k) / sqrt(l' S l), the shares' difference over its design-based
//! standard error by linearisation, l the difference's derivatives in the R x C cell totals
//! (([a = i] - p_j) / W_.j in the cells (a, j), minus ([a = i] - p_k) / W_.k in the cells (a, k)) and S
//! the layer's covariance of the cell totals (R C x R C, by rows). l: work space of R x C entries. Empty
//! when a column total is 0 or the variance is not positive.
std::optional<double> DesignProportionZ(const TwoWayTable& t, std::span<const double> s, int32_t i, int32_t j,
                                        int32_t k, std::span<double> l);

//! Whether column j takes part: it has cases (column_cases[j - 1], unweighted) and at least base of them.
inline bool ColumnTested(const TwoWayTable& t, std::span<const double> column_cases, int32_t j, double base) {
    const double cases = column_cases[static_cast<std::size_t>(j - 1)];
    return cases >= base && cases > 0.0 && t.c(j) > 0.0;
}

//! What the tests of one row need besides the table: the columns' unweighted cases, the base, the
//! adjustment and, under a survey design, the layer's covariance of the cell totals (empty: the weights
//! are counts and the pooled test is used) with R x C entries of work space for it.
struct RowTestInputs {
    std::span<const double> column_cases;
    double base = 30.0;
    Adjustment method = Adjustment::Bonferroni;
    std::span<const double> design;
    std::span<double> design_work;
};

//! Fills pair_p with the adjusted two-sided probabilities of row i's column pairs (j, k), j < k, at
//! index (j - 1) C + (k - 1), and -1 for a pair that is not tested (a column below the base, no z).
//! pair_p, sorted and stepped hold C x C entries each.
void RowPairProbabilities(const TwoWayTable& t, int32_t i, const RowTestInputs& in, std::span<double> pair_p,
                          std::span<double> sorted, std::span<double> stepped);

//! The letters of cell (i, j), from the row's pair probabilities: for each column k (in order) whose
//! share is below column j's with an adjusted probability below 0.05, its letter in upper case; below
//! 0.10, in lower case. letter(k) is the letter of column k ('A' + k - 1 for the first 26). Writes at most
//! capacity - 1 characters and a NUL; returns their number.
int32_t CellLetters(const TwoWayTable& t, int32_t i, int32_t j, std::span<const double> pair_p, char* out,
                    int32_t capacity);

//! The letter of column k, 1-based: A to Z; a column past the 26th has none ('\0'), since lower-case
//! letters mark the 10% level.
inline char ColumnLetter(int32_t k) {
    return k >= 1 && k <= 26 ? static_cast<char>('A' + (k - 1)) : '\0';
}

} // namespace korva::stats
