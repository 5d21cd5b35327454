// Nominal measures of association and agreement of a two-way table: phi, Cramer's V, the contingency
// coefficient, Yule's Q and Y, Cohen's kappa, lambda and the uncertainty coefficient (the last two with
// the column factor dependent; through TransposedTable with the row factor dependent).
//
// Owner: statistics. Callers: the statistics pass; the directional measures (the transposed table). The
// cell sweeps (cell_sweep.hpp) compute Kappa, Lambda and Uncertainty of a table to the same bits.
#pragma once

#include "korva/stats/chi_square.hpp"
#include "korva/stats/two_way.hpp"

#include <optional>
#include <span>

namespace korva::stats {

//! A two-way table seen with rows and columns swapped: the column-dependent measures below, given one,
//! are the row-dependent measures of the table it shows. Table is TwoWayTable or TransposedTable.
struct TransposedTable {
    const TwoWayTable* table;
    int32_t R = 0; //!< the table's C
    int32_t C = 0; //!< the table's R
    double N = 0.0;

    explicit TransposedTable(const TwoWayTable& t) : table(&t), R(t.C), C(t.R), N(t.N) {}
    double x(int32_t i, int32_t j) const { return table->x(j, i); }
    double r(int32_t i) const { return table->c(i); }
    double c(int32_t j) const { return table->r(j); }
};

//! A measure with its asymptotic standard error.
struct Estimate {
    double value = 0.0;
    double ase = 0.0;
};

struct PhiFamily {
    double phi = 0.0;         //!< signed for a 2 x 2 table with positive margins
    double cramers_v = 0.0;   //!< sqrt(X2 / ((m - 1) N)), unsigned
    double contingency = 0.0; //!< sqrt(phi^2 / (phi^2 + 1))
};
PhiFamily PhiMeasures(const TwoWayTable& t, double pearson);

struct YuleResult {
    std::optional<Estimate> q; //!< empty when ad + bc = 0
    std::optional<Estimate> y; //!< empty when sqrt(ad) + sqrt(bc) = 0
};
YuleResult Yule(const TwoByTwo& t);

//! Cohen's kappa of a square table; empty when the expected agreement is exactly 1.
std::optional<Estimate> Kappa(const TwoWayTable& t);

//! Sums over the margins shared by lambda, the uncertainty coefficient and the ordinal measures.
struct MarginSummary {
    double w_r = 0.0;      //!< N^2 - sum r_i^2
    double w_c = 0.0;      //!< N^2 - sum c_j^2
    double col_max = 0.0;  //!< the largest column total
    int32_t modal_col = 0; //!< the first column with that total (from 1)
};
template <typename Table> MarginSummary SummariseMargins(const Table& t);

//! Lambda, column dependent. work holds R x C doubles (suffix maxima of the columns). Empty when its
//! variance term is not positive (a lambda of 0 without ties, or of 1), or when N equals the largest
//! column total.
template <typename Table>
std::optional<Estimate> Lambda(const Table& t, const MarginSummary& s, std::span<double> work);

//! Lambda from the sum of the row maxima smax and its part sprime in the modal column (of total cmax).
std::optional<Estimate> LambdaOf(double N, double cmax, double smax, double sprime);

//! Uncertainty coefficient, column dependent; empty when the column entropy is 0.
template <typename Table> std::optional<Estimate> Uncertainty(const Table& t);

} // namespace korva::stats
