// The per-cell sums of a two-way table's tests and measures, taken together: three sweeps over the cells
// in table order (and one from the last row up for lambda) where each family would take one or more of
// its own. Every sum adds the same terms in the same order as the family's own function (ChiSquare,
// Kappa, Lambda, Uncertainty, OrdinalMeasures and Spearman), so the results are the same to the bit; what
// is saved is the repeated work: the margins' shares and logarithms are formed once, the logarithms of a
// whole count's share are formed once per table (of N) or per row (of r_i), the concordance sums are read
// from the rows at hand, and lambda keeps the column maxima of the rows below instead of a table of them.
//
// Owner: statistics. Callers: ComputeTwoWayStatistics.
#pragma once

#include "korva/stats/chi_square.hpp"
#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "korva/stats/two_way.hpp"

#include <cstddef>
#include <optional>
#include <span>

namespace korva::stats {

//! The families a sweep computes beside the Pearson chi-square and the count of low expected counts; one
//! left out keeps its value's default (0, or empty).
struct SweepFamilies {
    bool likelihood = true; //!< the likelihood-ratio chi-square
    bool symmetry = true;
    bool kappa = true;
    bool lambda = true;
    bool uncertainty = true;
    bool ordinal = true; //!< P, Q, gamma, tau-b, tau-c, Somers' d (and the cumulative sums)
    bool rho = true;
};

struct CellSweepResult {
    ChiSquareResult chi;
    std::optional<Estimate> kappa; //!< square tables
    std::optional<Estimate> lambda;
    std::optional<Estimate> uncertainty;
    OrdinalResult ordinal;
    std::optional<Estimate> rho;
};

//! Doubles of scratch SweepCells needs for t: 4 C + 3 R.
std::size_t SweepScratchSize(const TwoWayTable& t);

//! The sums of the families f of t (R >= 2) with its margin summary s. cum: R x C doubles (left with the
//! table's 2-D cumulative sums, as Concordance builds them, when f has the ordinal measures); scratch:
//! SweepScratchSize(t) doubles.
CellSweepResult SweepCells(const TwoWayTable& t, const MarginSummary& s, std::span<double> cum,
                           std::span<double> scratch, const SweepFamilies& f = {});

} // namespace korva::stats
