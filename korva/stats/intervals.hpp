// Confidence intervals: the Wald interval of a measure from its asymptotic standard error, the Wilson
// score interval of a proportion, and the interval of Cramer's V (and phi) found by inverting the
// noncentral chi-square distribution of the Pearson statistic.
//
// Owner: statistics. Callers: the statistics pass (measure intervals), the printer (percentages).
// Normal quantiles and the noncentral chi-square distribution come from the host (GAUINV_EX, CDF_EX).
#pragma once

#include <cstdint>
#include <optional>

namespace korva::stats {

struct Interval {
    double lower = 0.0;
    double upper = 0.0;
};

//! The two-sided normal quantile z of a confidence level: Phi(z) = (1 + level) / 2. Empty when the
//! level is not inside (0, 1) or the host has no quantile.
std::optional<double> NormalQuantileOfLevel(double level);

//! estimate -/+ z ase.
Interval WaldInterval(double estimate, double ase, double z);

//! Wilson's score interval of the proportion x / n (n > 0), within [0, 1].
Interval WilsonInterval(double x, double n, double z);

//! The interval of Cramer's V = sqrt(X2 / (N (m - 1))) with df = (R - 1)(C - 1): the noncentralities
//! lambda_L and lambda_U at which X2 is the upper and the lower (1 - level) / 2 point of the noncentral
//! chi-square with df degrees of freedom (0 where the central distribution already puts X2 beyond it),
//! mapped by sqrt(lambda / (N (m - 1))), widened to hold the estimate and cut to [0, 1]. For phi of a
//! 2 x 2 table m = 2. Empty when the host's distribution fails.
std::optional<Interval> CramersVInterval(double pearson, double df, double N, int32_t m, double level);

} // namespace korva::stats
