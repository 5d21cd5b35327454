// The asymmetric measures in their other direction and symmetric: Somers' d, lambda and the uncertainty
// coefficient with the row factor dependent, and the symmetric form of each.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "korva/stats/two_way.hpp"

#include <optional>
#include <span>

namespace korva::stats {

struct DirectionalMeasures {
    std::optional<Estimate> somers_row; //!< (P - Q) / w_c, when w_r w_c > 0
    std::optional<Estimate> somers_sym; //!< 2 (P - Q) / (w_r + w_c), when w_r w_c > 0
    std::optional<Estimate> lambda_row; //!< as Lambda, rows and columns swapped
    std::optional<Estimate> lambda_sym; //!< when 2N - r_max - c_max > 0 and its variance is positive
    std::optional<Estimate> uncertainty_row;
    std::optional<Estimate> uncertainty_sym; //!< when the row and column entropies are not both 0
};

//! s and o: the margin summary and the ordinal measures of t. work holds R x C doubles.
DirectionalMeasures Directional(const TwoWayTable& t, const MarginSummary& s, const OrdinalResult& o,
                                std::span<double> work);

} // namespace korva::stats
