// The directional measures (see directional.hpp). The row-dependent lambda and uncertainty coefficient
// are the column-dependent ones of the transposed table. The standard errors of the symmetric forms and
// of the row-dependent Somers' d are the delta method's: with f a ratio of sums over the cells,
// homogeneous of degree 0 in the counts, ASE^2 = sum x_ij (df / dx_ij)^2.
//  - Somers' d: d(P - Q) / dx_ij = 2 (A_ij - D_ij), d w_r / dx_ij = 2 (N - r_i), d w_c / dx_ij =
//    2 (N - c_j).
//  - Symmetric lambda: (S - r_max - c_max) / (2N - r_max - c_max), S the sum of the row maxima and the
//    column maxima; a cell moves S by 1 for each of its row and its column whose maximum it is (the first
//    such cell of the row or column), r_max by 1 in the first modal row and c_max in the first modal
//    column.
//  - Symmetric uncertainty coefficient: 2 (H_r + H_c - H_rc) / (H_r + H_c); the derivative gives
//    2 sqrt(sum x_ij (H_rc ln(r_i c_j / N^2) - (H_r + H_c) ln(x_ij / N))^2) / (N (H_r + H_c)^2).
#include "korva/stats/directional.hpp"

#include "korva/stats/count_logs.hpp"

#include <cmath>

namespace korva::stats {

namespace {

//! -sum p ln p over the positive entries of the margin (counts of total N).
template <typename Margin> double Entropy(int32_t count, double N, Margin margin) {
    double h = 0.0;
    for (int32_t k = 1; k <= count; ++k) {
        const double p = margin(k) / N;
        if (p > 0.0) {
            h -= p * std::log(p);
        }
    }
    return h;
}

//! Uncertainty of the transposed table (the row-dependent coefficient), its sums taken in the same order
//! (down each column of t) with the logarithms of whole counts kept. work: R doubles (ln(r_i / N)).
std::optional<Estimate> RowUncertainty(const TwoWayTable& t, std::span<double> work) {
    const double N = t.N;
    double hr = 0.0;
    for (int32_t j = 1; j <= t.C; ++j) {
        if (t.c(j) > 0.0) {
            hr -= (t.c(j) / N) * std::log(t.c(j) / N);
        }
    }
    double hc = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        if (t.r(i) > 0.0) {
            work[static_cast<std::size_t>(i - 1)] = std::log(t.r(i) / N);
            hc -= (t.r(i) / N) * work[static_cast<std::size_t>(i - 1)];
        }
    }
    CountLogs joint;
    joint.Start(N);
    double hrc = 0.0;
    for (int32_t j = 1; j <= t.C; ++j) {
        for (int32_t i = 1; i <= t.R; ++i) {
            const double x = t.x(i, j);
            if (x > 0.0 && (t.r(i) / N) * t.c(j) > 0.0) {
                hrc -= joint.Term(x);
            }
        }
    }
    if (hc == 0.0) {
        return std::nullopt;
    }
    CountLogs column;
    double su = 0.0;
    for (int32_t j = 1; j <= t.C; ++j) {
        if (t.c(j) <= 0.0) {
            continue;
        }
        column.Start(t.c(j));
        for (int32_t i = 1; i <= t.R; ++i) {
            const double x = t.x(i, j);
            if (t.r(i) <= 0.0 || x <= 0.0) {
                continue;
            }
            const double term = hc * column.Log(x) + (hr - hrc) * work[static_cast<std::size_t>(i - 1)];
            su += x * term * term;
        }
    }
    return Estimate{(hr + hc - hrc) / hc, std::sqrt(su) / (N * hc * hc)};
}

std::optional<Estimate> SymmetricUncertainty(const TwoWayTable& t) {
    const double N = t.N;
    const double hr = Entropy(t.R, N, [&t](int32_t i) { return t.r(i); });
    const double hc = Entropy(t.C, N, [&t](int32_t j) { return t.c(j); });
    CountLogs joint;
    joint.Start(N);
    double hrc = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (x / N > 0.0) {
                hrc -= joint.Term(x);
            }
        }
    }
    const double h = hr + hc;
    if (!(h > 0.0)) {
        return std::nullopt;
    }
    double s = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (x <= 0.0) {
                continue;
            }
            const double term = hrc * std::log(t.r(i) * t.c(j) / (N * N)) - h * joint.Log(x);
            s += x * term * term;
        }
    }
    return Estimate{2.0 * (h - hrc) / h, 2.0 * std::sqrt(s) / (N * h * h)};
}

