// The numeric routines of the host, through Boost.Math with policies that never throw.
#include "numerics/distributions.hpp"

#include "missing.hpp"

#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>

namespace hostk::out {

namespace {

namespace bp = boost::math::policies;
using Quiet = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
                         bp::overflow_error<bp::ignore_error>, bp::underflow_error<bp::ignore_error>,
                         bp::evaluation_error<bp::ignore_error>, bp::rounding_error<bp::ignore_error>,
                         bp::promote_double<false>>;

constexpr int32_t kChiSquare = 5;
constexpr int32_t kChiSquareUpper = 6;
constexpr int32_t kNoncentralChiSquare = 7;
constexpr int32_t kFUpper = 8;

// With the Quiet policy a Boost failure comes back as a NaN or an infinity instead of an
// exception, so this check is what turns it into kMissing.
double OrMissing(double v) {
    return std::isfinite(v) ? v : kMissing;
}

} // namespace

//! The upper tail of the F distribution on df1 and df2 degrees of freedom (both positive, finite).
double FUpperTail(double x, double df1, double df2) {
    // The negated comparisons also reject a NaN df1 or df2, which a plain df1 <= 0 would let
    // through.
    if (IsMissing(x) || std::isnan(x) || IsMissing(df1) || IsMissing(df2) || !(df1 > 0) || !(df2 > 0) ||
        !std::isfinite(df1) || !std::isfinite(df2)) {
        return kMissing;
    }
    if (x <= 0) {
        return 1.0;
    }
    if (std::isinf(x)) {
        return 0.0;
    }
    // P(F > x) = I_{df2 / (df2 + df1 x)}(df2 / 2, df1 / 2).
    return OrMissing(boost::math::ibeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * x), Quiet()));
}

double Cdf(double x, double df1, double df2, int32_t code) {
    if (code == kFUpper) {
        return FUpperTail(x, df1, df2);
    }
    // df2 is not looked at for codes 5 and 6, so a missing df2 does no harm there.
    if ((code != kChiSquare && code != kChiSquareUpper && code != kNoncentralChiSquare) || IsMissing(x) ||
        IsMissing(df1) || std::isnan(x) || !(df1 > 0) || !std::isfinite(df1)) {
        return kMissing;
    }
    if (code == kNoncentralChiSquare && (IsMissing(df2) || !(df2 >= 0) || !std::isfinite(df2))) {
        return kMissing;
    }
    const bool upper = code == kChiSquareUpper;
    if (x <= 0) {
        return upper ? 1.0 : 0.0;
    }
    if (std::isinf(x)) {
        return upper ? 0.0 : 1.0;
    }
    // The upper tail is computed directly because 1 - gamma_p would cancel: for df1 = 2 and x =
    // 100 it is exp(-50), about 1.9e-22, where the subtraction would give 0.
    if (upper) {
        return OrMissing(boost::math::gamma_q(df1 / 2, x / 2, Quiet()));
    }
    // Zero noncentrality is the central chi-square, so code 7 with df2 = 0 falls through to
    // gamma_p below.
    if (code == kNoncentralChiSquare && df2 > 0) {
        const boost::math::non_central_chi_squared_distribution<double, Quiet> d(df1, df2);
        return OrMissing(boost::math::cdf(d, x));
    }
    return OrMissing(boost::math::gamma_p(df1 / 2, x / 2, Quiet()));
}

double LogGamma(double x) {
    if (IsMissing(x) || !std::isfinite(x)) {
        return kMissing;
    }
    // Zero and the negative integers are poles of log-gamma; their non-finite result becomes
    // kMissing here.
    return OrMissing(boost::math::lgamma(x, Quiet()));
}

double NormalQuantile(double q) {
    if (IsMissing(q) || !(q > 0 && q < 1)) {
        return kMissing;
    }
    // The range check keeps 2q inside (0, 2), the domain of erfc_inv. For q = 0.025,
    // erfc_inv(0.05) is about 1.386, giving about -1.96.
    return OrMissing(-std::sqrt(2.0) * boost::math::erfc_inv(2 * q, Quiet()));
}

} // namespace hostk::out
