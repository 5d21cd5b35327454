// The sweeps over a two-way table's cells (see cell_sweep.hpp). Each expression below is written as the
// family's function writes it, operand for operand, so that the compiler forms the same value.
//
// Sweeps: lambda's from row R up (row maxima and the chosen columns); A in table order (chi-square
// family, the joint entropy, kappa's off-diagonal sum, the mid-rank means, the cumulative sums); B (the
// uncertainty coefficient's variance sum, P and Q, the mid-rank sums of squares); C (the ordinal
// variance sums and rho's).
#include "korva/stats/cell_sweep.hpp"

#include "korva/stats/count_logs.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace korva::stats {

namespace {

//! The concordance weights of the cells of row i, read from the cumulative sums of rows i - 1, i and R
//! as Concordance::A and D read them (F of a row or column 0 is 0).
class ConcordanceRow {
  public:
    ConcordanceRow(std::span<const double> cum, int32_t i, int32_t R, int32_t C)
        : above_(i > 1 ? &cum[static_cast<std::size_t>(i - 2) * static_cast<std::size_t>(C)] : nullptr),
          row_(&cum[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(C)]),
          last_(&cum[static_cast<std::size_t>(R - 1) * static_cast<std::size_t>(C)]), all_(last_[C - 1]),
          row_total_(row_[C - 1]), above_total_(Above(C)) {}
    double A(int32_t j) const {
        const double upper_left = j > 1 ? Above(j - 1) : 0.0;
        const double lower_right = all_ - row_total_ - last_[j - 1] + row_[j - 1];
        return upper_left + lower_right;
    }
    double D(int32_t j) const {
        const double upper_right = above_total_ - Above(j);
        const double lower_left = j > 1 ? last_[j - 2] - row_[j - 2] : 0.0;
        return upper_right + lower_left;
    }

  private:
    double Above(int32_t j) const { return above_ != nullptr ? above_[j - 1] : 0.0; }
    const double* above_;
    const double* row_;
    const double* last_;
    double all_;
    double row_total_;
    double above_total_;
};

//! Lambda (column dependent) from row R up: the column chosen for a row needs the column maxima of the
//! rows below it, kept in col_max (C doubles); row_max and row_modal (R doubles each) keep each row's
//! maximum and whether its chosen column is the modal one, summed afterwards in table order.
std::optional<Estimate> LambdaFromBelow(const TwoWayTable& t, const MarginSummary& s, double* col_max,
                                        double* row_max, double* row_modal) {
    const auto C = static_cast<std::size_t>(t.C);
    for (std::size_t j = 0; j < C; ++j) {
        col_max[j] = 0.0;
    }
    for (int32_t i = t.R; i >= 1; --i) {
        const double* x = &t.cells[static_cast<std::size_t>(i - 1) * C];
        double rmax = 0.0;
        for (std::size_t j = 0; j < C; ++j) {
            rmax = x[j] > rmax ? x[j] : rmax;
        }
        int32_t chosen = 0;
        int32_t first = 0;
        for (int32_t j = 1; j <= t.C; ++j) {
            const double xj = x[j - 1];
            double& below = col_max[j - 1];
            if (first == 0 && xj == rmax) {
                first = j;
            }
            if (chosen == 0 && xj == rmax && xj >= below) {
                chosen = j;
            }
            below = xj > below ? xj : below;
        }
        if (chosen == 0 && t.x(i, s.modal_col) == rmax) {
            chosen = s.modal_col;
        }
        if (chosen == 0) {
            chosen = first;
        }
        row_max[i - 1] = rmax;
        row_modal[i - 1] = chosen == s.modal_col ? 1.0 : 0.0;
    }
    double smax = 0.0;
    double sprime = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        smax += row_max[i - 1];
        if (row_modal[i - 1] != 0.0) {
            sprime += row_max[i - 1];
        }
    }
    return LambdaOf(t.N, s.col_max, smax, sprime);
}

//! Calls visit(i, r_i, s_i, row) for each row i in table order: s_i the row's mid-rank, row its counts.
template <typename Visit> void EachRow(const TwoWayTable& t, Visit visit) {
    double rows_before = 0.0;
    for (int32_t i = 1; i <= t.R; ++i) {
        const double ri = t.r(i);
        visit(i, ri, rows_before + (ri + 1.0) / 2.0,
              &t.cells[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(t.C)]);
        rows_before += ri;
    }
}

} // namespace

std::size_t SweepScratchSize(const TwoWayTable& t) {
    return 4 * static_cast<std::size_t>(t.C) + 3 * static_cast<std::size_t>(t.R);
}

