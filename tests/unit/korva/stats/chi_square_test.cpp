// The chi-square family: worked values, the one-way rule, Yates' floor, Cochran's trend and the odds
// ratio's undefined cases.
#include "korva/stats/chi_square.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace korva::stats {
namespace {

using testing::HeldTable;

TEST(ChiSquare, OneWayTablesExpectEqualCells) {
    // 10, 20, 30: every cell expects 20, X2 = (100 + 0 + 100) / 20.
    const HeldTable even(1, 3, {10, 20, 30});
    EXPECT_DOUBLE_EQ(ChiSquare(even.view).pearson, 10.0);
    EXPECT_EQ(ChiSquare(even.view).low_expected, 0);
    // An empty level still expects N / C (R 4.2.2 chisq.test(c(0, 5, 95)) gives 171.50).
    const HeldTable empty_level(1, 3, {0, 5, 95});
    EXPECT_NEAR(ChiSquare(empty_level.view).pearson, 171.5, 1e-9);
    // ... and counts among the low expected cells: all three expect 1.
    const HeldTable small(1, 3, {0, 1, 2});
    EXPECT_EQ(ChiSquare(small.view).low_expected, 3);
}

TEST(ChiSquare, SymmetricSquareTableHasNoAsymmetry) {
    const HeldTable t(3, 3, {4, 7, 2, 7, 9, 5, 2, 5, 1});
    EXPECT_EQ(ChiSquare(t.view).symmetry, 0.0);
}

TEST(ChiSquare, LowExpectedCellsAreCounted) {
    // Expected counts (2 x 3): 2.5 3 4.5 / 2.5 3 4.5 -> all six below 5.
    const HeldTable t(2, 3, {2, 3, 5, 3, 3, 4});
    EXPECT_EQ(ChiSquare(t.view).low_expected, 6);
}

TEST(Yates, WorkedValueAndFloor) {
    // R 4.2.2 chisq.test(matrix(c(10, 20, 30, 40), 2, byrow = TRUE), correct = TRUE).
    EXPECT_NEAR(YatesChiSquare({10, 20, 30, 40}, 100), 0.44642857142857145, 1e-12);
    // |ad - bc| = 5 <= N / 2 = 10.5.
    EXPECT_EQ(YatesChiSquare({5, 5, 5, 6}, 21), 0.0);
}

TEST(CochranTrend, AgreesWithR) {
    // R 4.2.2 prop.trend.test(x[1, ], colSums(x)).
    const HeldTable a(2, 4, {5, 10, 15, 20, 20, 15, 10, 5});
    const HeldTable b(2, 4, {12, 8, 6, 9, 3, 7, 11, 14});
    ASSERT_TRUE(CochranTrend(a.view));
    EXPECT_NEAR(*CochranTrend(a.view), 20.0, 20.0 * 1e-12);
    EXPECT_NEAR(*CochranTrend(b.view), 6.3237139272271072, 6.32 * 1e-12);
    // A column without cases leaves the statistic undefined.
    const HeldTable gap(2, 3, {4, 0, 6, 5, 0, 2});
    EXPECT_FALSE(CochranTrend(gap.view));
}

TEST(OddsRatio, UndefinedParts) {
    const OddsRatioResult full = OddsRatio({10, 20, 30, 40});
    EXPECT_DOUBLE_EQ(*full.ratio, 400.0 / 600.0);
    EXPECT_DOUBLE_EQ(*full.log_ratio, std::log(400.0 / 600.0));
    EXPECT_DOUBLE_EQ(*full.log_se, std::sqrt(0.1 + 0.05 + 1.0 / 30 + 0.025));

    const OddsRatioResult b_zero = OddsRatio({10, 0, 30, 40});
    EXPECT_FALSE(b_zero.ratio || b_zero.log_ratio || b_zero.log_se);

    const OddsRatioResult a_zero = OddsRatio({0, 20, 30, 40});
    ASSERT_TRUE(a_zero.ratio);
    EXPECT_EQ(*a_zero.ratio, 0.0);
    EXPECT_FALSE(a_zero.log_ratio || a_zero.log_se);
}

} // namespace
} // namespace korva::stats
