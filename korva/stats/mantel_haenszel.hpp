// The Mantel-Haenszel test of a 2 x 2 x K table: the chi-square with continuity correction for the
// association of rows and columns across the strata, and the common odds ratio.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

struct MantelHaenszelResult {
    double chi_square = 0.0;
    std::optional<double> odds_ratio; //!< empty when the sum of b c / n is 0
};

//! cells holds K strata of four counts each, (1,1), (1,2), (2,1), (2,2). Empty when a stratum has a total
//! of at most 1 or the variance sum is 0: the test cannot be made.
std::optional<MantelHaenszelResult> MantelHaenszel(std::span<const double> cells, int32_t K);

} // namespace korva::stats
