// Simultaneous confidence limits of multinomial cell proportions: the square-root method with
// continuity corrections, the error rate split evenly over the cells. Single precision except where a
// comment says double; the normal quantile comes from the host.
#include "korva/print/multinomial.hpp"

#include "korva/hostapi/host.hpp"

#include <cmath>

namespace korva {

void MultinomialIntervals(const float* counts, float level, int32_t k, float* lower, float* upper) {
    const float alpha = 1.0f - level;
    float total = 0.0f;
    for (int32_t i = 0; i < k; ++i) {
        total += counts[i];
    }
    const double q = 1.0 - (static_cast<double>(alpha) * 0.5) / k;
    const double z = host::GAUINV_EX(q);
    if (!(total > 0.0f)) {
        // No cases: every interval is 0 to 100.
        for (int32_t i = 0; i < k; ++i) {
            lower[i] = 0.0f;
            upper[i] = 100.0f;
        }
        return;
    }
    const float cc = static_cast<float>(z * z / (4.0 * static_cast<double>(total)));
    const float cc1 = cc + 1.0f;
    const float scale = cc1 * cc1;
    const float total_c = total + 0.125f;

    for (int32_t i = 0; i < k; ++i) {
        const float n = counts[i];
        upper[i] = 100.0f;
        if (total - 0.75f > n) {
            // A held in double for its square root, and rounded to single inside CC + 1 - A.
            const double a = (static_cast<double>(n) + 0.875) / static_cast<double>(total_c);
            const float spread = cc * (cc1 - static_cast<float>(a));
            const auto u = static_cast<float>(std::sqrt(a) + std::sqrt(static_cast<double>(spread)));
            upper[i] = 100.0f * u * u / scale;
        }
        lower[i] = 0.0f;
        if (n > total_c * cc + 0.125f) {
            const double b = (static_cast<double>(n) - 0.125) / static_cast<double>(total_c);
            const float spread = cc * (cc1 - static_cast<float>(b));
            const auto v = static_cast<float>(std::sqrt(b) - std::sqrt(static_cast<double>(spread)));
            lower[i] = 100.0f * v * v / scale;
        }
    }
}

} // namespace korva
