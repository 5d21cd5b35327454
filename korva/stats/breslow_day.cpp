// The expected cell of a stratum under a given odds ratio (see breslow_day.hpp): with margins r_1 = a + b,
// c_1 = a + c and total n, the count A of cell (1,1) with A (n - r_1 - c_1 + A) = psi (r_1 - A)(c_1 - A)
// solves a quadratic; its root within max(0, r_1 + c_1 - n) <= A <= min(r_1, c_1) is taken. The variance
// is 1 / (1/A + 1/B + 1/C + 1/D) over the four fitted cells.
#include "korva/stats/breslow_day.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats::detail {

std::optional<ExpectedCell> ExpectedUnderOdds(const Stratum& s, double psi) {
    const double n = s.a + s.b + s.c + s.d;
    const double r1 = s.a + s.b;
    const double c1 = s.a + s.c;
    const double low = std::max(0.0, r1 + c1 - n);
    const double high = std::min(r1, c1);
    // (1 - psi) A^2 + (n - r1 - c1 + psi (r1 + c1)) A - psi r1 c1 = 0
    const double qa = 1.0 - psi;
    const double qb = n - r1 - c1 + psi * (r1 + c1);
    const double qc = -psi * r1 * c1;
    double A = 0.0;
    if (std::fabs(qa) < 1e-15) {
        A = -qc / qb;
    } else {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc < 0.0) {
            return std::nullopt;
        }
        // The root of the two that is not lost to cancellation, and its partner from the product.
        const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
        const double r_one = q / qa;
        const double r_two = qc / q;
        const double tol = 1e-9 * (1.0 + n);
        A = (r_one >= low - tol && r_one <= high + tol) ? r_one : r_two;
    }
    if (!(A >= low - 1e-9 * (1.0 + n) && A <= high + 1e-9 * (1.0 + n))) {
        return std::nullopt;
    }
    const double B = r1 - A;
    const double C = c1 - A;
    const double D = n - r1 - c1 + A;
    if (!(A > 0.0 && B > 0.0 && C > 0.0 && D > 0.0)) {
        return std::nullopt;
    }
    return ExpectedCell{A, 1.0 / (1.0 / A + 1.0 / B + 1.0 / C + 1.0 / D)};
}

} // namespace korva::stats::detail
