// Design-based variances (see design_variance.hpp).
#include "korva/stats/design_variance.hpp"

#include "korva/module/host_array.hpp"

#include <algorithm>
#include <cmath>

namespace korva::stats {

namespace {

using Index = std::size_t;

Index At(int64_t row, int64_t column, int64_t ld) {
    return static_cast<Index>(row * ld + column);
}

//! Solves A X = B in place (B becomes X) for a symmetric positive definite d x d A (destroyed: its lower
//! triangle becomes the Cholesky factor) and d x m B, both stored by rows. False when A is not positive
//! definite to working precision.
bool CholeskySolve(std::span<double> a, std::span<double> b, int64_t d, int64_t m) {
    for (int64_t j = 0; j < d; ++j) {
        double diagonal = a[At(j, j, d)];
        for (int64_t k = 0; k < j; ++k) {
            diagonal -= a[At(j, k, d)] * a[At(j, k, d)];
        }
        if (!(diagonal > 0.0)) {
            return false;
        }
        const double root = std::sqrt(diagonal);
        a[At(j, j, d)] = root;
        for (int64_t i = j + 1; i < d; ++i) {
            double x = a[At(i, j, d)];
            for (int64_t k = 0; k < j; ++k) {
                x -= a[At(i, k, d)] * a[At(j, k, d)];
            }
            a[At(i, j, d)] = x / root;
        }
    }
    for (int64_t c = 0; c < m; ++c) {
        for (int64_t i = 0; i < d; ++i) { // L y = b
            double x = b[At(i, c, m)];
            for (int64_t k = 0; k < i; ++k) {
                x -= a[At(i, k, d)] * b[At(k, c, m)];
            }
            b[At(i, c, m)] = x / a[At(i, i, d)];
        }
        for (int64_t i = d - 1; i >= 0; --i) { // L' x = y
            double x = b[At(i, c, m)];
            for (int64_t k = i + 1; k < d; ++k) {
                x -= a[At(k, i, d)] * b[At(k, c, m)];
            }
            b[At(i, c, m)] = x / a[At(i, i, d)];
        }
    }
    return true;
}

//! out = scale a' b for a (k x p) and b (k x q), all stored by rows; out is p x q.
void ProductOfTransposed(std::span<const double> a, std::span<const double> b, int64_t k, int64_t p,
                         int64_t q, double scale, std::span<double> out) {
    for (int64_t x = 0; x < p; ++x) {
        for (int64_t y = 0; y < q; ++y) {
            double sum = 0.0;
            for (int64_t z = 0; z < k; ++z) {
                sum += a[At(z, x, p)] * b[At(z, y, q)];
            }
            out[At(x, y, q)] = scale * sum;
        }
    }
}

} // namespace

bool WeightsOnlyCovariance(std::span<const double> W, std::span<const double> Q, double cases,
                           std::span<double> s) {
    if (!(cases >= 2.0)) {
        return false;
    }
    const auto K = static_cast<int64_t>(W.size());
    const double scale = cases / (cases - 1.0);
    for (int64_t k = 0; k < K; ++k) {
        for (int64_t l = 0; l < K; ++l) {
            const double diagonal = k == l ? Q[static_cast<Index>(k)] : 0.0;
            s[At(k, l, K)] = scale * (diagonal - W[static_cast<Index>(k)] * W[static_cast<Index>(l)] / cases);
        }
    }
    return true;
}

double LinearVariance(std::span<const double> s, std::span<const double> l) {
    const auto K = static_cast<int64_t>(l.size());
    double v = 0.0;
    for (int64_t k = 0; k < K; ++k) {
        const double lk = l[static_cast<Index>(k)];
        if (lk == 0.0) {
            continue;
        }
        double row = 0.0;
        for (int64_t m = 0; m < K; ++m) {
            row += s[At(k, m, K)] * l[static_cast<Index>(m)];
        }
        v += lk * row;
    }
    return v;
}

std::optional<ProportionEstimate> CellProportion(std::span<const double> W, int32_t R, int32_t C,
                                                 std::span<const double> s, int32_t i, int32_t j,
                                                 bool by_row) {
    const auto cell = [C](int32_t a, int32_t b) { return static_cast<Index>((a - 1) * C + (b - 1)); };
    // The cells of the margin: the row i (by_row) or the column j.
    const int32_t count = by_row ? C : R;
    const auto member = [&](int32_t m) { return by_row ? cell(i, m) : cell(m, j); };
    double margin = 0.0;
    for (int32_t m = 1; m <= count; ++m) {
        margin += W[member(m)];
    }
    if (!(margin > 0.0)) {
        return std::nullopt;
    }
    const double p = W[cell(i, j)] / margin;
    // The linearised ratio l = (e_ij - p x the margin's indicator) / margin, so that l' S l is
    // (S_cc - 2 p sum over the margin of S_cm + p^2 sum over the margin twice of S_mm') / margin^2.
    const auto K = static_cast<int64_t>(W.size());
    const auto self = static_cast<int64_t>(cell(i, j));
    double cross = 0.0;
    double within = 0.0;
    for (int32_t a = 1; a <= count; ++a) {
        const auto x = static_cast<int64_t>(member(a));
        cross += s[At(self, x, K)];
        for (int32_t b = 1; b <= count; ++b) {
            within += s[At(x, static_cast<int64_t>(member(b)), K)];
        }
    }
    const double v = (s[At(self, self, K)] - 2.0 * p * cross + p * p * within) / (margin * margin);
    return ProportionEstimate{p, std::sqrt(std::max(v, 0.0))};
}

std::optional<RaoScottResult> RaoScott(std::span<const double> W, int32_t R, int32_t C,
                                       std::span<const double> s, double cases) {
    const int64_t K = static_cast<int64_t>(R) * C;
    if (K > kMostDesignCells || !(cases > 0.0)) {
        return std::nullopt;
    }
    const auto cell = [C](int64_t a, int64_t b) { return static_cast<Index>(a * C + b); };
    // The rows and columns kept: those with a positive weighted total.
    HostArray<int32_t> kept; // the rows kept, then the columns kept
    if (!kept.Assign(static_cast<int64_t>(R) + C)) {
        return std::nullopt;
    }
    int32_t* const rows = kept.data();
    int32_t* const cols = kept.data() + R;
    int64_t r = 0;
    int64_t c = 0;
    double total = 0.0;
    for (int32_t a = 0; a < R; ++a) {
        double sum = 0.0;
        for (int32_t b = 0; b < C; ++b) {
            sum += W[cell(a, b)];
        }
        total += sum;
        if (sum > 0.0) {
            rows[r++] = a;
        }
    }
    for (int32_t b = 0; b < C; ++b) {
        double sum = 0.0;
        for (int32_t a = 0; a < R; ++a) {
            sum += W[cell(a, b)];
        }
        if (sum > 0.0) {
            cols[c++] = b;
        }
    }
    if (r < 2 || c < 2 || !(total > 0.0)) {
        return std::nullopt;
    }
    const int64_t k = r * c;
    const int64_t d = (r - 1) * (c - 1);
    // Work space: V (k x k), the contrasts C and D^-1 C (k x d each), V D^-1 C (k x d), two d x d, and
    // the kept cells' proportions, row and column margins and cross sums (k + r + c + k).
    HostArray<double> work;
    HostArray<Index> source_array; // the kept cell's position among the layer's cells
    if (!work.Assign(k * k + 3 * k * d + 2 * d * d + 2 * k + r + c) || !source_array.Assign(k)) {
        return std::nullopt;
    }
    const std::span<double> all = work.span();
    const std::span<double> v = all.subspan(0, static_cast<Index>(k * k));
    const std::span<double> con = all.subspan(static_cast<Index>(k * k), static_cast<Index>(k * d));
    const std::span<double> m = all.subspan(static_cast<Index>(k * k + k * d), static_cast<Index>(k * d));
    const std::span<double> t = all.subspan(static_cast<Index>(k * k + 2 * k * d), static_cast<Index>(k * d));
    const std::span<double> denom =
        all.subspan(static_cast<Index>(k * k + 3 * k * d), static_cast<Index>(d * d));
    const std::span<double> numr =
        all.subspan(static_cast<Index>(k * k + 3 * k * d + d * d), static_cast<Index>(d * d));

    // The kept cells' proportions p (cell (a, b) of the kept grid at a x c + b) and margins.
    const Index extra = static_cast<Index>(k * k + 3 * k * d + 2 * d * d);
    const std::span<double> p = all.subspan(extra, static_cast<Index>(k));
    const std::span<double> row_p = all.subspan(extra + static_cast<Index>(k), static_cast<Index>(r));
    const std::span<double> col_p = all.subspan(extra + static_cast<Index>(k + r), static_cast<Index>(c));
    const std::span<double> sums = all.subspan(extra + static_cast<Index>(k + r + c), static_cast<Index>(k));
    const std::span<Index> source = source_array.span();
    for (int64_t a = 0; a < r; ++a) {
        for (int64_t b = 0; b < c; ++b) {
            const Index from = cell(rows[a], cols[b]);
            const Index to = At(a, b, c);
            source[to] = from;
            p[to] = W[from] / total;
            row_p[static_cast<Index>(a)] += p[to];
            col_p[static_cast<Index>(b)] += p[to];
        }
    }
    RaoScottResult result;
    for (int64_t a = 0; a < r; ++a) {
        for (int64_t b = 0; b < c; ++b) {
            const double e = row_p[static_cast<Index>(a)] * col_p[static_cast<Index>(b)];
            const double o = p[At(a, b, c)];
            result.pearson += (o - e) * (o - e) / e;
            if (o > 0.0) {
                result.likelihood += o * std::log(o / e);
            }
        }
    }
    result.pearson *= cases;
    result.likelihood *= 2.0 * cases;
    result.df = static_cast<int32_t>(d);

    // V, the covariance of the proportions W_k / total: (I - p 1') S (I - 1 p') / total^2.
    const auto K_all = K;
    double sum_all = 0.0;
    for (int64_t x = 0; x < k; ++x) {
        double sum = 0.0;
        for (int64_t y = 0; y < k; ++y) {
            sum += s[At(static_cast<int64_t>(source[static_cast<Index>(x)]),
                        static_cast<int64_t>(source[static_cast<Index>(y)]), K_all)];
        }
        sums[static_cast<Index>(x)] = sum;
        sum_all += sum;
    }
    const double scale = 1.0 / (total * total);
    for (int64_t x = 0; x < k; ++x) {
        for (int64_t y = 0; y < k; ++y) {
            const double sxy = s[At(static_cast<int64_t>(source[static_cast<Index>(x)]),
                                    static_cast<int64_t>(source[static_cast<Index>(y)]), K_all)];
            const Index ix = static_cast<Index>(x);
            const Index iy = static_cast<Index>(y);
            v[At(x, y, k)] = scale * (sxy - p[ix] * sums[iy] - sums[ix] * p[iy] + p[ix] * p[iy] * sum_all);
        }
    }
    // The contrasts: column (a - 1, b - 1) for kept row a and column b from 1, the interaction indicator of
    // cell (a, b) with the row and column effects taken out, (e_a - 1/r)(e_b - 1/c).
    for (int64_t x = 0; x < r; ++x) {
        for (int64_t y = 0; y < c; ++y) {
            const Index cell_xy = At(x, y, c);
            for (int64_t a = 1; a < r; ++a) {
                for (int64_t b = 1; b < c; ++b) {
                    const double u = ((x == a ? 1.0 : 0.0) - 1.0 / static_cast<double>(r)) *
                                     ((y == b ? 1.0 : 0.0) - 1.0 / static_cast<double>(c));
                    const int64_t column = (a - 1) * (c - 1) + (b - 1);
                    con[At(static_cast<int64_t>(cell_xy), column, d)] = u;
                    m[At(static_cast<int64_t>(cell_xy), column, d)] = p[cell_xy] > 0.0 ? u / p[cell_xy] : 0.0;
                }
            }
        }
    }
    // denom = C' D^-1 C / n, t = V D^-1 C (V symmetric: V' D^-1 C), numr = (D^-1 C)' t.
    ProductOfTransposed(con, m, k, d, d, 1.0 / cases, denom);
    ProductOfTransposed(v, m, k, k, d, 1.0, t);
    ProductOfTransposed(m, t, k, d, d, 1.0, numr);
    // Delta = denom^-1 numr, in numr.
    if (!CholeskySolve(denom, numr, d, d)) {
        return std::nullopt;
    }
    for (int64_t x = 0; x < d; ++x) {
        result.trace += numr[At(x, x, d)];
        for (int64_t y = 0; y < d; ++y) {
            result.trace2 += numr[At(x, y, d)] * numr[At(y, x, d)];
        }
    }
    return result;
}

} // namespace korva::stats