//! The first index k in 1..count whose value(k) is the largest.
template <typename Value> int32_t FirstMaximum(int32_t count, Value value) {
    int32_t best = 1;
    for (int32_t k = 2; k <= count; ++k) {
        if (value(k) > value(best)) {
            best = k;
        }
    }
    return best;
}

//! work: 2 C doubles (the row of each column's first maximum, and the maximum).
std::optional<Estimate> SymmetricLambda(const TwoWayTable& t, std::span<double> work) {
    const double N = t.N;
    const int32_t modal_row = FirstMaximum(t.R, [&t](int32_t i) { return t.r(i); });
    const int32_t modal_col = FirstMaximum(t.C, [&t](int32_t j) { return t.c(j); });
    const double rmax = t.r(modal_row);
    const double cmax = t.c(modal_col);
    double S = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        S += t.x(i, FirstMaximum(t.C, [&t, i](int32_t j) { return t.x(i, j); }));
    }
    // Each column's first maximum, the rows taken in order (a later row takes it only when larger).
    const auto C = static_cast<std::size_t>(t.C);
    const std::span<double> col_argmax = work.first(C);
    const std::span<double> col_max = work.subspan(C, C);
    for (std::size_t j = 0; j < C; ++j) {
        col_argmax[j] = 1.0;
        col_max[j] = t.cells[j];
    }
    for (int32_t i = 2; i <= t.R; ++i) {
        const double* x = &t.cells[static_cast<std::size_t>(i - 1) * C];
        for (std::size_t j = 0; j < C; ++j) {
            if (x[j] > col_max[j]) {
                col_max[j] = x[j];
                col_argmax[j] = i;
            }
        }
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        S += t.x(static_cast<int32_t>(col_argmax[static_cast<std::size_t>(j - 1)]), j);
    }
    const double U = 2.0 * N - rmax - cmax;
    if (!(U > 0.0)) {
        return std::nullopt;
    }
    const double V = S - rmax - cmax;
    double v = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        const int32_t row_argmax = FirstMaximum(t.C, [&t, i](int32_t j) { return t.x(i, j); });
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (x <= 0.0) {
                continue;
            }
            const auto argmax = static_cast<int32_t>(col_argmax[static_cast<std::size_t>(j - 1)]);
            const double modal = (i == modal_row ? 1.0 : 0.0) + (j == modal_col ? 1.0 : 0.0);
            const double dS = (j == row_argmax ? 1.0 : 0.0) + (i == argmax ? 1.0 : 0.0);
            const double phi = ((dS - modal) * U - V * (2.0 - modal)) / (U * U);
            v += x * phi * phi;
        }
    }
    if (!(v > 0.0)) {
        return std::nullopt;
    }
    return Estimate{V / U, std::sqrt(v)};
}

} // namespace

DirectionalMeasures Directional(const TwoWayTable& t, const MarginSummary& s, const OrdinalResult& o,
                                std::span<double> work) {
    DirectionalMeasures out;
    const double N = t.N;
    const double wr = s.w_r;
    const double wc = s.w_c;
    if (wr * wc > 0.0) {
        const Concordance k(t, work);
        const double PQ = o.P - o.Q;
        double sr = 0.0;
        double sy = 0.0;
        for (int32_t i = 1; i <= t.R; ++i) {
            for (int32_t j = 1; j <= t.C; ++j) {
                const double x = t.x(i, j);
                const double ad = k.A(i, j) - k.D(i, j);
                const double er = wc * ad - PQ * (N - t.c(j));
                sr += x * er * er;
                const double ey = (wr + wc) * ad - PQ * (2.0 * N - t.r(i) - t.c(j));
                sy += x * ey * ey;
            }
        }
        out.somers_row = Estimate{PQ / wc, 2.0 * std::sqrt(sr) / (wc * wc)};
        out.somers_sym = Estimate{2.0 * PQ / (wr + wc), 4.0 * std::sqrt(sy) / ((wr + wc) * (wr + wc))};
    }
    const TransposedTable swapped(t);
    const MarginSummary ss = SummariseMargins(swapped);
    out.lambda_row = Lambda(swapped, ss, work);
    out.lambda_sym = SymmetricLambda(t, work);
    out.uncertainty_row = RowUncertainty(t, work);
    out.uncertainty_sym = SymmetricUncertainty(t);
    return out;
}

} // namespace korva::stats
