// Ordinal measures of association (see ordinal.hpp).
#include "korva/stats/ordinal.hpp"

#include <cmath>

namespace korva::stats {

// Fills work with two-way running totals, so that F(i, j) is the count in rows 1..i and columns
// 1..j. Rows 1, 2 and 3, 4 become 1, 3 and 4, 10. The entry above is read back, so rows must be
// filled from the top, and work must stay untouched while the object is in use.
Concordance::Concordance(const TwoWayTable& t, std::span<double> work) : cum_(work), R_(t.R), C_(t.C) {
    const auto C = static_cast<std::size_t>(t.C);
    for (int32_t i = 1; i <= t.R; ++i) {
        double running = 0.0;
        for (int32_t j = 1; j <= t.C; ++j) {
            running += t.x(i, j);
            const std::size_t k = static_cast<std::size_t>(i - 1) * C + static_cast<std::size_t>(j - 1);
            work[k] = running + (i > 1 ? work[k - C] : 0.0);
        }
    }
}

double Concordance::F(int32_t i, int32_t j) const {
    // Row 0 and column 0 stand for an empty block, which lets A and D treat border cells without
    // special cases.
    if (i <= 0 || j <= 0) {
        return 0.0;
    }
    return cum_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(C_) +
                static_cast<std::size_t>(j - 1)];
}

// The count strictly above and left of the cell plus the count strictly below and right of it. For
// rows 1, 2 and 3, 4, A(1, 1) = 0 + (10 - 3 - 4 + 1) = 4.
double Concordance::A(int32_t i, int32_t j) const {
    const double upper_left = F(i - 1, j - 1);
    const double lower_right = F(R_, C_) - F(i, C_) - F(R_, j) + F(i, j);
    return upper_left + lower_right;
}

// The mirror of A: the count strictly above and right plus strictly below and left. In the same
// table D(1, 2) = 0 + (4 - 1) = 3.
double Concordance::D(int32_t i, int32_t j) const {
    const double upper_right = F(i - 1, C_) - F(i - 1, j);
    const double lower_left = F(R_, j - 1) - F(i, j - 1);
    return upper_right + lower_left;
}

// The first sweep forms P and Q, which the error terms of the second sweep need complete. Each
// pair is met from both of its cells, so P and Q are twice the pair counts: rows 1, 2 and 3, 4
// give P = 8 and Q = 12.
OrdinalResult OrdinalMeasures(const TwoWayTable& t, const MarginSummary& s, std::span<double> work) {
    const Concordance k(t, work);
    OrdinalResult out;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            out.P += t.x(i, j) * k.A(i, j);
            out.Q += t.x(i, j) * k.D(i, j);
        }
    }
    const double P = out.P;
    const double Q = out.Q;
    const double N = t.N;
    const auto [wr, wc, w, tau_b] = WeightsOf(out, s);
    double sg = 0.0;
    double sb = 0.0;
    double sc = 0.0;
    double sd = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            const double a = k.A(i, j);
            const double d = k.D(i, j);
            const double g = Q * a - P * d;
            sg += x * g * g;
            const double v = t.r(i) > 0.0 && t.c(j) > 0.0 ? t.r(i) * wc + t.c(j) * wr : 0.0;
            const double b = 2.0 * w * (a - d) + tau_b * v;
            sb += x * b * b;
            sc += x * (a - d) * (a - d);
            const double e = wr * (a - d) - (P - Q) * (N - t.r(i));
            sd += x * e * e;
        }
    }
    // The braces fill the sums by position, so their order must follow the fields of OrdinalSums.
    FinishOrdinal(t, s, {sg, sb, sc, sd}, out);
    return out;
}

// Both the error sums and FinishOrdinal take tau_b from here, so the two use the same value. It is
// set to 0 when either margin has a single occupied category, which avoids dividing by 0.
OrdinalWeights WeightsOf(const OrdinalResult& o, const MarginSummary& s) {
    OrdinalWeights out;
    out.wr = s.w_r;
    out.wc = s.w_c;
    out.w = std::sqrt(out.wr * out.wc);
    out.tau_b = out.w > 0.0 ? (o.P - o.Q) / out.w : 0.0;
    return out;
}

