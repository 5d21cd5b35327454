// Risks of a 2 x 2 table (see risks.hpp). Newcombe's hybrid score interval (his method 10) combines the
// Wilson intervals (l_1, u_1) and (l_2, u_2) of the two risks: d - sqrt((p_1 - l_1)^2 + (u_2 - p_2)^2)
// and d + sqrt((u_1 - p_1)^2 + (p_2 - l_2)^2). It needs no correction for a zero cell.
#include "korva/stats/risks.hpp"

#include <cmath>

namespace korva::stats {

std::optional<RelativeRisk> RelativeRiskOf(const TwoByTwo& t, int32_t j, double z) {
    double x1 = j == 1 ? t.a : t.b;
    double x2 = j == 1 ? t.c : t.d;
    double r1 = t.a + t.b;
    double r2 = t.c + t.d;
    if (r1 <= 0.0 || r2 <= 0.0 || (x1 <= 0.0 && x2 <= 0.0)) {
        return std::nullopt;
    }
    RelativeRisk out;
    if (t.a == 0.0 || t.b == 0.0 || t.c == 0.0 || t.d == 0.0) {
        out.half_added = true;
        x1 += 0.5;
        x2 += 0.5;
        r1 += 1.0;
        r2 += 1.0;
    }
    out.ratio = (x1 / r1) / (x2 / r2);
    const double se = std::sqrt(1.0 / x1 - 1.0 / r1 + 1.0 / x2 - 1.0 / r2);
    const double log_ratio = std::log(out.ratio);
    out.interval = {std::exp(log_ratio - z * se), std::exp(log_ratio + z * se)};
    return out;
}

std::optional<RiskDifference> RiskDifferenceOf(const TwoByTwo& t, double z) {
    const double r1 = t.a + t.b;
    const double r2 = t.c + t.d;
    if (r1 <= 0.0 || r2 <= 0.0) {
        return std::nullopt;
    }
    const double p1 = t.a / r1;
    const double p2 = t.c / r2;
    const Interval w1 = WilsonInterval(t.a, r1, z);
    const Interval w2 = WilsonInterval(t.c, r2, z);
    const double d = p1 - p2;
    const double below = std::sqrt((p1 - w1.lower) * (p1 - w1.lower) + (w2.upper - p2) * (w2.upper - p2));
    const double above = std::sqrt((w1.upper - p1) * (w1.upper - p1) + (p2 - w2.lower) * (p2 - w2.lower));
    return RiskDifference{d, {d - below, d + above}};
}

} // namespace korva::stats
