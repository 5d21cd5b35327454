// The sweeps over the cells against each family's own function: the same bits for every statistic, on
// tables that reach each branch (zero cells, rows and columns; whole counts above the kept ones; weighted
// counts; ties for lambda; kappa, the uncertainty coefficient and rho without a value).
#include "korva/stats/cell_sweep.hpp"
#include "stats_fixture.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

void ExpectSame(double sweep, double family, const std::string& what) {
    EXPECT_EQ(std::bit_cast<uint64_t>(sweep), std::bit_cast<uint64_t>(family))
        << what << ": " << sweep << " against " << family;
}

void ExpectSame(const std::optional<Estimate>& sweep, const std::optional<Estimate>& family,
                const std::string& what) {
    ASSERT_EQ(sweep.has_value(), family.has_value()) << what;
    if (sweep) {
        ExpectSame(sweep->value, family->value, what);
        ExpectSame(sweep->ase, family->ase, what + " ase");
    }
}

void ExpectSweepAsFamilies(int32_t R, int32_t C, std::vector<double> counts, const std::string& name) {
    SCOPED_TRACE(name);
    const HeldTable h(R, C, std::move(counts));
    const TwoWayTable& t = h.view;
    // The margins as the cells add up one by one in table order.
    std::vector<double> row(static_cast<std::size_t>(R));
    std::vector<double> col(static_cast<std::size_t>(C));
    double N = 0.0;
    for (int32_t i = 1; i <= R; ++i) {
        for (int32_t j = 1; j <= C; ++j) {
            row[static_cast<std::size_t>(i - 1)] += t.x(i, j);
            col[static_cast<std::size_t>(j - 1)] += t.x(i, j);
            N += t.x(i, j);
        }
    }
    ExpectSame(t.N, N, "N");
    for (int32_t i = 1; i <= R; ++i) {
        ExpectSame(t.r(i), row[static_cast<std::size_t>(i - 1)], "row total");
    }
    for (int32_t j = 1; j <= C; ++j) {
        ExpectSame(t.c(j), col[static_cast<std::size_t>(j - 1)], "column total");
    }
    const MarginSummary s = SummariseMargins(t);
    std::vector<double> work(t.cells.size());
    std::vector<double> cum(t.cells.size());
    std::vector<double> scratch(SweepScratchSize(t), -1.0);
    const CellSweepResult sweep = SweepCells(t, s, cum, scratch);

    const ChiSquareResult chi = ChiSquare(t);
    ExpectSame(sweep.chi.pearson, chi.pearson, "pearson");
    ExpectSame(sweep.chi.likelihood, chi.likelihood, "likelihood");
    ExpectSame(sweep.chi.symmetry, chi.symmetry, "symmetry");
    EXPECT_EQ(sweep.chi.low_expected, chi.low_expected);
    ExpectSame(sweep.kappa, R == C ? Kappa(t) : std::nullopt, "kappa");
    ExpectSame(sweep.lambda, Lambda(t, s, std::span<double>(work)), "lambda");
    ExpectSame(sweep.uncertainty, Uncertainty(t), "uncertainty");
    ExpectSame(sweep.rho, Spearman(t), "rho");
    const OrdinalResult o = OrdinalMeasures(t, s, work);
    ExpectSame(sweep.ordinal.P, o.P, "P");
    ExpectSame(sweep.ordinal.Q, o.Q, "Q");
    ExpectSame(sweep.ordinal.gamma, o.gamma, "gamma");
    ExpectSame(sweep.ordinal.tau_b, o.tau_b, "tau-b");
    ExpectSame(sweep.ordinal.tau_c, o.tau_c, "tau-c");
    ExpectSame(sweep.ordinal.somers_d, o.somers_d, "somers");
    // The cumulative sums are left as Concordance builds them (the directional measures read them so).
    for (std::size_t k = 0; k < cum.size(); ++k) {
        ASSERT_EQ(std::bit_cast<uint64_t>(cum[k]), std::bit_cast<uint64_t>(work[k])) << "cum " << k;
    }
}

std::vector<double> Random(int32_t R, int32_t C, uint32_t seed, uint32_t range, double zero_share,
                           double scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> v(static_cast<std::size_t>(R) * static_cast<std::size_t>(C));
    for (double& x : v) {
        x = u(rng) < zero_share ? 0.0 : static_cast<double>(rng() % range) * scale;
    }
    return v;
}

TEST(CellSweep, SameBitsAsEachFamilyOnRandomTables) {
    struct Case {
        int32_t R, C;
        uint32_t range;
        double zero_share, scale;
    };
    const Case cases[] = {
        {2, 2, 50, 0.0, 1.0},    {2, 7, 20, 0.2, 1.0},      {5, 3, 9, 0.3, 1.0},     {9, 9, 30, 0.1, 1.0},
        {40, 40, 20, 0.05, 1.0}, {30, 70, 600, 0.2, 1.0},   {8, 8, 1000, 0.0, 0.37}, {6, 11, 4, 0.5, 1.0},
        {64, 64, 3, 0.6, 1.0},   {3, 200, 20000, 0.1, 1.0}, {12, 12, 40, 0.1, 0.5},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        ExpectSweepAsFamilies(c.R, c.C, Random(c.R, c.C, seed, c.range, c.zero_share, c.scale),
                              std::to_string(c.R) + " x " + std::to_string(c.C) + " seed " +
                                  std::to_string(seed));
        ++seed;
    }
}

TEST(CellSweep, SameBitsAtTheEdges) {
    // A zero row and a zero column; ties everywhere; one column holding every case (no uncertainty
    // coefficient, no rho); one cell holding every case of a square table (no kappa); the diagonal only;
    // counts just below and above the kept whole counts.
    ExpectSweepAsFamilies(3, 4, {1, 0, 2, 3, 0, 0, 0, 0, 4, 0, 5, 6}, "zero row and column");
    ExpectSweepAsFamilies(3, 3, {2, 2, 2, 2, 2, 2, 2, 2, 2}, "ties");
    ExpectSweepAsFamilies(3, 2, {0, 4, 0, 5, 0, 6}, "one column");
    ExpectSweepAsFamilies(2, 2, {9, 0, 0, 0}, "one cell");
    ExpectSweepAsFamilies(4, 4, {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 7, 0, 0, 0, 0, 1}, "diagonal");
    ExpectSweepAsFamilies(2, 3, {255, 256, 1e6, 0.5, 255, 3}, "kept counts' bound");
    ExpectSweepAsFamilies(3, 3, {5, 1, 5, 1, 5, 1, 5, 1, 5}, "lambda's modal column among ties");
}

} // namespace
} // namespace korva::stats