CellSweepResult SweepCells(const TwoWayTable& t, const MarginSummary& s, std::span<double> cum,
                           std::span<double> scratch, const SweepFamilies& f) {
    CellSweepResult out;
    const int32_t R = t.R;
    const int32_t C = t.C;
    const auto Cz = static_cast<std::size_t>(C);
    const double N = t.N;
    const bool square = R == C;
    double* col_share = scratch.data(); // c_j / N
    double* col_log = col_share + Cz;   // ln(c_j / N) of a positive c_j
    double* col_rank = col_log + Cz;    // the mid-rank of column j
    double* col_max = col_rank + Cz;    // lambda's column maxima
    double* row_max = col_max + Cz;     // lambda's row maxima
    double* row_modal = row_max + R;
    double* row_share = row_modal + R; // r_i / N (kappa)

    if (f.lambda) {
        out.lambda = LambdaFromBelow(t, s, col_max, row_max, row_modal);
    }

    // The margins' terms: entropies, shares, mid-ranks.
    double hr = 0.0;
    double hc = 0.0;
    for (int32_t i = 1; i <= R; ++i) {
        if (t.r(i) > 0.0) {
            hr -= (t.r(i) / N) * std::log(t.r(i) / N);
        }
        row_share[i - 1] = t.r(i) / N;
    }
    double cols_before = 0.0;
    for (int32_t j = 1; j <= C; ++j) {
        col_share[j - 1] = t.c(j) / N;
        col_log[j - 1] = 0.0;
        if (t.c(j) > 0.0) {
            col_log[j - 1] = std::log(t.c(j) / N);
            hc -= (t.c(j) / N) * col_log[j - 1];
        }
        col_rank[j - 1] = cols_before + (t.c(j) + 1.0) / 2.0;
        cols_before += t.c(j);
    }

    // Kappa's agreement from the diagonal.
    double po = 0.0;
    double pe = 0.0;
    bool kappa = false;
    if (square && f.kappa) {
        double diagonal = 0.0;
        double chance = 0.0;
        for (int32_t i = 1; i <= R; ++i) {
            diagonal += t.x(i, i);
            chance += t.r(i) * t.c(i) / N;
        }
        po = diagonal / N;
        pe = chance / N;
        kappa = pe != 1.0;
    }

    // Sweep A.
    const bool symmetry = square && f.symmetry;
    ChiSquareResult& chi = out.chi;
    CountLogs joint;
    joint.Start(N);
    double hrc = 0.0;
    double ka = 0.0;
    double kb = 0.0;
    double sbar = 0.0;
    double tbar = 0.0;
    // The default print items ask for the chi-square alone: its loop then holds nothing else.
    const bool others = f.likelihood || symmetry || kappa || f.uncertainty || f.rho || f.ordinal;
    const auto sweep = [&](auto with_others) {
        constexpr bool kOthers = decltype(with_others)::value;
        EachRow(t, [&](int32_t i, double ri, double si, const double* x_row) {
            double* cum_row = &cum[static_cast<std::size_t>(i - 1) * Cz];
            const bool kappa_row = kappa && ri > 0.0;
            double running = 0.0;
            // The sums in locals for the row (the cells' pointer could alias them otherwise).
            double pearson = chi.pearson;
            double likelihood = chi.likelihood;
            double symmetric = chi.symmetry;
            int32_t low = chi.low_expected;
            double hrc_row = hrc;
            double kb_row = kb;
            double sbar_row = sbar;
            double tbar_row = tbar;
            for (int32_t j = 1; j <= C; ++j) {
                const double x = x_row[j - 1];
                const double e = col_share[j - 1] * ri;
                if (!(e <= 0.0)) {
                    if (e < 5.0) {
                        ++low;
                    }
                    pearson += (x - e) * (x - e) / e;
                    if constexpr (kOthers) {
                        if (x > 0.0 && f.likelihood) {
                            likelihood += x * std::log(x / e);
                        }
                        if (x > 0.0 && e > 0.0 && f.uncertainty) {
                            hrc_row -= joint.Term(x);
                        }
                        if (symmetry && i < j) {
                            const double y = t.x(j, i);
                            if (x + y != 0.0) {
                                symmetric += (x - y) * (x - y) / (x + y);
                            }
                        }
                    }
                }
                if constexpr (kOthers) {
                    if (kappa_row && i != j && t.c(j) > 0.0 && x > 0.0) {
                        const double w = row_share[j - 1] + col_share[i - 1];
                        kb_row += (x / N) * w * w;
                    }
                    if (f.rho) {
                        sbar_row += x * si;
                        tbar_row += x * col_rank[j - 1];
                    }
                    if (f.ordinal) {
                        running += x;
                        cum_row[j - 1] =
                            running + (i > 1 ? cum_row[static_cast<std::ptrdiff_t>(j - 1) - C] : 0.0);
                    }
                }
            }
            chi.pearson = pearson;
            chi.likelihood = likelihood;
            chi.symmetry = symmetric;
            chi.low_expected = low;
            hrc = hrc_row;
            kb = kb_row;
            sbar = sbar_row;
            tbar = tbar_row;
            if (kappa_row) {
                const double term = (1.0 - pe) - (ri / N + t.c(i) / N) * (1.0 - po);
                ka += (t.x(i, i) / N) * term * term;
            }
        });
    };
    if (others) {
        sweep(std::true_type{});
    } else {
        sweep(std::false_type{});
    }
    chi.likelihood *= 2.0;
    if (kappa) {
        const double e = po * pe - 2.0 * pe + po;
        double vk = (1.0 - po) * (1.0 - po) * kb + ka - e * e;
        if (vk < 0.0) {
            vk = 0.0;
        }
        out.kappa =
            Estimate{(po - pe) / (1.0 - pe), std::sqrt(vk) / (std::sqrt(N) * (1.0 - pe) * (1.0 - pe))};
    }
    sbar /= N;
    tbar /= N;

    if (!f.uncertainty && !f.ordinal && !f.rho) {
        return out;
    }

    // Sweep B.
    const bool uncertainty = f.uncertainty && hc != 0.0;
    CountLogs row_logs;
    OrdinalResult& o = out.ordinal;
    double su = 0.0;
    double sr = 0.0;
    double st = 0.0;
    double srt = 0.0;
    EachRow(t, [&](int32_t i, double ri, double si, const double* x_row) {
        const std::optional<ConcordanceRow> k =
            f.ordinal ? std::optional<ConcordanceRow>(std::in_place, cum, i, R, C) : std::nullopt;
        const bool uncertainty_row = uncertainty && ri > 0.0;
        row_logs.Start(ri);
        for (int32_t j = 1; j <= C; ++j) {
            const double x = x_row[j - 1];
            if (uncertainty_row && t.c(j) > 0.0 && x > 0.0) {
                const double term = hc * row_logs.Log(x) + (hr - hrc) * col_log[j - 1];
                su += x * term * term;
            }
            if (k) {
                o.P += x * k->A(j);
                o.Q += x * k->D(j);
            }
            if (f.rho) {
                const double tj = col_rank[j - 1];
                sr += x * (si - sbar) * (si - sbar);
                st += x * (tj - tbar) * (tj - tbar);
                srt += x * (si - sbar) * (tj - tbar);
            }
        }
    });
    if (uncertainty) {
        out.uncertainty = Estimate{(hr + hc - hrc) / hc, std::sqrt(su) / (N * hc * hc)};
    }

    if (!f.ordinal && !f.rho) {
        return out;
    }

    // Sweep C.
    const double P = o.P;
    const double Q = o.Q;
    const OrdinalWeights ow = WeightsOf(o, s);
    const double wr = ow.wr;
    const double wc = ow.wc;
    const double w = ow.w;
    const double tau_b = ow.tau_b;
    const bool rho = f.rho && sr * st > 0.0;
    const double w_rho = rho ? std::sqrt(sr * st) : 0.0;
    OrdinalSums v;
    double s_rho = 0.0;
    EachRow(t, [&](int32_t i, double ri, double si, const double* x_row) {
        const double ds = si - sbar;
        const std::optional<ConcordanceRow> k =
            f.ordinal ? std::optional<ConcordanceRow>(std::in_place, cum, i, R, C) : std::nullopt;
        for (int32_t j = 1; j <= C; ++j) {
            const double x = x_row[j - 1];
            if (k) {
                const double a = k->A(j);
                const double d = k->D(j);
                const double g = Q * a - P * d;
                v.g += x * g * g;
                const double margin = ri > 0.0 && t.c(j) > 0.0 ? ri * wc + t.c(j) * wr : 0.0;
                const double b = 2.0 * w * (a - d) + tau_b * margin;
                v.b += x * b * b;
                v.c += x * (a - d) * (a - d);
                const double e = wr * (a - d) - (P - Q) * (N - ri);
                v.d += x * e * e;
            }
            if (rho) {
                const double dt = col_rank[j - 1] - tbar;
                const double vr = dt * dt * sr + ds * ds * st;
                const double term = w_rho * ds * dt - srt * vr / (2.0 * w_rho);
                s_rho += x * term * term;
            }
        }
    });
    if (f.ordinal) {
        FinishOrdinal(t, s, v, o);
    }
    if (rho) {
        s_rho = s_rho < 0.0 ? 0.0 : s_rho;
        out.rho = Estimate{srt / w_rho, std::sqrt(s_rho) / (w_rho * w_rho)};
    }
    return out;
}

} // namespace korva::stats
