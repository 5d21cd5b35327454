// Homogeneity of the odds ratios of a 2 x 2 x K table: the Breslow-Day statistic with Tarone's correction,
// and the interval of the Mantel-Haenszel common odds ratio from the Robins-Breslow-Greenland variance.
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/stats/intervals.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace korva::stats {

//! The four counts of one stratum, (1,1), (1,2), (2,1), (2,2).
struct Stratum {
    double a, b, c, d;
};

struct BreslowDayResult {
    double statistic = 0.0; //!< Breslow-Day, before the correction
    double tarone = 0.0;    //!< with Tarone's correction (the one to test)
    double df = 0.0;        //!< strata used - 1
};

struct CommonOddsInterval {
    double ratio = 0.0;  //!< Mantel-Haenszel sum(a d / n) / sum(b c / n)
    double log_se = 0.0; //!< Robins-Breslow-Greenland
    Interval interval;   //!< exp(ln ratio -/+ z log_se)
};

//! The strata with a margin of 0 (a total of 0 among them) are left out: they say nothing of the odds
//! ratio. Empty when fewer than two strata remain, or when the common odds
//! ratio is 0 or infinite, or a stratum's expected count or its variance cannot be formed.
//! stratum(k), k = 0..K-1, gives stratum k.
template <typename Strata> std::optional<BreslowDayResult> BreslowDay(const Strata& stratum, int32_t K);

//! Empty when sum(a d / n) or sum(b c / n) is 0.
template <typename Strata>
std::optional<CommonOddsInterval> CommonOddsRatioInterval(const Strata& stratum, int32_t K, double z);

namespace detail {
//! The expected (1,1) count of a stratum with the given margins under the common odds ratio psi, and its
//! variance; empty when no root lies inside the margins' bounds.
struct ExpectedCell {
    double mean = 0.0;
    double variance = 0.0;
};
std::optional<ExpectedCell> ExpectedUnderOdds(const Stratum& s, double psi);
} // namespace detail

template <typename Strata> std::optional<BreslowDayResult> BreslowDay(const Strata& stratum, int32_t K) {
    double sad = 0.0;
    double sbc = 0.0;
    for (int32_t k = 0; k < K; ++k) {
        const Stratum s = stratum(k);
        const double n = s.a + s.b + s.c + s.d;
        if (n > 0.0) {
            sad += s.a * s.d / n;
            sbc += s.b * s.c / n;
        }
    }
    if (!(sad > 0.0) || !(sbc > 0.0)) {
        return std::nullopt;
    }
    const double psi = sad / sbc;
    BreslowDayResult out;
    double sum_diff = 0.0;
    double sum_var = 0.0;
    int32_t used = 0;
    for (int32_t k = 0; k < K; ++k) {
        const Stratum s = stratum(k);
        if ((s.a + s.b) * (s.c + s.d) * (s.a + s.c) * (s.b + s.d) <= 0.0) {
            continue;
        }
        const std::optional<detail::ExpectedCell> e = detail::ExpectedUnderOdds(s, psi);
        if (!e || !(e->variance > 0.0)) {
            return std::nullopt;
        }
        const double diff = s.a - e->mean;
        out.statistic += diff * diff / e->variance;
        sum_diff += diff;
        sum_var += e->variance;
        ++used;
    }
    if (used < 2) {
        return std::nullopt;
    }
    out.tarone = out.statistic - sum_diff * sum_diff / sum_var;
    out.df = used - 1.0;
    return out;
}

template <typename Strata>
std::optional<CommonOddsInterval> CommonOddsRatioInterval(const Strata& stratum, int32_t K, double z) {
    double R = 0.0;
    double S = 0.0;
    double PR = 0.0;
    double PS_QR = 0.0;
    double QS = 0.0;
    for (int32_t k = 0; k < K; ++k) {
        const Stratum s = stratum(k);
        const double n = s.a + s.b + s.c + s.d;
        if (n <= 0.0) {
            continue;
        }
        const double r = s.a * s.d / n;
        const double q = s.b * s.c / n;
        const double P = (s.a + s.d) / n;
        const double Q = (s.b + s.c) / n;
        R += r;
        S += q;
        PR += P * r;
        PS_QR += P * q + Q * r;
        QS += Q * q;
    }
    if (!(R > 0.0) || !(S > 0.0)) {
        return std::nullopt;
    }
    CommonOddsInterval out;
    out.ratio = R / S;
    out.log_se = std::sqrt(PR / (2.0 * R * R) + PS_QR / (2.0 * R * S) + QS / (2.0 * S * S));
    const double l = std::log(out.ratio);
    out.interval = {std::exp(l - z * out.log_se), std::exp(l + z * out.log_se)};
    return out;
}

} // namespace korva::stats
