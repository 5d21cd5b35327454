// Nominal measures of association and agreement (see nominal.hpp).
#include "korva/stats/nominal.hpp"

#include <cmath>

namespace korva::stats {

// Only a 2 x 2 table with positive margins gets its sign from ad - bc; otherwise phi is the
// nonnegative root of pearson / N. The contingency coefficient uses phi squared, so the sign does
// not reach it.
PhiFamily PhiMeasures(const TwoWayTable& t, double pearson) {
    PhiFamily out;
    const bool two_by_two = t.R == 2 && t.C == 2;
    const TwoByTwo q = two_by_two ? TwoByTwo::Of(t) : TwoByTwo{0.0, 0.0, 0.0, 0.0};
    if (two_by_two && q.margins() > 0.0) {
        out.phi = (q.ad() - q.bc()) / std::sqrt(q.margins());
    } else {
        out.phi = std::sqrt(pearson / t.N);
    }
    out.cramers_v = std::sqrt(pearson / ((t.m() - 1) * t.N));
    out.contingency = std::sqrt(out.phi * out.phi / (out.phi * out.phi + 1.0));
    return out;
}

// For cells 1, 2, 3, 4, ad = 4 and bc = 6, so Q = -2 / 10 = -0.2. Y applies the same ratio to the
// square roots of ad and bc, and both errors share the sum of reciprocal counts.
YuleResult Yule(const TwoByTwo& t) {
    YuleResult out;
    const double ad = t.ad();
    const double bc = t.bc();
    if (ad + bc == 0.0) {
        return out;
    }
    double s1 = 0.0;
    for (const double x : {t.a, t.b, t.c, t.d}) {
        // An empty cell is left out of the reciprocal sum, which would otherwise become infinite.
        if (x != 0.0) {
            s1 += 1.0 / x;
        }
    }
    const double q = (ad - bc) / (ad + bc);
    out.q = Estimate{q, (1.0 - q * q) * std::sqrt(s1) / 2.0};
    const double sa = std::sqrt(ad);
    const double sb = std::sqrt(bc);
    if (sa + sb != 0.0) {
        const double y = (sa - sb) / (sa + sb);
        out.y = Estimate{y, (1.0 - y * y) * std::sqrt(s1) / 4.0};
    }
    return out;
}

// For rows 20, 5 and 10, 15, N = 50: po = 35 / 50 = 0.7, chance = 15 + 10 = 25 and pe = 0.5, so
// kappa = 0.2 / 0.5 = 0.4. The table must be square, because row and column totals are read with
// the same index.
std::optional<Estimate> Kappa(const TwoWayTable& t) {
    const double N = t.N;
    double diagonal = 0.0;
    double chance = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        diagonal += t.x(i, i);
        chance += t.r(i) * t.c(i) / N;
    }
    const double po = diagonal / N;
    const double pe = chance / N;
    if (pe == 1.0) {
        return std::nullopt;
    }
    double ka = 0.0;
    double kb = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        if (t.r(i) <= 0.0) {
            continue;
        }
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (i == j || t.c(j) <= 0.0 || x <= 0.0) {
                continue;
            }
            // The indices are crossed on purpose: the off-diagonal cell (i, j) is weighted by the
            // total of row j and the total of column i, not by its own margins.
            const double w = t.r(j) / N + t.c(i) / N;
            kb += (x / N) * w * w;
        }
        const double term = (1.0 - pe) - (t.r(i) / N + t.c(i) / N) * (1.0 - po);
        ka += (t.x(i, i) / N) * term * term;
    }
    const double e = po * pe - 2.0 * pe + po;
    double vk = (1.0 - po) * (1.0 - po) * kb + ka - e * e;
    // vk is a difference that is 0 in exact arithmetic under perfect agreement, so rounding can
    // leave it slightly negative and the square root would give NaN.
    if (vk < 0.0) {
        vk = 0.0;
    }
    return Estimate{(po - pe) / (1.0 - pe), std::sqrt(vk) / (std::sqrt(N) * (1.0 - pe) * (1.0 - pe))};
}

// With N = 30, cmax = 17, smax = 22 and sprime = 12, lambda is 5 / 13 and vl is 8 * 15 / 2197,
// about 0.055.
std::optional<Estimate> LambdaOf(double N, double cmax, double smax, double sprime) {
    if (N == cmax) {
        return std::nullopt;
    }
    const double vl = (N - smax) * (smax + cmax - 2.0 * sprime) / ((N - cmax) * (N - cmax) * (N - cmax));
    // Written as a negated comparison so that a NaN variance also gives an empty result.
    if (!(vl > 0.0)) {
        return std::nullopt;
    }
    return Estimate{(smax - cmax) / (N - cmax), std::sqrt(vl)};
}

