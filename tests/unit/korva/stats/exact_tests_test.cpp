// The module's side of the exact tests through the real host kernel: a 2 x 2 table gets the p-value of
// the module's own Fisher test, weighted counts that are not whole are refused, and the options reach
// the host.
#include "korva/stats/exact_tests.hpp"
#include "korva/stats/fisher_exact.hpp"

#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

namespace korva::stats {
namespace {

// The count type of the module's tables.
using Count = std::remove_const_t<decltype(TwoWayTable::cells)::element_type>;

ExactTestsResult Ask(const std::vector<Count>& cells, int32_t R, int32_t C, ExactMethod method,
                     const ExactOptions& options = {}) {
    std::vector<double> row(static_cast<std::size_t>(R));
    std::vector<double> col(static_cast<std::size_t>(C));
    const double N = SumMargins(cells, R, C, row, col);
    const TwoWayTable t{cells, R, C, row, col, N};
    std::vector<double> work(cells.size());
    return ExactTests(t, method, options, work);
}

TEST(ExactTests, TwoByTwoTablesGetTheFisherTestsValue) {
    for (Count a = 0; a <= 12; a += 3) {
        for (Count b = 1; b <= 20; b += 4) {
            for (Count c = 0; c <= 9; c += 2) {
                for (Count d = 2; d <= 40; d += 9) {
                    const ExactTestsResult r = Ask({a, b, c, d}, 2, 2, ExactMethod::Exact);
                    ASSERT_EQ(r.status, ExactStatus::Answered);
                    EXPECT_EQ(r.record.outcome, 0);
                    const double fisher = FisherExact(a, b, c, d);
                    EXPECT_NEAR(r.record.p[0], fisher, 1e-12 * fisher)
                        << a << " " << b << " " << c << " " << d;
                }
            }
        }
    }
}

TEST(ExactTests, WeightedCountsMustBeWhole) {
    EXPECT_EQ(Ask({Count{2.5}, 1, 3, 4, 1, 2}, 2, 3, ExactMethod::Exact).status, ExactStatus::NotWhole);
    EXPECT_EQ(Ask({Count{2.5}, 1, 3, 4, 1, 2}, 2, 3, ExactMethod::MonteCarlo).status, ExactStatus::NotWhole);
    EXPECT_EQ(Ask({2, 1, 3, 4, 1, 2}, 2, 3, ExactMethod::Exact).status, ExactStatus::Answered);
}

TEST(ExactTests, MonteCarloOptionsReachTheHost) {
    ExactOptions o;
    o.Tables = 700;
    o.Seed = 9;
    const ExactTestsResult r = Ask({3, 1, 4, 1, 5, 9}, 2, 3, ExactMethod::MonteCarlo, o);
    ASSERT_EQ(r.status, ExactStatus::Answered);
    EXPECT_EQ(r.record.outcome, 1);
    EXPECT_EQ(r.record.drawn, 700);
    EXPECT_EQ(r.record.seed, 9U);
}

} // namespace
} // namespace korva::stats