// Needs P and Q already in o, and sums built with the weights of the same s. With P = 8 and Q =
// 12, gamma is -4 / 20 = -0.2; a measure whose denominator would be 0 is left as it was.
void FinishOrdinal(const TwoWayTable& t, const MarginSummary& s, const OrdinalSums& v, OrdinalResult& o) {
    const double P = o.P;
    const double Q = o.Q;
    const double N = t.N;
    const auto [wr, wc, w, tau_b] = WeightsOf(o, s);
    if (P + Q > 0.0) {
        o.gamma = Estimate{(P - Q) / (P + Q), 4.0 * std::sqrt(v.g) / ((P + Q) * (P + Q))};
    }
    if (wr * wc > 0.0) {
        double vb = v.b - N * N * N * tau_b * tau_b * (wr + wc) * (wr + wc);
        // Subtracting the squared mean can leave a tiny negative remainder, which would turn the
        // square root into NaN.
        vb = vb < 0.0 ? 0.0 : vb;
        o.tau_b = Estimate{tau_b, std::sqrt(vb) / (w * w)};
        const double m = t.m();
        double vc = v.c - (P - Q) * (P - Q) / N;
        vc = vc < 0.0 ? 0.0 : vc;
        o.tau_c = Estimate{(P - Q) / (N * N * (m - 1.0) / m), 2.0 * m * std::sqrt(vc) / ((m - 1.0) * N * N)};
        o.somers_d = Estimate{(P - Q) / wr, 2.0 * std::sqrt(v.d) / (wr * wr)};
    }
}

std::optional<Estimate> Spearman(const TwoWayTable& t) {
    const double N = t.N;
    // Mid-ranks are formed while walking the table: s_i from the rows before i, t_j from the columns
    // before j.
    const auto walk = [&t](auto&& visit) {
        double rows_before = 0.0;
        for (int32_t i = 1; i <= t.R; ++i) {
            // A row of total r takes the mean of the ranks it covers: row totals 3 and 7 give (3 +
            // 1) / 2 = 2 and 3 + (7 + 1) / 2 = 7.
            const double si = rows_before + (t.r(i) + 1.0) / 2.0;
            double cols_before = 0.0;
            for (int32_t j = 1; j <= t.C; ++j) {
                const double tj = cols_before + (t.c(j) + 1.0) / 2.0;
                visit(t.x(i, j), si, tj);
                cols_before += t.c(j);
            }
            rows_before += t.r(i);
        }
    };
    double sbar = 0.0;
    double tbar = 0.0;
    walk([&](double x, double si, double tj) {
        sbar += x * si;
        tbar += x * tj;
    });
    sbar /= N;
    tbar /= N;
    double sr = 0.0;
    double st = 0.0;
    double srt = 0.0;
    walk([&](double x, double si, double tj) {
        sr += x * (si - sbar) * (si - sbar);
        st += x * (tj - tbar) * (tj - tbar);
        srt += x * (si - sbar) * (tj - tbar);
    });
    // Stops when all counts share one row or one column, and also for an empty table, where the
    // means are NaN.
    if (!(sr * st > 0.0)) {
        return std::nullopt;
    }
    const double w = std::sqrt(sr * st);
    double s = 0.0;
    walk([&](double x, double si, double tj) {
        const double ds = si - sbar;
        const double dt = tj - tbar;
        const double v = dt * dt * sr + ds * ds * st;
        // This is w * w times the derivative of srt / w with the mid-ranks held fixed. Weighted by
        // the counts the terms sum to 0 in exact arithmetic, so no mean is subtracted from s.
        const double term = w * ds * dt - srt * v / (2.0 * w);
        s += x * term * term;
    });
    s = s < 0.0 ? 0.0 : s;
    return Estimate{srt / w, std::sqrt(s) / (w * w)};
}

} // namespace korva::stats
