// The statistics of one two-way table, computed together before any of them is shown: the tests and
// measures of the statistics table, the exact runs that were asked for, and what the association
// extensions read of them.
//
// Owner: statistics. Callers: the statistics pass (its table and its association extensions).
#pragma once

#include "korva/stats/cell_sweep.hpp"
#include "korva/stats/chi_square.hpp"
#include "korva/stats/exact_tests.hpp"
#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "korva/stats/two_way.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

//! The exact runs of a table: [0] exact (print item EXAC), [1] Monte Carlo (MONT).
inline constexpr std::size_t kExactRun = 0;
inline constexpr std::size_t kMonteCarloRun = 1;

struct TwoWayStatistics {
    int32_t R = 0;
    int32_t C = 0;
    double df = 0.0;         //!< (R - 1)(C - 1), or C - 1 for one row
    bool two_rows = false;   //!< R >= 2: everything past the Pearson test applies
    bool two_by_two = false; //!< df = 1 with two rows
    bool predictive = false; //!< the column-dependent measures apply (w_r > 0 and N above the modal column)
    ChiSquareResult chi;
    double pearson_p = 0.0; //!< upper-tail probabilities: the host's missing value where it has none
    double likelihood_p = 0.0;
    double symmetry_df = 0.0; //!< m (m - 1) / 2 of a square table
    double symmetry_p = 0.0;
    std::optional<double> cochran; //!< the trend test of a 2 x C table (C > 2) with a probability
    double cochran_p = 0.0;
    MarginSummary margins;
    PhiFamily phi;
    OrdinalResult ordinal;
    std::optional<Estimate> lambda;
    std::optional<Estimate> uncertainty;
    std::optional<Estimate> kappa; //!< square tables
    std::optional<Estimate> rho;
    // A 2 x 2 table.
    TwoByTwo cells{0.0, 0.0, 0.0, 0.0};
    bool margins_positive = false; //!< Yates and Fisher apply
    double yates = 0.0;
    double yates_p = 0.0;
    double fisher = 0.0;
    OddsRatioResult odds;
    YuleResult yule;
    // The exact runs asked for.
    std::array<bool, 2> exact_asked{};
    std::array<ExactTestsResult, 2> exact{};
};

//! What the statistics pass asks for: the exact runs, and the families of the sweeps over the cells (a
//! family left out keeps its values' defaults).
struct TwoWayRequests {
    bool exact = false;       //!< EXAC
    bool monte_carlo = false; //!< MONT
    SweepFamilies families;
};

//! The families whose values the print items show or read for a note: every one under STAT; else the
//! likelihood ratio for LRCH and the exact runs (EXAC, MONT), the symmetry test for MCNE, kappa, lambda,
//! the uncertainty coefficient and rho for their items and the intervals (CINT), the ordinal measures
//! for theirs, Yule's (YULE: shown beside tau-b only), CINT and the directional measures (DIRS).
SweepFamilies FamiliesAsked(const char* print_items);

//! Makes FamiliesAsked give every family, so that a test can compare a run's output with what the full
//! computation prints.
void SetEveryFamilyForTesting(bool every);

//! The statistics of t (R, C >= 1, df > 0). work: R x C doubles of work space (the cumulative sums of
//! the ordinal measures, then the counts of the exact runs); scratch: SweepScratchSize(t) doubles (see
//! cell_sweep.hpp) when R >= 2.
TwoWayStatistics ComputeTwoWayStatistics(const TwoWayTable& t, const TwoWayRequests& requests,
                                         std::span<double> work, std::span<double> scratch);

} // namespace korva::stats
