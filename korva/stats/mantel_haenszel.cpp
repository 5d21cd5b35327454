// The Mantel-Haenszel test (see mantel_haenszel.hpp).
#include "korva/stats/mantel_haenszel.hpp"

#include <cmath>

namespace korva::stats {

// In each stratum a - u1 * k1 / n equals (a * d - b * c) / n, so sad - sbc is the summed excess of
// the first cell over its expected count. The same two sums therefore serve both the chi-square
// and the odds ratio.
std::optional<MantelHaenszelResult> MantelHaenszel(std::span<const double> cells, int32_t K) {
    double sad = 0.0;
    double sbc = 0.0;
    double v = 0.0;
    for (int32_t s = 0; s < K; ++s) {
        const std::size_t k = 4 * static_cast<std::size_t>(s);
        const double a = cells[k];
        const double b = cells[k + 1];
        const double c = cells[k + 2];
        const double d = cells[k + 3];
        const double u1 = a + b;
        const double u2 = c + d;
        const double k1 = a + c;
        const double k2 = b + d;
        const double n = u1 + u2;
        // The variance term divides by n - 1. One stratum this small ends the whole test; it is
        // not skipped.
        if (n <= 1.0) {
            return std::nullopt;
        }
        sad += a * d / n;
        sbc += b * c / n;
        v += u1 * u2 * k1 * k2 / (n * n * (n - 1.0));
    }
    if (v == 0.0) {
        return std::nullopt;
    }
    // The continuity correction never carries the difference past 0.
    double corrected = std::fabs(sad - sbc) - 0.5;
    corrected = corrected < 0.0 ? 0.0 : corrected;
    MantelHaenszelResult out;
    out.chi_square = corrected * corrected / v;
    if (sbc != 0.0) {
        out.odds_ratio = sad / sbc;
    }
    return out;
}

} // namespace korva::stats
