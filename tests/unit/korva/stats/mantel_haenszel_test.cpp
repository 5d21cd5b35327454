// Mantel-Haenszel test against R 4.2.2 mantelhaen.test(correct = TRUE) and the worked cases.
#include "korva/stats/mantel_haenszel.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace korva::stats {
namespace {

struct MhCase {
    const char* name;
    std::vector<double> strata; // (1,1), (1,2), (2,1), (2,2) per stratum
    double chi_square;
    std::optional<double> odds_ratio;
};

class MantelHaenszelValues : public ::testing::TestWithParam<MhCase> {};

TEST_P(MantelHaenszelValues, AgreeWithR) {
    const MhCase& c = GetParam();
    const auto r = MantelHaenszel(c.strata, static_cast<int32_t>(c.strata.size() / 4));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->chi_square, c.chi_square, 1e-9 * (c.chi_square > 1 ? c.chi_square : 1));
    ASSERT_EQ(r->odds_ratio.has_value(), c.odds_ratio.has_value());
    if (c.odds_ratio) {
        EXPECT_NEAR(*r->odds_ratio, *c.odds_ratio, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strata, MantelHaenszelValues,
    ::testing::Values(
        // SAD = 8, SBC = 12, V = 112/11: X = 3.5^2 / V.
        MhCase{"two_equal_strata", {10, 20, 30, 40, 10, 20, 30, 40}, 1.203125, 2.0 / 3.0},
        // SAD = SBC: the correction stops at 0 (R: 0).
        MhCase{"no_difference", {10, 10, 10, 10, 10, 10, 10, 10}, 0.0, 1.0},
        MhCase{
            "three_strata", {5, 2, 3, 8, 12, 6, 4, 9, 3, 5, 7, 2}, 1.37740860232223383, 1.91357038220801723},
        // SBC = 0: the common odds ratio is undefined (R: Inf), the chi-square is not.
        MhCase{"zero_bc", {5, 0, 3, 8, 4, 0, 2, 6}, 9.732718894009215305, std::nullopt}),
    [](const ::testing::TestParamInfo<MhCase>& p) { return p.param.name; });

TEST(MantelHaenszel, CancelledTests) {
    // A stratum with a single case.
    EXPECT_FALSE(MantelHaenszel(std::vector<double>{10, 20, 30, 40, 1, 0, 0, 0}, 2));
    // A zero variance sum: every stratum has an empty row.
    EXPECT_FALSE(MantelHaenszel(std::vector<double>{5, 5, 0, 0, 3, 4, 0, 0}, 2));
}

} // namespace
} // namespace korva::stats
