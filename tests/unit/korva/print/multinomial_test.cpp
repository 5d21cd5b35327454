// Multinomial confidence limits against values worked independently (R, double precision, from the
// same formulas: qnorm for the quantile).
#include "korva/print/multinomial.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace korva {
namespace {

struct IntervalCase {
    const char* name;
    std::vector<double> counts;
    float level;
    std::vector<double> lower;
    std::vector<double> upper;
};

class MultinomialIntervalsTest : public testing::TestWithParam<IntervalCase> {};

TEST_P(MultinomialIntervalsTest, MatchesWorkedValues) {
    const IntervalCase& c = GetParam();
    const auto k = static_cast<int32_t>(c.counts.size());
    std::vector<double> lower(c.counts.size(), -1.0);
    std::vector<double> upper(c.counts.size(), -1.0);
    MultinomialIntervals(c.counts.data(), c.level, k, lower.data(), upper.data());
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
        EXPECT_NEAR(lower[i], c.lower[i], 2e-3) << "cell " << i + 1;
        EXPECT_NEAR(upper[i], c.upper[i], 2e-3) << "cell " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Worked, MultinomialIntervalsTest,
    testing::Values(
        IntervalCase{"four_cells",
                     {10, 20, 30, 40},
                     0.95f,
                     {3.666241, 10.72819, 18.81051, 27.53772},
                     {19.502329, 31.36753, 42.27472, 52.55622}},
        // The empty cell's lower test fails: 0.
        IntervalCase{
            "empty_cell", {0, 5, 95}, 0.95f, {0, 1.031774, 86.33907}, {4.431026, 12.543834, 98.57359}},
        // One cell holding the total: the upper test fails, 100.
        IntervalCase{"single_cell", {100}, 0.95f, {95.76049}, {100}},
        // Both lower tests fail.
        IntervalCase{"two_ones", {1, 1}, 0.90f, {0, 0}, {99.31754, 99.31754}},
        // No cases at all: every interval is 0 to 100.
        IntervalCase{"no_cases", {0, 0}, 0.95f, {0, 0}, {100, 100}}),
    [](const testing::TestParamInfo<IntervalCase>& p) { return std::string(p.param.name); });

TEST(MultinomialIntervals, EmptyCellsWidenEveryInterval) {
    const double three[] = {10, 20, 30};
    const double four[] = {10, 20, 30, 0};
    double lower3[3], upper3[3], lower4[4], upper4[4];
    MultinomialIntervals(three, 0.95f, 3, lower3, upper3);
    MultinomialIntervals(four, 0.95f, 4, lower4, upper4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(lower4[i], lower3[i]);
        EXPECT_GT(upper4[i], upper3[i]);
    }
}

} // namespace
} // namespace korva
