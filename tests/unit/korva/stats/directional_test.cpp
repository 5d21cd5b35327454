// The directional measures that keep values between their sums (the logarithms of whole counts, each
// column's first maximum) against their definitions bit for bit: the row-dependent uncertainty
// coefficient is the column-dependent one of the transposed table, the symmetric coefficient and the
// symmetric lambda are written out here as their formulas read.
#include "korva/stats/directional.hpp"
#include "stats_fixture.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

// The entropies of the row margin, the column margin and the cells give the coefficient 2 (h -
// hrc) / h. The result is compared bit for bit, so the order of the additions and the grouping of
// each product are part of the expectation; an algebraically equal rewrite may differ in the last
// bit.
std::optional<Estimate> SymmetricUncertaintyAsDefined(const TwoWayTable& t) {
    const double N = t.N;
    double hr = 0.0;
    double hc = 0.0;
    double hrc = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        // An empty row is skipped because 0 times log(0) is NaN and would spoil the whole sum. In
        // an empty table p is 0 / 0, which fails the comparison too.
        if (const double p = t.r(i) / N; p > 0.0) {
            hr -= p * std::log(p);
        }
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        if (const double p = t.c(j) / N; p > 0.0) {
            hc -= p * std::log(p);
        }
    }
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            if (const double p = t.x(i, j) / N; p > 0.0) {
                hrc -= p * std::log(p);
            }
        }
    }
    const double h = hr + hc;
    // h is 0 when all cases share one cell, and both quotients below would divide by it.
    if (!(h > 0.0)) {
        return std::nullopt;
    }
    double s = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (x > 0.0) {
                const double term = hrc * std::log(t.r(i) * t.c(j) / (N * N)) - h * std::log(x / N);
                s += x * term * term;
            }
        }
    }
    return Estimate{2.0 * (h - hrc) / h, 2.0 * std::sqrt(s) / (N * h * h)};
}

//! Symmetric lambda as its formula reads: each row's and each column's first maximum looked up anew.
std::optional<Estimate> SymmetricLambdaAsDefined(const TwoWayTable& t) {
    // The strict comparison keeps the lowest index on a tie: 5, 5, 2 gives 1. Indices start at 1,
    // so count must be at least 1.
    const auto first_max = [](int32_t count, auto value) {
        int32_t best = 1;
        for (int32_t k = 2; k <= count; ++k) {
            best = value(k) > value(best) ? k : best;
        }
        return best;
    };
    const auto row_arg = [&](int32_t i) { return first_max(t.C, [&](int32_t j) { return t.x(i, j); }); };
    const auto col_arg = [&](int32_t j) { return first_max(t.R, [&](int32_t i) { return t.x(i, j); }); };
    const int32_t modal_row = first_max(t.R, [&](int32_t i) { return t.r(i); });
    const int32_t modal_col = first_max(t.C, [&](int32_t j) { return t.c(j); });
    const double rmax = t.r(modal_row);
    const double cmax = t.c(modal_col);
    double S = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        S += t.x(i, row_arg(i));
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        S += t.x(col_arg(j), j);
    }
    // U is 0 when the modal row and the modal column both hold all N cases.
    const double U = 2.0 * t.N - rmax - cmax;
    if (!(U > 0.0)) {
        return std::nullopt;
    }
    const double V = S - rmax - cmax;
    double v = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (x > 0.0) {
                const double modal = (i == modal_row ? 1.0 : 0.0) + (j == modal_col ? 1.0 : 0.0);
                const double dS = (j == row_arg(i) ? 1.0 : 0.0) + (i == col_arg(j) ? 1.0 : 0.0);
                // This is the quotient rule for V / U: one more case in cell (i, j) changes V by
                // dS - modal and U by 2 - modal.
                const double phi = ((dS - modal) * U - V * (2.0 - modal)) / (U * U);
                v += x * phi * phi;
            }
        }
    }
    // For 10, 20, 30, 40, S is 20 + 40 + 30 + 40 = 130 and V is 130 - 70 - 60 = 0. In each cell dS
    // equals modal, so v is 0 and there is no estimate.
    if (!(v > 0.0)) {
        return std::nullopt;
    }
    return Estimate{V / U, std::sqrt(v)};
}

// Comparing bit patterns tells 0.0 from -0.0 and accepts equal NaNs, which a comparison of doubles
// would not. The assertion on presence comes first because b is dereferenced whenever a has a
// value; it leaves only this helper, and the calling test goes on.
void ExpectSameBits(const std::optional<Estimate>& a, const std::optional<Estimate>& b, const char* what) {
    ASSERT_EQ(a.has_value(), b.has_value()) << what;
    if (a) {
        EXPECT_EQ(std::bit_cast<uint64_t>(a->value), std::bit_cast<uint64_t>(b->value)) << what;
        EXPECT_EQ(std::bit_cast<uint64_t>(a->ase), std::bit_cast<uint64_t>(b->ase)) << what << " ase";
    }
}

TEST(Directional, UncertaintyAndSymmetricLambdaAsDefined) {
    struct Case {
        int32_t R, C;
        uint32_t range;
        double scale;
    };
    // Small whole counts (kept), large ones (not), weighted ones; a one-row-of-cases table has no
    // row-dependent coefficient.
    const Case cases[] = {
        {2, 2, 30, 1.0}, {4, 9, 12, 1.0}, {9, 4, 800, 1.0}, {7, 7, 50, 0.31}, {30, 20, 6, 1.0}};
    // The standard fixes the sequence of mt19937, so the seed gives the same tables on each
    // platform. Adding, removing or reordering cases changes the counts of those after it.
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<double> counts(static_cast<std::size_t>(c.R) * static_cast<std::size_t>(c.C));
        for (double& x : counts) {
            x = rng() % 4 == 0 ? 0.0 : static_cast<double>(rng() % c.range) * c.scale;
        }
        const HeldTable h(c.R, c.C, counts);
        const TwoWayTable& t = h.view;
        std::vector<double> work(counts.size());
        const MarginSummary s = SummariseMargins(t);
        const OrdinalResult o = OrdinalMeasures(t, s, work);
        const DirectionalMeasures d = Directional(t, s, o, work);
        SCOPED_TRACE(std::to_string(c.R) + " x " + std::to_string(c.C));
        ExpectSameBits(d.uncertainty_row, Uncertainty(TransposedTable(t)), "row dependent");
        ExpectSameBits(d.uncertainty_sym, SymmetricUncertaintyAsDefined(t), "symmetric");
        ExpectSameBits(d.lambda_sym, SymmetricLambdaAsDefined(t), "symmetric lambda");
    }
    const HeldTable one_row(2, 3, {4, 5, 6, 0, 0, 0});
    std::vector<double> work(6);
    const MarginSummary s = SummariseMargins(one_row.view);
    const DirectionalMeasures d = Directional(one_row.view, s, OrdinalMeasures(one_row.view, s, work), work);
    // One row holds all 15 cases, so its p is 1 and the row entropy is 0, leaving nothing to
    // divide by. The column entropy is positive, so the symmetric coefficient still exists; it is
    // 0, as hrc equals hc.
    EXPECT_FALSE(d.uncertainty_row.has_value());
    ExpectSameBits(d.uncertainty_sym, SymmetricUncertaintyAsDefined(one_row.view), "symmetric, one row");
}

} // namespace
} // namespace korva::stats
