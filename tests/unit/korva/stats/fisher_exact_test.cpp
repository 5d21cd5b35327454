// Fisher's exact test: values of R 4.2.2 fisher.test (which also counts a table as tied within a
// relative 1e-7), the walk from the mode against the sweep over every table, and the large-total case.
#include "korva/stats/fisher_exact.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace korva::stats {
namespace {

// The sweep over every table with the observed margins, in double precision.
double Sweep(int64_t a, int64_t b, int64_t c, int64_t d) {
    const int64_t row1 = a + b, row2 = c + d, col1 = a + c, col2 = b + d;
    const double p0 = TableProbability(a, row1, row2, col1);
    double sum = 0;
    for (int64_t t = 0; t <= std::min(row1, col1); ++t) {
        if (row1 - t > col2) {
            continue;
        }
        const double p = TableProbability(t, row1, row2, col1);
        if (p <= p0 * (1 + kFisherTieTolerance)) {
            sum += p;
        }
    }
    return sum;
}

struct FisherCase {
    double a, b, c, d;
    double p; // R 4.2.2 fisher.test(matrix(c(a, b, c, d), 2, byrow = TRUE))$p.value
};

class FisherValues : public ::testing::TestWithParam<FisherCase> {};

TEST_P(FisherValues, AgreeWithR) {
    const FisherCase& f = GetParam();
    const double p = static_cast<double>(FisherExact(f.a, f.b, f.c, f.d));
    EXPECT_NEAR(p, f.p, 2e-7 * f.p) << f.a << " " << f.b << " " << f.c << " " << f.d;
}

INSTANTIATE_TEST_SUITE_P(
    RTables, FisherValues,
    ::testing::Values(FisherCase{3, 1, 1, 3, 34.0 / 70.0},              // 0.48571428571428582
                      FisherCase{5, 0, 0, 5, 2.0 / 252.0},              // 0.0079365079365079395
                      FisherCase{2, 2, 2, 2, 1.0},                      // the mode itself
                      FisherCase{30, 20, 20, 30, 0.071342403488210276}, // symmetric margins, total 100
                      FisherCase{15, 31, 2072, 2056, 0.025090234403083219},
                      FisherCase{7, 30, 1219, 1196, 0.00017167111627453384},
                      FisherCase{10, 14, 12, 13, 0.77613007192449901}, // total 49: products
                      FisherCase{10, 14, 12, 14, 0.78269692314804706}, // total 50: log-gamma
                      FisherCase{20, 5, 4, 21, 1.1549070549858547e-05},
                      FisherCase{1, 9, 11, 3, 0.0027594561852200836},
                      FisherCase{0, 5, 7, 3, 0.02564102564102563},
                      FisherCase{2503000, 2497000, 2497000, 2503000, 0.00014817925686019063},
                      FisherCase{1000, 4999000, 1500, 4998500, 1.3159337054913016e-23}));

TEST(FisherExact, WalkFromTheModeMatchesTheSweep) {
    // Every table of a few margins on both sides of a total of 50, observed cell anywhere in its range.
    for (const auto& [row1, row2, col1] : {std::tuple{4, 4, 4},
                                           {10, 15, 12},
                                           {24, 25, 22},
                                           {25, 25, 25},
                                           {3, 47, 20},
                                           {30, 70, 50},
                                           {200, 300, 260}}) {
        for (int64_t a = std::max(0, col1 - row2); a <= std::min(row1, col1); ++a) {
            const int64_t b = row1 - a, c = col1 - a, d = row2 - c;
            const double want = Sweep(a, b, c, d);
            const double got =
                static_cast<double>(FisherExact(static_cast<double>(a), static_cast<double>(b),
                                                static_cast<double>(c), static_cast<double>(d)));
            EXPECT_NEAR(got, want, 1e-6 * want + 1e-30) << a << " " << b << " " << c << " " << d;
        }
    }
}

TEST(FisherExact, FractionalCountsAreTruncated) {
    EXPECT_EQ(FisherExact(2.7, 1.2, 0.9, 3.5), FisherExact(2, 1, 0, 3));
}

// Its time is measured by the statistics benchmark (bench/stats_bench.cpp).
TEST(FisherExact, TotalOfTenMillion) {
    const double p = static_cast<double>(FisherExact(2501000, 2499000, 2499000, 2501000));
    EXPECT_NEAR(p, 0.20613004248088232, 2e-7); // R 4.2.2 fisher.test
}

} // namespace
} // namespace korva::stats
