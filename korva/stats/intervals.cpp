// Confidence intervals (see intervals.hpp). The noncentrality of V's interval is found by bisection on
// the host's noncentral chi-square distribution function, which falls as the noncentrality grows: an
// upper bracket is doubled until the function is below the target, then 200 halvings (or a width below
// 1e-12 relative) fix the root to double precision.
#include "korva/stats/intervals.hpp"

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats {

namespace {

constexpr int32_t kChiSquareCode = 5;
constexpr int32_t kNoncentralCode = 7;

//! F(x; df, lambda), the noncentral chi-square distribution function; the missing value on failure.
double Noncentral(double x, double df, double lambda) {
    if (lambda == 0.0) {
        return host::CDF_EX(x, df, kChiSquareCode);
    }
    return host::CDF_EX(x, df, lambda, kNoncentralCode);
}

//! The noncentrality lambda >= 0 with F(x; df, lambda) = target, 0 when F(x; df, 0) <= target.
std::optional<double> SolveNoncentrality(double x, double df, double target) {
    const double at_zero = Noncentral(x, df, 0.0);
    if (host::MISD_EX(at_zero)) {
        return std::nullopt;
    }
    if (at_zero <= target) {
        return 0.0;
    }
    double low = 0.0;
    double high = std::max(1.0, x);
    for (int k = 0; k < 200; ++k) {
        const double f = Noncentral(x, df, high);
        if (host::MISD_EX(f)) {
            return std::nullopt;
        }
        if (f < target) {
            break;
        }
        low = high;
        high *= 2.0;
    }
    for (int k = 0; k < 200 && high - low > 1e-12 * high; ++k) {
        const double mid = 0.5 * (low + high);
        const double f = Noncentral(x, df, mid);
        if (host::MISD_EX(f)) {
            return std::nullopt;
        }
        (f > target ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

} // namespace

std::optional<double> NormalQuantileOfLevel(double level) {
    if (!(level > 0.0 && level < 1.0)) {
        return std::nullopt;
    }
    const double z = host::GAUINV_EX((1.0 + level) / 2.0);
    if (host::MISD_EX(z)) {
        return std::nullopt;
    }
    return z;
}

Interval WaldInterval(double estimate, double ase, double z) {
    return {estimate - z * ase, estimate + z * ase};
}

Interval WilsonInterval(double x, double n, double z) {
    const double p = x / n;
    const double z2 = z * z;
    const double centre = (p + z2 / (2.0 * n)) / (1.0 + z2 / n);
    const double half = z / (1.0 + z2 / n) * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::optional<Interval> CramersVInterval(double pearson, double df, double N, int32_t m, double level) {
    const double tail = (1.0 - level) / 2.0;
    const std::optional<double> lower = SolveNoncentrality(pearson, df, 1.0 - tail);
    const std::optional<double> upper = SolveNoncentrality(pearson, df, tail);
    if (!lower || !upper) {
        return std::nullopt;
    }
    const double scale = N * (m - 1.0);
    const double v = std::sqrt(pearson / scale);
    const auto bound = [scale](double lambda) { return std::min(1.0, std::sqrt(lambda / scale)); };
    return Interval{std::min(bound(*lower), v), std::min(1.0, std::max(bound(*upper), v))};
}

} // namespace korva::stats
