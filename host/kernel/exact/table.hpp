// A two-way table of whole counts as the exact and Monte Carlo tests take it, and the three orderings of
// its reference set (tables with the same margins): probability, Pearson's statistic, the likelihood
// ratio.
//
// Owner: host kernel (exact tests). Callers: network.cpp, monte_carlo.cpp, ops_exact.cpp and the tests.
//
// Each ordering is a score summed over the cells, and a table counts toward the p-value when its score is
// at least the observed table's, less a tolerance:
// - probability: sum ln x! (a table with the margins has probability K / prod x!, so a larger score is a
//   less probable table); tolerance 1e-7 relative on the probability, as the 2 x 2 test;
// - Pearson: sum x^2 / (r c) (X^2 = N score - N); tolerance 1e-7 relative on X^2;
// - likelihood ratio: sum x ln x (G^2 = 2 (score - sum r ln r - sum c ln c + N ln N)); tolerance 1e-7
//   relative on G^2.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostk::exact {

enum Criterion : int32_t { kProbability = 0, kPearson = 1, kLikelihood = 2 };
inline constexpr int32_t kCriteria = 3;

//! Relative tolerance of every ordering.
inline constexpr double kTieTolerance = 1e-7;

//! Counts cell (i, j) at i x C + j, counted from 0; no empty row or column.
struct WholeTable {
    int32_t R = 0;
    int32_t C = 0;
    std::vector<int64_t> cells;
    std::vector<int64_t> row;
    std::vector<int64_t> col;
    int64_t N = 0;

    int64_t At(int32_t i, int32_t j) const {
        return cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(C) + static_cast<std::size_t>(j)];
    }
};

enum class TableCheck { Whole, NotWhole, TooLarge };

//! The table of counts (R x C in table order) without its empty rows and columns. NotWhole when a count
//! is negative, not a whole number or not finite, TooLarge when the total passes kMaxTotal.
TableCheck MakeWholeTable(const double* counts, int32_t R, int32_t C, WholeTable& out);

//! The largest total the tests take (their tables of ln n! and n ln n have this many entries).
inline constexpr int64_t kMaxTotal = 1'000'000;

//! ln n! for n = 0 .. N.
std::vector<double> LogFactorials(int64_t N);

//! The per-cell function of each ordering: the score of a cell (i, j) with count x is
//! RowWeight(i) x ColumnWeight(j) x f(x).
struct Ordering {
    Criterion criterion = kProbability;
    std::vector<double> f;          //!< f(x) for x = 0 .. N
    std::vector<double> row_weight; //!< per row (1 but for Pearson: 1 / r)
    std::vector<double> col_weight; //!< per column (1 but for Pearson: 1 / c)
    double threshold = 0.0;         //!< a table counts when its score >= threshold
    double scale = 1.0;             //!< the size of a score difference the tolerance is measured in

    double Cell(int32_t i, int32_t j, int64_t x) const {
        return row_weight[static_cast<std::size_t>(i)] * col_weight[static_cast<std::size_t>(j)] *
               f[static_cast<std::size_t>(x)];
    }
};

//! The ordering of criterion for t, its threshold set from t's own score. lnfact: LogFactorials(t.N).
Ordering MakeOrdering(const WholeTable& t, Criterion criterion, const std::vector<double>& lnfact);

//! The score of a whole table under an ordering.
double Score(const WholeTable& t, const Ordering& o);

} // namespace hostk::exact