template <typename Table> MarginSummary SummariseMargins(const Table& t) {
    MarginSummary s;
    double sr = 0.0;
    double sc = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        sr += t.r(i) * t.r(i);
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        sc += t.c(j) * t.c(j);
        // The strict comparison keeps the first of tied columns, and the test for 0 makes column 1
        // the start even when its total is 0. Lambda relies on modal_col being a valid column.
        if (s.modal_col == 0 || t.c(j) > s.col_max) {
            s.col_max = t.c(j);
            s.modal_col = j;
        }
    }
    s.w_r = t.N * t.N - sr;
    s.w_c = t.N * t.N - sc;
    return s;
}

// The row maxima give smax, and those whose chosen column is the modal one also enter sprime. Ties
// change only sprime, hence only the standard error and whether a result is returned, not the
// value of lambda. The summary must come from the same table view as t.
template <typename Table>
std::optional<Estimate> Lambda(const Table& t, const MarginSummary& s, std::span<double> work) {
    const auto C = static_cast<std::size_t>(t.C);
    const auto at = [C](int32_t i, int32_t j) {
        return static_cast<std::size_t>(i - 1) * C + static_cast<std::size_t>(j - 1);
    };
    // work(i, j): the largest of 0 and the counts of column j in rows i..R.
    for (int32_t i = t.R; i >= 1; --i) {
        // Rows are taken from the bottom up because each entry needs the one below it. A column
        // holding 3, 5, 2 becomes 5, 5, 2.
        for (int32_t j = 1; j <= t.C; ++j) {
            const double below = i < t.R ? work[at(i + 1, j)] : 0.0;
            const double x = t.x(i, j);
            work[at(i, j)] = x > below ? x : below;
        }
    }
    double smax = 0.0;
    double sprime = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        double rmax = 0.0;
        for (int32_t j = 1; j <= t.C; ++j) {
            rmax = t.x(i, j) > rmax ? t.x(i, j) : rmax;
        }
        smax += rmax;
        // The column chosen for row i: the first row maximum that is also the largest count of its column
        // from this row down; else the modal column when it holds a row maximum; else the first row maximum.
        int32_t chosen = 0;
        int32_t first = 0;
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (first == 0 && x == rmax) {
                first = j;
            }
            if (chosen == 0 && x == rmax && work[at(i, j)] == x) {
                chosen = j;
            }
        }
        if (chosen == 0 && t.x(i, s.modal_col) == rmax) {
            chosen = s.modal_col;
        }
        if (chosen == 0) {
            chosen = first;
        }
        if (chosen == s.modal_col) {
            sprime += rmax;
        }
    }
    return LambdaOf(t.N, s.col_max, smax, sprime);
}

// The value is the share of the column entropy hc removed by knowing the row: hr + hc - hrc is the
// information common to both factors. Natural logarithms are used throughout, and their base
// cancels in the ratio.
template <typename Table> std::optional<Estimate> Uncertainty(const Table& t) {
    const double N = t.N;
    double hr = 0.0;
    double hc = 0.0;
    double hrc = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        if (t.r(i) > 0.0) {
            hr -= (t.r(i) / N) * std::log(t.r(i) / N);
        }
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        if (t.c(j) > 0.0) {
            hc -= (t.c(j) / N) * std::log(t.c(j) / N);
        }
    }
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            // Cells with a zero count add nothing to an entropy and must be kept from the
            // logarithm.
            if (x > 0.0 && (t.c(j) / N) * t.r(i) > 0.0) {
                hrc -= (x / N) * std::log(x / N);
            }
        }
    }
    if (hc == 0.0) {
        return std::nullopt;
    }
    double su = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        if (t.r(i) <= 0.0) {
            continue;
        }
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            if (t.c(j) <= 0.0 || x <= 0.0) {
                continue;
            }
            // hr - hrc is minus the entropy of the columns within rows. The term weighs the log
            // share of the cell in its row against the log share of its column.
            const double term = hc * std::log(x / t.r(i)) + (hr - hrc) * std::log(t.c(j) / N);
            su += x * term * term;
        }
    }
    return Estimate{(hr + hc - hrc) / hc, std::sqrt(su) / (N * hc * hc)};
}

// The template bodies live in this source file, so callers elsewhere link against these
// instantiations; another table type needs its own lines here. The TransposedTable ones give the
// row-dependent measures.
template MarginSummary SummariseMargins(const TwoWayTable&);
template MarginSummary SummariseMargins(const TransposedTable&);
template std::optional<Estimate> Lambda(const TwoWayTable&, const MarginSummary&, std::span<double>);
template std::optional<Estimate> Lambda(const TransposedTable&, const MarginSummary&, std::span<double>);
template std::optional<Estimate> Uncertainty(const TwoWayTable&);
template std::optional<Estimate> Uncertainty(const TransposedTable&);

} // namespace korva::stats
