// Ordinal measures of association of a two-way table: gamma, Kendall's tau-b, Stuart's tau-c, Somers' d
// (column dependent) and Spearman's rho from mid-ranks, each with its asymptotic standard error.
//
// Owner: statistics. Callers: the statistics pass; the directional measures (Concordance). The cell
// sweeps (cell_sweep.hpp) compute OrdinalMeasures and Spearman for the statistics table to the same bits.
#pragma once

#include "korva/stats/nominal.hpp"
#include "korva/stats/two_way.hpp"

#include <optional>
#include <span>

namespace korva::stats {

//! Weights of the cells concordant (A) and discordant (D) with cell (i, j), read in constant time from the
//! 2-D cumulative sums of the table.
class Concordance {
  public:
    //! Builds the cumulative sums in work (R x C doubles).
    Concordance(const TwoWayTable& t, std::span<double> work);
    double A(int32_t i, int32_t j) const;
    double D(int32_t i, int32_t j) const;

  private:
    //! Sum of the cells (l, m) with l <= i and m <= j; 0 when i or j is 0.
    double F(int32_t i, int32_t j) const;
    std::span<const double> cum_;
    int32_t R_;
    int32_t C_;
};

struct OrdinalResult {
    double P = 0.0;                //!< sum of x_ij A_ij (each concordant pair twice)
    double Q = 0.0;                //!< sum of x_ij D_ij
    std::optional<Estimate> gamma; //!< when P + Q > 0
    std::optional<Estimate> tau_b; //!< when w_r w_c > 0 (tau-c and d likewise)
    std::optional<Estimate> tau_c;
    std::optional<Estimate> somers_d;
};

//! The variance sums of the ordinal measures over the cells: of x g^2 (gamma), x b^2 (tau-b),
//! x (A - D)^2 (tau-c) and x e^2 (Somers' d).
struct OrdinalSums {
    double g = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
};

//! What the variance sums share: w_r, w_c, w = sqrt(w_r w_c) and tau-b (0 when w is 0), from P and Q.
struct OrdinalWeights {
    double wr = 0.0;
    double wc = 0.0;
    double w = 0.0;
    double tau_b = 0.0;
};
OrdinalWeights WeightsOf(const OrdinalResult& o, const MarginSummary& s);

//! Gamma, tau-b, tau-c and Somers' d of t into o, from its P and Q and the variance sums v.
void FinishOrdinal(const TwoWayTable& t, const MarginSummary& s, const OrdinalSums& v, OrdinalResult& o);

//! Gamma, tau-b, tau-c and Somers' d. work holds R x C doubles.
OrdinalResult OrdinalMeasures(const TwoWayTable& t, const MarginSummary& s, std::span<double> work);

//! Spearman's rho over the mid-ranks of rows and columns; empty when either rank sum of squares is 0.
std::optional<Estimate> Spearman(const TwoWayTable& t);

} // namespace korva::stats
