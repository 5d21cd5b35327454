// Nominal measures: the worked 2 x 2 values, Yule's zero cell, kappa's perfect agreement, lambda's tie
// rule and its variance term.
#include "korva/stats/nominal.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

TEST(PhiFamily, TwoByTwoIsSignedAndVIsNot) {
    const HeldTable t(2, 2, {10, 20, 30, 40});
    const double x2 = 0.79365079365079361; // R 4.2.2 chisq.test(correct = FALSE)
    const PhiFamily p = PhiMeasures(t.view, x2);
    EXPECT_DOUBLE_EQ(p.phi, -200.0 / std::sqrt(5040000.0));
    EXPECT_NEAR(p.cramers_v, 200.0 / std::sqrt(5040000.0), 1e-12);
    EXPECT_NEAR(p.contingency, std::sqrt(p.phi * p.phi / (p.phi * p.phi + 1)), 1e-15);
}

TEST(Yule, WorkedValuesAndZeroCell) {
    const YuleResult y = Yule({10, 20, 30, 40});
    ASSERT_TRUE(y.q && y.y);
    EXPECT_DOUBLE_EQ(y.q->value, -0.2);
    EXPECT_NEAR(y.y->value, (20 - std::sqrt(600.0)) / (20 + std::sqrt(600.0)), 1e-15);
    EXPECT_NEAR(y.y->value, -0.1010, 5e-5);
    const double s1 = std::sqrt(0.1 + 0.05 + 1.0 / 30 + 0.025);
    EXPECT_DOUBLE_EQ(y.q->ase, (1 - 0.04) * s1 / 2);

    const YuleResult zero = Yule({0, 20, 30, 40});
    ASSERT_TRUE(zero.q);
    EXPECT_EQ(zero.q->value, -1.0);
    EXPECT_EQ(zero.q->ase, 0.0);
    EXPECT_FALSE(Yule({0, 20, 0, 40}).q);
}

TEST(Kappa, PerfectAgreement) {
    const HeldTable t(3, 3, {5, 0, 0, 0, 7, 0, 0, 0, 9});
    const auto k = Kappa(t.view);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(k->value, 1.0);
}

TEST(Lambda, TieRuleFallsBackToTheModalColumn) {
    // Row 1 ties between columns 1 and 2, and neither is the largest count of its column from row 1 down;
    // column 2 is modal (12), so row 1 counts towards SPRIME: VL = 15 x (18 + 12 - 2 x 5) / 21^3.
    const HeldTable t(3, 3, {5, 5, 2, 6, 6, 1, 0, 1, 7});
    std::vector<double> work(9);
    const auto l = Lambda(t.view, SummariseMargins(t.view), work);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->value, 6.0 / 21.0);
    EXPECT_DOUBLE_EQ(l->ase, std::sqrt(15.0 * 20.0 / 9261.0));
}

TEST(Lambda, ZeroVarianceTermLeavesOnlyLambdaOut) {
    // Both row maxima lie in the modal column: lambda 0 with VL 0. The uncertainty coefficient stands
    // (hand-written R 4.2.2 over the entropies: 0.028140209906946573, ASE 0.033979688128203678).
    const HeldTable t(2, 2, {30, 10, 20, 15});
    std::vector<double> work(4);
    EXPECT_FALSE(Lambda(t.view, SummariseMargins(t.view), work));
    const auto u = Uncertainty(t.view);
    ASSERT_TRUE(u);
    EXPECT_NEAR(u->value, 0.028140209906946573, 1e-12);
    EXPECT_NEAR(u->ase, 0.033979688128203678, 1e-12);
}

} // namespace
} // namespace korva::stats
