// How a probability is printed: with at least three decimals, and below the smallest value those
// decimals show as "<0.001" (with FORMAT 4, "<0.0001"); degrees of freedom as whole numbers.
//
// Owner: statistics. Callers: the statistics row, the Mantel-Haenszel message.
#pragma once

#include <cstdint>
#include <string>

namespace korva::stats {

inline constexpr int32_t kLeastProbabilityDecimals = 3;

//! The decimals of a probability under the decimals the host asks for.
int32_t ProbabilityDecimals(int32_t decimals);

//! "<0.001" when p (not missing) lies below the smallest value its decimals show, else empty.
std::string ProbabilityBelow(double p, int32_t decimals);

} // namespace korva::stats
