// The chi-square family (see chi_square.hpp).
#include "korva/stats/chi_square.hpp"

#include <cmath>

namespace korva::stats {

// Adds up a table's row, column and grand totals, and computes test statistics from tables whose
// totals are already at hand. The margin sums run over the raw row-major cells from 0 and
// overwrite the caller's row and col, which need R and C entries; the table functions index from
// 1. No state is kept between calls. A statistic that cannot be formed comes back as an empty
// optional, or as 0 for the Yates value.
double SumMargins(std::span<const double> cells, int32_t R, int32_t C, std::span<double> row,
                  std::span<double> col) {
    for (int32_t i = 0; i < R; ++i) {
        row[static_cast<std::size_t>(i)] = 0.0;
    }
    for (int32_t j = 0; j < C; ++j) {
        col[static_cast<std::size_t>(j)] = 0.0;
    }
    // Each total adds its cells in table order; the row's and the table's in registers, the columns' in
    // a loop of their own.
    double N = 0.0;
    for (int32_t i = 0; i < R; ++i) {
        const double* x = &cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(C)];
        double r = 0.0;
        for (int32_t j = 0; j < C; ++j) {
            r += x[j];
            N += x[j];
        }
        row[static_cast<std::size_t>(i)] = r;
        for (int32_t j = 0; j < C; ++j) {
            col[static_cast<std::size_t>(j)] += x[j];
        }
    }
    return N;
}

ChiSquareResult ChiSquare(const TwoWayTable& t) {
    ChiSquareResult out;
    for (int32_t i = 1; i <= t.R; ++i) {
        for (int32_t j = 1; j <= t.C; ++j) {
            const double x = t.x(i, j);
            // The one-way rule comes first, so that an empty level of a one-way table still expects N / C.
            const double e = t.R == 1 ? t.N / t.C : (t.c(j) / t.N) * t.r(i);
            // The skip leaves out the symmetry term below as well; SweepCells nests its terms the
            // same way, so both must change together to stay equal to the bit.
            if (e <= 0.0) {
                continue;
            }
            if (e < 5.0) {
                ++out.low_expected;
            }
            out.pearson += (x - e) * (x - e) / e;
            // x ln(x / e) tends to 0 with x, so an empty cell adds nothing here, yet with e = 4 it
            // still adds 16 / 4 = 4 to Pearson.
            if (x > 0.0) {
                out.likelihood += x * std::log(x / e);
            }
            if (t.R == t.C && i < j) {
                const double y = t.x(j, i);
                if (x + y != 0.0) {
                    out.symmetry += (x - y) * (x - y) / (x + y);
                }
            }
        }
    }
    out.likelihood *= 2.0;
    return out;
}

std::optional<double> CochranTrend(const TwoWayTable& t) {
    double s = 0.0;
    for (int32_t j = 1; j <= t.C; ++j) {
        if (t.c(j) <= 0.0) {
            return std::nullopt;
        }
        s += j * t.c(j);
    }
    s /= t.N;
    double U = 0.0;
    double V = 0.0;
    for (int32_t j = 1; j <= t.C; ++j) {
        const double score = j - s;
        U += score * (t.x(1, j) / t.c(j) - t.r(1) / t.N) * t.c(j);
        V += score * score * t.c(j);
    }
    const double r1r2 = t.r(1) * t.r(2);
    // V is 0 when there is a single column, whose score equals the mean.
    if (!(r1r2 > 0.0) || V == 0.0) {
        return std::nullopt;
    }
    // Rows (10, 20) and (20, 10) give s = 1.5, U = 5 and V = 15, hence 25 / 15 * 4 = 6.67.
    return U * U / V * (t.N * t.N / r1r2);
}

double YatesChiSquare(const TwoByTwo& t, double N) {
    const double D = std::fabs(t.ad() - t.bc());
    // Without this, a difference smaller than the correction would turn negative and grow again
    // when squared: D = 10 with N = 40 would count as 10.
    if (!(N / 2.0 < D)) {
        return 0.0;
    }
    return (D - N / 2.0) * (D - N / 2.0) * N / t.margins();
}

OddsRatioResult OddsRatio(const TwoByTwo& t) {
    OddsRatioResult out;
    if (t.bc() != 0.0) {
        out.ratio = t.ad() / t.bc();
        // With ad = 0 the ratio is kept as 0 but has no logarithm.
        if (*out.ratio > 0.0) {
            out.log_ratio = std::log(*out.ratio);
        }
    }
    if (t.a * t.b * t.c * t.d != 0.0) {
        out.log_se = std::sqrt(1.0 / t.a + 1.0 / t.b + 1.0 / t.c + 1.0 / t.d);
    }
    return out;
}

} // namespace korva::stats
