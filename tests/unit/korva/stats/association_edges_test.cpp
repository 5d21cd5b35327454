// Edge cases of the association extensions that the reference tables do not reach.
#include "korva/stats/adjusted_residuals.hpp"
#include "korva/stats/breslow_day.hpp"
#include "korva/stats/column_proportions.hpp"
#include "korva/stats/design_variance.hpp"
#include "korva/stats/risks.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

TEST(AssociationEdges, NoAdjustedResidualInAnEmptyRowOrAFullColumn) {
    const HeldTable h(3, 2, {4, 6, 0, 0, 5, 5});
    EXPECT_FALSE(AdjustedResidual(h.view, 2, 1));
    EXPECT_TRUE(AdjustedResidual(h.view, 1, 1));
    const HeldTable one_column(2, 2, {4, 0, 6, 0});
    EXPECT_FALSE(AdjustedResidual(one_column.view, 1, 1)); // column 1 holds the whole table
}

TEST(AssociationEdges, HolmGivesTiesTheValueOfTheFirstAndSkipsUntested) {
    std::vector<double> p{0.01, -1.0, 0.04, 0.01, 0.03};
    std::vector<double> sorted(p.size());
    std::vector<double> stepped(p.size());
    AdjustProbabilities(p, Adjustment::Holm, sorted, stepped);
    // m = 4: 0.01 x 4 = 0.04 for both ties (the second would be 0.03, the running maximum keeps 0.04),
    // 0.03 x 2 = 0.06, 0.04 x 1 stays below the maximum 0.06.
    EXPECT_DOUBLE_EQ(p[0], 0.04);
    EXPECT_DOUBLE_EQ(p[3], 0.04);
    EXPECT_EQ(p[1], -1.0);
    EXPECT_DOUBLE_EQ(p[4], 0.06);
    EXPECT_DOUBLE_EQ(p[2], 0.06);
    std::vector<double> b{0.3, 0.2};
    AdjustProbabilities(b, Adjustment::Bonferroni, sorted, stepped);
    EXPECT_DOUBLE_EQ(b[0], 0.6);
    EXPECT_DOUBLE_EQ(b[1], 0.4);
}

TEST(AssociationEdges, RisksNeedBothRowsAndAnOutcome) {
    EXPECT_FALSE(RelativeRiskOf({0, 0, 3, 4}, 1, 1.96));
    EXPECT_FALSE(RiskDifferenceOf({0, 0, 3, 4}, 1.96));
    EXPECT_FALSE(RelativeRiskOf({0, 5, 0, 4}, 1, 1.96)); // column 1 empty in both rows
    EXPECT_TRUE(RelativeRiskOf({0, 5, 0, 4}, 2, 1.96));
}

TEST(AssociationEdges, BreslowDayNeedsTwoInformativeStrata) {
    const std::vector<Stratum> one{{10, 5, 3, 12}, {0, 0, 0, 0}, {4, 0, 6, 0}};
    const auto at = [&one](int32_t k) { return one[static_cast<std::size_t>(k)]; };
    EXPECT_FALSE(BreslowDay(at, 3));
    EXPECT_TRUE(CommonOddsRatioInterval(at, 3, 1.96));
}

// Under a weights-only design the two columns' shares are uncorrelated, so the design-based variance of
// their difference is the sum of the squared standard errors that CellProportion gives each (the
// survey statistics' function, checked against R's survey package there).
TEST(AssociationEdges, DesignBasedDifferenceAgreesWithTheSharesStandardErrors) {
    const HeldTable h(2, 3, {12.5, 3.25, 7.0, 4.75, 9.5, 2.0});
    const std::vector<double> squares{40.0, 6.5, 21.0, 9.0, 30.0, 2.5};
    std::vector<double> s(36);
    ASSERT_TRUE(WeightsOnlyCovariance(h.cells, squares, 25.0, s));
    std::vector<double> l(6);
    for (const auto& [j, k] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) {
        const std::optional<double> z = DesignProportionZ(h.view, s, 1, j, k, l);
        const std::optional<ProportionEstimate> pj = CellProportion(h.cells, 2, 3, s, 1, j, false);
        const std::optional<ProportionEstimate> pk = CellProportion(h.cells, 2, 3, s, 1, k, false);
        ASSERT_TRUE(z && pj && pk);
        const double expected = (pj->p - pk->p) / std::sqrt(pj->se * pj->se + pk->se * pk->se);
        EXPECT_NEAR(*z, expected, 1e-12 * std::fabs(expected)) << j << " " << k;
    }
}

} // namespace
} // namespace korva::stats
