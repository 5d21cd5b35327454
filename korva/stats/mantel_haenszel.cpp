// The Mantel-Haenszel test (see mantel_haenszel.hpp).
#include "korva/stats/mantel_haenszel.hpp"

#include <cmath>

namespace korva::stats {

std::optional<MantelHaenszelResult> MantelHaenszel(std::span<const float> cells, int32_t K) {
    double sad = 0.0;
    double sbc = 0.0;
    double v = 0.0;
    for (int32_t s = 0; s < K; ++s) {
        const std::size_t k = 4 * static_cast<std::size_t>(s);
        const float a = cells[k];
        const float b = cells[k + 1];
        const float c = cells[k + 2];
        const float d = cells[k + 3];
        const double u1 = static_cast<double>(a) + static_cast<double>(b);
        const double u2 = static_cast<double>(c) + static_cast<double>(d);
        const double k1 = static_cast<double>(a) + static_cast<double>(c);
        const double k2 = static_cast<double>(b) + static_cast<double>(d);
        const double n = u1 + u2;
        if (n <= 1.0) {
            return std::nullopt;
        }
        sad += static_cast<double>(a) * static_cast<double>(d) / n;
        sbc += static_cast<double>(b) * static_cast<double>(c) / n;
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
