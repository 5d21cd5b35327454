// Adjusted residuals and multiple-comparison adjustments (see adjusted_residuals.hpp). Holm's step-down
// values are formed over the sorted probabilities and read back for each entry by a binary search, so
// tied probabilities get the value of the first of them, as the step-down's running maximum gives them.
#include "korva/stats/adjusted_residuals.hpp"

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats {

namespace {

constexpr int32_t kChiSquareUpperCode = 6; // CDF_EX: chi-square upper tail

} // namespace

std::optional<double> AdjustedResidualOf(double x, double r, double c, double N) {
    if (!(N > 0.0)) {
        return std::nullopt;
    }
    const double e = r * c / N;
    const double v = e * (1.0 - r / N) * (1.0 - c / N);
    if (!(v > 0.0)) {
        return std::nullopt;
    }
    return (x - e) / std::sqrt(v);
}

std::optional<double> AdjustedResidual(const TwoWayTable& t, int32_t i, int32_t j) {
    return AdjustedResidualOf(t.x(i, j), t.r(i), t.c(j), t.N);
}

double TwoSidedNormalProbability(double z) {
    return host::CDF_EX(z * z, 1.0, kChiSquareUpperCode);
}

void AdjustProbabilities(std::span<double> p, Adjustment method, std::span<double> sorted,
                         std::span<double> stepped) {
    std::size_t m = 0;
    for (const double v : p) {
        if (v >= 0.0) {
            ++m;
        }
    }
    const auto md = static_cast<double>(m);
    if (method == Adjustment::Bonferroni) {
        for (double& v : p) {
            if (v >= 0.0) {
                v = std::min(1.0, md * v);
            }
        }
        return;
    }
    if (method != Adjustment::Holm || m == 0) {
        return;
    }
    std::size_t n = 0;
    for (const double v : p) {
        if (v >= 0.0) {
            sorted[n++] = v;
        }
    }
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m));
    double running = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        running = std::max(running, std::min(1.0, (md - static_cast<double>(k)) * sorted[k]));
        stepped[k] = running;
    }
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(m);
    for (double& v : p) {
        if (v >= 0.0) {
            const auto at = std::lower_bound(sorted.begin(), end, v);
            v = stepped[static_cast<std::size_t>(at - sorted.begin())];
        }
    }
}

} // namespace korva::stats
