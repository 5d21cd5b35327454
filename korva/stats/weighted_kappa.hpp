// Weighted kappa of a table whose rows and columns are two ratings on the same ordered scale. The levels
// are paired by value: the scale is the union of the row and the column level codes in ascending order,
// and a level that only one factor has is a row or column of zero total there.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/stats/nominal.hpp"
#include "korva/stats/two_way.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

//! Agreement weights of two levels at scale positions a and b of k: linear 1 - |a - b| / (k - 1),
//! quadratic 1 - (a - b)^2 / (k - 1)^2.
enum class KappaWeights : int32_t { Linear = 1, Quadratic = 2 };

//! Weighted kappa with the standard error of Fleiss, Cohen and Everitt (1969). row_codes and col_codes:
//! the ascending level codes of the rows (R) and the columns (C); row_pos and col_pos: work space of R and
//! C entries. Empty when the scale has one level, or the expected weighted agreement is 1.
std::optional<Estimate> WeightedKappa(const TwoWayTable& t, std::span<const int32_t> row_codes,
                                      std::span<const int32_t> col_codes, KappaWeights weights,
                                      std::span<double> row_pos, std::span<double> col_pos);

} // namespace korva::stats
