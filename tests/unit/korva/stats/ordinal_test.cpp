// Ordinal measures: the cumulative-sum concordance arrays against the quadratic definition on random
// tables, and the worked cases.
#include "korva/stats/ordinal.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;
using testing::Near;

// The measures straight from the definition: A_ij and D_ij summed over all R x C cells.
OrdinalResult Quadratic(const TwoWayTable& t, const MarginSummary& s) {
    const int32_t R = t.R;
    const int32_t C = t.C;
    // Both arrays are stored row by row, with cell (i, j) at (i - 1) * C + j - 1; in a 3 x 4 table
    // cell (2, 3) is element 6.
    std::vector<double> A(static_cast<std::size_t>(R * C));
    std::vector<double> D(A.size());
    OrdinalResult o;
    for (int32_t i = 1; i <= R; ++i) {
        for (int32_t j = 1; j <= C; ++j) {
            double a = 0;
            double d = 0;
            for (int32_t l = 1; l <= R; ++l) {
                for (int32_t m = 1; m <= C; ++m) {
                    // A cell in the same row or the same column as (i, j) is tied with it and
                    // counts in neither a nor d.
                    if ((l > i && m > j) || (l < i && m < j)) {
                        a += t.x(l, m);
                    }
                    if ((l > i && m < j) || (l < i && m > j)) {
                        d += t.x(l, m);
                    }
                }
            }
            A[static_cast<std::size_t>((i - 1) * C + j - 1)] = a;
            D[static_cast<std::size_t>((i - 1) * C + j - 1)] = d;
            // Each pair of cases is counted twice, once from either cell. For 10, 20, 30, 40, P is
            // 10 * 40 + 40 * 10 = 800 and Q is 20 * 30 + 30 * 20 = 1200.
            o.P += t.x(i, j) * a;
            o.Q += t.x(i, j) * d;
        }
    }
    const double P = o.P, Q = o.Q, N = t.N, wr = s.w_r, wc = s.w_c, w = std::sqrt(wr * wc);
    const double m = t.m();
    const double tb = (P - Q) / w;
    double sg = 0, sb = 0, sc = 0, sd = 0;
    for (int32_t i = 1; i <= R; ++i) {
        for (int32_t j = 1; j <= C; ++j) {
            const double x = t.x(i, j);
            const double a = A[static_cast<std::size_t>((i - 1) * C + j - 1)];
            const double d = D[static_cast<std::size_t>((i - 1) * C + j - 1)];
            sg += x * std::pow(Q * a - P * d, 2);
            sb += x * std::pow(2 * w * (a - d) + tb * (t.r(i) * wc + t.c(j) * wr), 2);
            sc += x * std::pow(a - d, 2);
            sd += x * std::pow(wr * (a - d) - (P - Q) * (N - t.r(i)), 2);
        }
    }
    o.gamma = Estimate{(P - Q) / (P + Q), 4 * std::sqrt(sg) / std::pow(P + Q, 2)};
    // The difference under the root is a variance and cannot be negative in exact arithmetic, but
    // rounding can take it just below 0, where the root would be NaN.
    o.tau_b =
        Estimate{tb, std::sqrt(std::max(0.0, sb - N * N * N * tb * tb * std::pow(wr + wc, 2))) / (w * w)};
    // For 10, 20, 30, 40 with m = 2, sc is 50000 and (P - Q)^2 / N is 1600. The root of 48400 is
    // 220, and the error is 2 * 2 * 220 / 10000 = 0.088.
    o.tau_c = Estimate{(P - Q) / (N * N * (m - 1) / m),
                       2 * m * std::sqrt(std::max(0.0, sc - (P - Q) * (P - Q) / N)) / ((m - 1) * N * N)};
    o.somers_d = Estimate{(P - Q) / wr, 2 * std::sqrt(sd) / (wr * wr)};
    return o;
}

