// Weighted kappa (see weighted_kappa.hpp). With p_ij the cell shares and w_ij the weight of the cell's
// scale positions: p_o = sum w_ij p_ij, p_e = sum w_ij p_i. p_.j, kappa_w = (p_o - p_e) / (1 - p_e), and
// ASE^2 = (sum p_ij (w_ij - (wbar_i + wbar_j)(1 - kappa_w))^2 - (kappa_w - p_e (1 - kappa_w))^2) /
// ((1 - p_e)^2 N), where wbar_i = sum_j p_.j w_ij and wbar_j = sum_i p_i. w_ij. Every sum runs over the
// table's own rows and columns: a level of the scale that one factor lacks has a share of 0.
#include "korva/stats/weighted_kappa.hpp"

#include <cmath>
#include <cstdlib>

namespace korva::stats {

std::optional<Estimate> WeightedKappa(const TwoWayTable& t, std::span<const int32_t> row_codes,
                                      std::span<const int32_t> col_codes, KappaWeights weights,
                                      std::span<double> row_pos, std::span<double> col_pos) {
    // Scale positions by a merge of the two ascending code lists.
    std::size_t i = 0;
    std::size_t j = 0;
    double k = 0.0;
    while (i < row_codes.size() || j < col_codes.size()) {
        const bool take_row = j == col_codes.size() || (i < row_codes.size() && row_codes[i] <= col_codes[j]);
        const int32_t code = take_row ? row_codes[i] : col_codes[j];
        while (i < row_codes.size() && row_codes[i] == code) {
            row_pos[i++] = k;
        }
        while (j < col_codes.size() && col_codes[j] == code) {
            col_pos[j++] = k;
        }
        k += 1.0;
    }
    if (k < 2.0) {
        return std::nullopt;
    }
    const double span = k - 1.0;
    const auto w = [&](int32_t r, int32_t c) {
        const double d =
            std::fabs(row_pos[static_cast<std::size_t>(r - 1)] - col_pos[static_cast<std::size_t>(c - 1)]) /
            span;
        return weights == KappaWeights::Linear ? 1.0 - d : 1.0 - d * d;
    };
    const double N = t.N;
    double po = 0.0;
    double pe = 0.0;
    for (int32_t r = 1; r <= t.R; ++r) {
        for (int32_t c = 1; c <= t.C; ++c) {
            po += w(r, c) * t.x(r, c) / N;
            pe += w(r, c) * (t.r(r) / N) * (t.c(c) / N);
        }
    }
    if (pe >= 1.0) {
        return std::nullopt;
    }
    const double kw = (po - pe) / (1.0 - pe);
    double s = 0.0;
    for (int32_t r = 1; r <= t.R; ++r) {
        double wbar_r = 0.0;
        for (int32_t c = 1; c <= t.C; ++c) {
            wbar_r += w(r, c) * t.c(c) / N;
        }
        for (int32_t c = 1; c <= t.C; ++c) {
            const double x = t.x(r, c);
            if (x <= 0.0) {
                continue;
            }
            double wbar_c = 0.0;
            for (int32_t q = 1; q <= t.R; ++q) {
                wbar_c += w(q, c) * t.r(q) / N;
            }
            const double term = w(r, c) - (wbar_r + wbar_c) * (1.0 - kw);
            s += (x / N) * term * term;
        }
    }
    const double e = kw - pe * (1.0 - kw);
    double v = (s - e * e) / ((1.0 - pe) * (1.0 - pe) * N);
    v = v < 0.0 ? 0.0 : v;
    return Estimate{kw, std::sqrt(v)};
}

} // namespace korva::stats
