// CDF_EX, DLGAM_EX, GAUINV_EX against independent values: chi-square values from published tables and
// closed forms (erf for 1 df, finite sums for even df), quantiles from R's qnorm, to the digits given.
#include "host/output/fixture.hpp"
#include "missing.hpp"

#include <cmath>
#include <limits>

namespace {

double ChiSquareCdf(double x, double df) {
    const double df2 = 0;
    const int32_t code = 5;
    return CDF_EX(&x, &df, &df2, &code);
}

TEST(Numerics, ChiSquareDistributionFunction) {
    struct Case {
        double x, df, p;
    };
    for (const Case& c : {Case{3.841459, 1, 0.95}, Case{5.991465, 2, 0.95}, Case{6.634897, 1, 0.99},
                          Case{1.203125, 1, 0.7273020}, Case{10.0, 10, 0.5595067}, Case{0.5, 3, 0.0811085}}) {
        EXPECT_NEAR(ChiSquareCdf(c.x, c.df), c.p, 1e-6) << c.x << " " << c.df;
    }
    EXPECT_EQ(ChiSquareCdf(0, 1), 0.0);
    EXPECT_EQ(ChiSquareCdf(-3, 1), 0.0);
}

TEST(Numerics, InvalidArgumentsGiveTheMissingValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(hostk::IsMissing(ChiSquareCdf(hostk::kMissing, 1)));
    EXPECT_TRUE(hostk::IsMissing(ChiSquareCdf(2, 0)));
    EXPECT_TRUE(hostk::IsMissing(ChiSquareCdf(2, -1)));
    EXPECT_TRUE(hostk::IsMissing(ChiSquareCdf(nan, 1)));
    const double x = 2;
    const double df = 1;
    const int32_t other = 4;
    EXPECT_TRUE(hostk::IsMissing(CDF_EX(&x, &df, &df, &other)));
    for (double q : {0.0, 1.0, -0.5, 2.0, nan}) {
        EXPECT_TRUE(hostk::IsMissing(GAUINV_EX(&q))) << q;
    }
    const double pole = -2.0;
    EXPECT_TRUE(hostk::IsMissing(DLGAM_EX(&pole)));
    const int32_t one = 1;
    EXPECT_EQ(MISD_EX(&hostk::kMissing), 1);
    EXPECT_EQ(MISD_EX(&x), 0);
    EXPECT_EQ(static_cast<double>(RMIS_EX(&one)), DMIS_EX(&one)); // exact in single precision
}

TEST(Numerics, NormalQuantileAndLogGamma) {
    struct Case {
        double q, z;
    };
    for (const Case& c :
         {Case{0.975, 1.959964}, Case{0.5, 0.0}, Case{0.05, -1.644854}, Case{1e-10, -6.361341}}) {
        EXPECT_NEAR(GAUINV_EX(&c.q), c.z, 1e-6) << c.q;
    }
    const double five = 5.0;
    const double half = 0.5;
    EXPECT_NEAR(DLGAM_EX(&five), std::log(24.0), 1e-12);
    EXPECT_NEAR(DLGAM_EX(&half), 0.5723649429247001, 1e-12); // log(sqrt(pi))
}

// Code 6, the upper tail, keeps its digits where 1 - F has none; code 7 is the noncentral distribution
// (values from R's pchisq, lower.tail = FALSE and ncp).
TEST(Numerics, UpperTailAndNoncentralChiSquare) {
    const auto cdf = [](double x, double df, double ncp, int32_t code) {
        return CDF_EX(&x, &df, &ncp, &code);
    };
    EXPECT_NEAR(cdf(40, 1, 0, 6), 2.5396285894708649e-10, 1e-22);
    EXPECT_NEAR(cdf(3.841459, 1, 0, 6), 0.05, 1e-6);
    EXPECT_EQ(cdf(0, 1, 0, 6), 1.0);
    EXPECT_NEAR(cdf(5, 3, 2, 7), 5.9340518008315557e-01, 1e-12);
    EXPECT_NEAR(cdf(1, 4, 10, 7), 1.2668675242175169e-03, 1e-14);
    EXPECT_EQ(cdf(5, 3, 0, 7), cdf(5, 3, 0, 5));
    EXPECT_TRUE(hostk::IsMissing(cdf(5, 3, -1, 7)));
    EXPECT_TRUE(hostk::IsMissing(cdf(5, 3, hostk::kMissing, 7)));
}

} // namespace
