// The chi-square family of a one-way or two-way table: Pearson, likelihood ratio, symmetry, Yates,
// Cochran's linear trend, and the odds ratio of a 2 x 2 table.
//
// Owner: statistics. Callers: the statistics pass (ChiSquare of a one-way table; the cell sweeps of
// cell_sweep.hpp compute it for two rows or more to the same bits).
#pragma once

#include "korva/stats/two_way.hpp"

#include <optional>

namespace korva::stats {

struct ChiSquareResult {
    double pearson = 0.0;     //!< X2
    double likelihood = 0.0;  //!< G2
    double symmetry = 0.0;    //!< S (square tables; 0 otherwise)
    int32_t low_expected = 0; //!< cells whose expected count is below 5
};

//! Pearson, likelihood-ratio and symmetry chi-squares. A table with one row (R = 1) is tested for equal
//! cell probabilities: every cell expects N / C. Cells whose expected count is not positive add nothing.
ChiSquareResult ChiSquare(const TwoWayTable& t);

//! Cochran's chi-square for a linear trend over the columns of a 2 x C table (column scores 1..C). Empty
//! when a column total or r_1 r_2 is not positive.
std::optional<double> CochranTrend(const TwoWayTable& t);

//! The four cells of a 2 x 2 table with their cross products and margin product.
struct TwoByTwo {
    double a, b, c, d;
    double ad() const { return a * d; }
    double bc() const { return b * c; }
    double margins() const { return (a + b) * (c + d) * (a + c) * (b + d); }
    static TwoByTwo Of(const TwoWayTable& t) { return {t.x(1, 1), t.x(1, 2), t.x(2, 1), t.x(2, 2)}; }
};

//! Yates-corrected chi-square of a 2 x 2 table with a positive margin product; 0 when |ad - bc| <= N / 2.
double YatesChiSquare(const TwoByTwo& t, double N);

struct OddsRatioResult {
    std::optional<double> ratio;     //!< ad / bc, empty when bc = 0
    std::optional<double> log_ratio; //!< ln of a positive ratio
    std::optional<double> log_se;    //!< sqrt(1/a + 1/b + 1/c + 1/d), empty when a cell is 0
};
OddsRatioResult OddsRatio(const TwoByTwo& t);

} // namespace korva::stats
