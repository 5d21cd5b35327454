// Fisher's exact test (see fisher_exact.hpp).
//
// The tables with the observed margins are indexed by their first cell t in [lo, hi]. Their probabilities
// rise to a mode and fall after it (the distribution is log-concave), so the tables that count form two
// tails. The walk starts at the mode and moves outward on each side with the ratio P(t+1)/P(t), adding
// every table whose probability is at most the observed one (within kFisherTieTolerance), and stops on a
// side once the rest of that tail cannot change the sum.
#include "korva/stats/fisher_exact.hpp"

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats {

double BinomialCoefficient(int64_t n, int64_t k, bool logarithmic) {
    if (k <= 0) {
        return logarithmic ? 0.0 : 1.0;
    }
    if (logarithmic) {
        return host::DLGAM_EX(static_cast<double>(n + 1)) - host::DLGAM_EX(static_cast<double>(k + 1)) -
               host::DLGAM_EX(static_cast<double>(n - k + 1));
    }
    const int64_t j = k < n - k ? k : n - k;
    double v = 1.0;
    for (int64_t i = 1; i <= j; ++i) {
        v = v * static_cast<double>(n - i + 1) / static_cast<double>(j - i + 1);
    }
    return v;
}

double TableProbability(int64_t t, int64_t row1, int64_t row2, int64_t col1) {
    const int64_t N = row1 + row2;
    if (N < 50) {
        return BinomialCoefficient(row1, t, false) * BinomialCoefficient(row2, col1 - t, false) /
               BinomialCoefficient(N, col1, false);
    }
    return std::exp(BinomialCoefficient(row1, t, true) + BinomialCoefficient(row2, col1 - t, true) -
                    BinomialCoefficient(N, col1, true));
}

namespace {

// Relative size below which the rest of a tail is left out of the sum.
constexpr double kNegligible = 1e-17;

struct Margins {
    double row1, row2, col1;
    // P(t + 1) / P(t)
    double Up(int64_t t) const {
        const double u = static_cast<double>(t);
        return (row1 - u) * (col1 - u) / ((u + 1.0) * (row2 - col1 + u + 1.0));
    }
    // P(t - 1) / P(t)
    double Down(int64_t t) const {
        const double u = static_cast<double>(t);
        return u * (row2 - col1 + u) / ((row1 - u + 1.0) * (col1 - u + 1.0));
    }
};

} // namespace

double FisherExact(double a, double b, double c, double d) {
    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    const auto ic = static_cast<int64_t>(c);
    const auto id = static_cast<int64_t>(d);
    const int64_t row1 = ia + ib;
    const int64_t row2 = ic + id;
    const int64_t col1 = ia + ic;
    const int64_t N = row1 + row2;
    const double p0 = TableProbability(ia, row1, row2, col1);
    if (p0 == 0.0) {
        return 0.0;
    }
    const double limit = p0 * (1.0 + kFisherTieTolerance);
    const int64_t lo = std::max<int64_t>(0, col1 - row2);
    const int64_t hi = std::min(row1, col1);
    const int64_t mode = std::clamp<int64_t>((row1 + 1) * (col1 + 1) / (N + 2), lo, hi);
    const Margins g{static_cast<double>(row1), static_cast<double>(row2), static_cast<double>(col1)};

    const double pmode = mode == ia ? p0 : TableProbability(mode, row1, row2, col1);
    double sum = pmode <= limit ? pmode : 0.0;
    // Below the mode.
    double p = pmode;
    for (int64_t t = mode; t > lo;) {
        const double ratio = g.Down(t);
        p *= ratio;
        --t;
        if (p <= limit) {
            sum += p;
            // Ratios fall further out, so the rest of the tail is below p r / (1 - r).
            const double next = g.Down(t);
            if (p == 0.0 || (next < 1.0 && p * next / (1.0 - next) < sum * kNegligible)) {
                break;
            }
        }
    }
    // Above the mode.
    p = pmode;
    for (int64_t t = mode; t < hi;) {
        const double ratio = g.Up(t);
        p *= ratio;
        ++t;
        if (p <= limit) {
            sum += p;
            const double next = g.Up(t);
            if (p == 0.0 || (next < 1.0 && p * next / (1.0 - next) < sum * kNegligible)) {
                break;
            }
        }
    }
    return std::min(sum, 1.0);
}

} // namespace korva::stats
