// Adjusted standardized residuals of a two-way table, the two-sided normal probability of each, and the
// adjustment of a family of probabilities for multiple comparisons (Bonferroni, Holm).
//
// Owner: statistics. Callers: the printer's adjusted-residual display, the column-proportion tests.
#pragma once

#include "korva/stats/two_way.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace korva::stats {

//! (x - e) / sqrt(e (1 - r_i / N) (1 - c_j / N)), e = r_i c_j / N. Empty when that variance is not
//! positive (an empty row or column, or a row or column holding the whole table).
std::optional<double> AdjustedResidual(const TwoWayTable& t, int32_t i, int32_t j);
//! The same of a count x with row total r, column total c and table total N.
std::optional<double> AdjustedResidualOf(double x, double r, double c, double N);

//! Two-sided probability of a standard normal z, 2 (1 - Phi(|z|)), from the host's chi-square upper tail
//! with 1 degree of freedom (accurate far into the tail). The host's missing value when it has none.
double TwoSidedNormalProbability(double z);

enum class Adjustment : int32_t { None = 0, Bonferroni = 1, Holm = 2 };

//! Adjusts the probabilities p in place for their number m (entries below 0 stand for a comparison that
//! was not made: they are left as they are and do not count in m). Bonferroni: min(1, m p). Holm: the
//! k-th smallest becomes the largest of min(1, (m - l + 1) p_(l)) over l <= k (ties take the value of
//! their first). sorted and stepped are work space of p.size() entries each (Holm only).
void AdjustProbabilities(std::span<double> p, Adjustment method, std::span<double> sorted,
                         std::span<double> stepped);

} // namespace korva::stats
