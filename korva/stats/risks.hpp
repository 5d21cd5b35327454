// Risks of a 2 x 2 table, the rows being the groups compared and a column the outcome: the relative risk
// of row 1 against row 2 for each column as the outcome with its interval on the log scale, and the
// difference of the two rows' risks of column 1 with Newcombe's hybrid score interval.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/stats/chi_square.hpp"
#include "korva/stats/intervals.hpp"

#include <cstdint>
#include <optional>

namespace korva::stats {

struct RelativeRisk {
    double ratio = 0.0; //!< (x_1j / r_1) / (x_2j / r_2)
    Interval interval;  //!< exp(ln ratio -/+ z sqrt(1/x_1j - 1/r_1 + 1/x_2j - 1/r_2))
    //! A cell of the table is 0: ratio and interval are those of the table with 0.5 added to every cell.
    bool half_added = false;
};

//! The relative risk of column j (1 or 2) as the outcome; empty when a row total is 0, or when the
//! outcome column is empty in both rows.
std::optional<RelativeRisk> RelativeRiskOf(const TwoByTwo& t, int32_t j, double z);

struct RiskDifference {
    double difference = 0.0; //!< x_11 / r_1 - x_21 / r_2
    Interval interval;       //!< Newcombe's hybrid score interval, from the rows' Wilson intervals
};

//! Empty when a row total is 0.
std::optional<RiskDifference> RiskDifferenceOf(const TwoByTwo& t, double z);

} // namespace korva::stats
