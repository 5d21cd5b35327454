// Design-based variances of a table's estimates under a survey design: the covariance of the estimated
// cell totals, the variance of any linear function of them, the standard errors of row and column
// proportions and the Rao-Scott corrections of the Pearson and likelihood-ratio tests.
//
// Owner: statistics. Callers: the survey statistics (survey_pass.cpp) and any test that wants a
// design-based variance (column-proportion tests). Without a survey design, the weights are counts and
// these functions are not needed; with weights only, each case is its own primary sampling unit.
//
// Every function works on one layer of R x C cells in table order (cell (i, j) at (i - 1) x C + j - 1,
// from 0). A covariance is a K x K array (K = R x C) stored by rows, symmetric. Variances follow Taylor
// linearisation with primary sampling units drawn with replacement within strata: for a linear function
// t = l' W of the cell totals W, Var(t) = l' S l, S = sum over strata h of n_h / (n_h - 1) times the sum
// over the stratum's units c of (W_c - mean_h)(W_c - mean_h)'.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

//! S of a weights-only design: every case its own unit, one stratum of `cases` units (the cases of the
//! whole table, every layer), S = n / (n - 1) (diag(Q) - W W' / n), from the layer's cell sums of f x w
//! (W) and of f x w^2 (Q). s has K x K entries; false (s untouched) when n < 2.
bool WeightsOnlyCovariance(std::span<const double> W, std::span<const double> Q, double cases,
                           std::span<double> s);

//! l' S l.
double LinearVariance(std::span<const double> s, std::span<const double> l);

//! A proportion and its design-based standard error.
struct ProportionEstimate {
    double p = 0.0;
    double se = 0.0;
};

//! Cell (i, j) (from 1) as a share of its row (by_row) or its column: p = W_ij / W_i. (or W_.j), with the
//! variance of the ratio by linearisation. nullopt when the row (column) total is 0.
std::optional<ProportionEstimate> CellProportion(std::span<const double> W, int32_t R, int32_t C,
                                                 std::span<const double> s, int32_t i, int32_t j,
                                                 bool by_row);

//! The Rao-Scott corrections of a layer's tests of independence. The rows and columns whose weighted
//! total is 0 are left out; the Pearson and likelihood-ratio statistics are those of the table rescaled
//! to the layer's cases (cases) and the generalised design effects are the eigenvalues of
//! Delta = (C' D^-1 C / n)^-1 (C' D^-1 V D^-1 C), V the covariance of the cell proportions, D their
//! diagonal and C a basis of the interaction contrasts; only trace(Delta) and trace(Delta^2) are needed.
struct RaoScottResult {
    double pearson = 0.0;    //!< X^2 of the rescaled table
    double likelihood = 0.0; //!< G^2 of the rescaled table
    int32_t df = 0;          //!< (R' - 1)(C' - 1) of the rows and columns kept
    double trace = 0.0;      //!< trace(Delta): the sum of the generalised design effects
    double trace2 = 0.0;     //!< trace(Delta^2)
    //! Degrees of freedom of the second-order F: d = trace^2 / trace2, then d x nu.
    double FDegrees() const { return trace2 > 0.0 ? trace * trace / trace2 : 0.0; }
};

//! The largest K (cells of a layer) for which RaoScott works (its work space grows with K^2 and the
//! contrasts' dimension cubed).
inline constexpr int32_t kMostDesignCells = 2500;

//! nullopt when fewer than two rows or columns have cases, when the layer is past kMostDesignCells, when
//! the host has no memory for the work space, or when the contrasts' matrix is singular.
std::optional<RaoScottResult> RaoScott(std::span<const double> W, int32_t R, int32_t C,
                                       std::span<const double> s, double cases);

} // namespace korva::stats
