// Design-based variances on tables whose answer is known in closed form: with every weight 1 and no
// design, the generalised design effects are all n / (n - 1), so the Rao-Scott chi-square is Pearson's
// X^2 times (n - 1) / n and F's degrees of freedom are (R - 1)(C - 1) and that times n - 1; a row
// proportion's variance is n / (n - 1) p (1 - p) / m for a row of m cases. The rest against R's survey
// package: tests/unit/host/scale/survey_design_test.cpp.
#include "korva/stats/design_variance.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace korva::stats {
namespace {

//! Cells of one case each: W = Q = the counts.
struct UnitTable {
    std::vector<double> w;
    std::vector<double> s;
    double n = 0.0;

    explicit UnitTable(std::vector<double> counts) : w(std::move(counts)), s(w.size() * w.size()) {
        for (const double c : w) {
            n += c;
        }
        EXPECT_TRUE(WeightsOnlyCovariance(w, w, n, s));
    }
};

TEST(DesignVariance, UnitWeightsGiveTheDesignEffectOfWithReplacementSampling) {
    const UnitTable t({12, 5, 3, 4, 15, 6}); // 2 x 3
    const std::optional<RaoScottResult> rs = RaoScott(t.w, 2, 3, t.s, t.n);
    ASSERT_TRUE(rs.has_value());
    // Pearson's X^2 of the table itself (its total is its cases).
    double x2 = 0.0;
    const double rows[] = {20, 25};
    const double cols[] = {16, 20, 9};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double e = rows[i] * cols[j] / t.n;
            x2 += (t.w[static_cast<std::size_t>(i * 3 + j)] - e) *
                  (t.w[static_cast<std::size_t>(i * 3 + j)] - e) / e;
        }
    }
    EXPECT_NEAR(rs->pearson, x2, 1e-12 * x2);
    EXPECT_EQ(rs->df, 2);
    EXPECT_NEAR(rs->trace, 2.0 * t.n / (t.n - 1.0), 1e-12);
    EXPECT_NEAR(rs->FDegrees(), 2.0, 1e-12);

    const std::optional<ProportionEstimate> p = CellProportion(t.w, 2, 3, t.s, 2, 2, true);
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->p, 15.0 / 25.0);
    EXPECT_NEAR(p->se, std::sqrt(t.n / (t.n - 1.0) * 0.6 * 0.4 / 25.0), 1e-14);
}

TEST(DesignVariance, EmptyMarginsAndTooFewCases) {
    const UnitTable one_row({0, 0, 7, 9}); // 2 x 2, the first row empty
    EXPECT_FALSE(RaoScott(one_row.w, 2, 2, one_row.s, one_row.n).has_value());
    EXPECT_FALSE(CellProportion(one_row.w, 2, 2, one_row.s, 1, 1, true).has_value());
    // The column proportion of a cell in the empty row is 0, with no variance.
    const std::optional<ProportionEstimate> zero = CellProportion(one_row.w, 2, 2, one_row.s, 1, 1, false);
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->p, 0.0);
    EXPECT_EQ(zero->se, 0.0);
    std::vector<double> s(4);
    const std::vector<double> single = {1.0, 0.0};
    EXPECT_FALSE(WeightsOnlyCovariance(single, single, 1.0, s));
}

} // namespace
} // namespace korva::stats
