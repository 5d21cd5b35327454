// Simultaneous confidence limits of multinomial cell proportions: the square-root method with
// continuity corrections, the error rate split evenly over the cells. Double precision; the normal
// quantile comes from the host.
#include "korva/print/multinomial.hpp"

#include "korva/hostapi/host.hpp"

#include <cmath>

namespace korva {

void MultinomialIntervals(const double* counts, float level, int32_t k, double* lower, double* upper) {
    const double alpha = 1.0 - static_cast<double>(level);
    double total = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        total += counts[i];
    }
    const double q = 1.0 - (alpha * 0.5) / k;
    const double z = host::GAUINV_EX(q);
    if (!(total > 0.0)) {
        // No cases: every interval is 0 to 100.
        for (int32_t i = 0; i < k; ++i) {
            lower[i] = 0.0;
            upper[i] = 100.0;
        }
        return;
    }
    const double cc = z * z / (4.0 * total);
    const double cc1 = cc + 1.0;
    const double scale = cc1 * cc1;
    const double total_c = total + 0.125;

    for (int32_t i = 0; i < k; ++i) {
        const double n = counts[i];
        upper[i] = 100.0;
        if (total - 0.75 > n) {
            const double a = (n + 0.875) / total_c;
            const double u = std::sqrt(a) + std::sqrt(cc * (cc1 - a));
            upper[i] = 100.0 * u * u / scale;
        }
        lower[i] = 0.0;
        if (n > total_c * cc + 0.125) {
            const double b = (n - 0.125) / total_c;
            const double v = std::sqrt(b) - std::sqrt(cc * (cc1 - b));
            lower[i] = 100.0 * v * v / scale;
        }
    }
}

} // namespace korva