TEST(Concordance, CumulativeSumsMatchTheDefinitionOnRandomTables) {
    std::mt19937 rng(20261231);
    for (int trial = 0; trial < 40; ++trial) {
        const int32_t R = 2 + static_cast<int32_t>(rng() % 7);
        const int32_t C = 2 + static_cast<int32_t>(rng() % 7);
        std::vector<double> cells(static_cast<std::size_t>(R * C));
        for (double& x : cells) {
            // Integer counts with zeros, and quarter weights in every other trial.
            const auto k = static_cast<double>(rng() % 12);
            x = trial % 2 == 0 ? k : k * 0.25 + (rng() % 3 == 0 ? 0.0 : 0.5);
        }
        const HeldTable h(R, C, cells);
        const MarginSummary s = SummariseMargins(h.view);
        // With all cases in one row or one column the product is 0, and the definition would
        // divide by it in tau-b. Such a random table is passed over.
        if (!(s.w_r * s.w_c > 0)) {
            continue;
        }
        std::vector<double> work(cells.size());
        const OrdinalResult fast = OrdinalMeasures(h.view, s, work);
        const OrdinalResult slow = Quadratic(h.view, s);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << R << " x " << C);
        const double tol = 1e-10;
        EXPECT_TRUE(Near(fast.P, slow.P, tol));
        EXPECT_TRUE(Near(fast.Q, slow.Q, tol));
        // The loop below dereferences all four estimates of the fast result; the slow one sets
        // them unconditionally.
        ASSERT_TRUE(fast.gamma && fast.tau_b && fast.tau_c && fast.somers_d);
        for (const auto& [f, q] :
             {std::pair{*fast.gamma, *slow.gamma}, std::pair{*fast.tau_b, *slow.tau_b},
              std::pair{*fast.tau_c, *slow.tau_c}, std::pair{*fast.somers_d, *slow.somers_d}}) {
            EXPECT_TRUE(Near(f.value, q.value, tol)) << f.value << " vs " << q.value;
            EXPECT_TRUE(Near(f.ase, q.ase, tol)) << f.ase << " vs " << q.ase;
        }
    }
}

TEST(Ordinal, WorkedTwoByTwo) {
    const HeldTable h(2, 2, {10, 20, 30, 40});
    std::vector<double> work(4);
    // The same work vector goes to OrdinalMeasures further down, so k is read before that call.
    const Concordance k(h.view, work);
    EXPECT_EQ(k.A(1, 1), 40);
    EXPECT_EQ(k.A(1, 2), 0);
    EXPECT_EQ(k.D(1, 2), 30);
    EXPECT_EQ(k.D(2, 1), 20);
    const OrdinalResult o = OrdinalMeasures(h.view, SummariseMargins(h.view), work);
    EXPECT_EQ(o.P, 800);
    EXPECT_EQ(o.Q, 1200);
    // The number under the root is w_r * w_c: (100^2 - 30^2 - 70^2) * (100^2 - 40^2 - 60^2) = 4200
    // * 4800.
    EXPECT_DOUBLE_EQ(o.tau_b->value, -400 / std::sqrt(20160000.0));
    EXPECT_DOUBLE_EQ(o.tau_c->value, -0.08);
    EXPECT_DOUBLE_EQ(o.somers_d->value, -400.0 / 4200.0);
    // The mid-ranks of the rows lie at -35 and 15 from the mean, those of the columns at -30 and
    // 20. The products sum to 10500 - 14000 - 13500 + 12000 = -5000; the squares sum to 52500 and
    // 60000.
    EXPECT_DOUBLE_EQ(Spearman(h.view)->value, -5000 / std::sqrt(52500.0 * 60000.0));
}

TEST(Ordinal, DiagonalTableIsPerfectlyConcordant) {
    const HeldTable h(3, 3, {4, 0, 0, 0, 6, 0, 0, 0, 3});
    std::vector<double> work(9);
    const OrdinalResult o = OrdinalMeasures(h.view, SummariseMargins(h.view), work);
    EXPECT_EQ(o.Q, 0);
    ASSERT_TRUE(o.gamma);
    EXPECT_EQ(o.gamma->value, 1.0);
    // Exactly 0 can be expected: Q is 0, and d is 0 in every occupied cell, so each term Q * a - P
    // * d vanishes without rounding.
    EXPECT_EQ(o.gamma->ase, 0.0);
}

TEST(Ordinal, SingleRankedVariableHasNoRho) {
    // Every case in one column: the column rank sum of squares is 0.
    const HeldTable h(3, 2, {4, 0, 6, 0, 3, 0});
    EXPECT_FALSE(Spearman(h.view));
}

} // namespace
} // namespace korva::stats
