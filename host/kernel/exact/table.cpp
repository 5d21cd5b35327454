// The whole-count table and its orderings (see table.hpp).
#include "exact/table.hpp"

#include <algorithm>
#include <cmath>

namespace hostk::exact {

// Turns a raw grid of counts into a compact whole table, then builds the per-cell scores by which
// tables with the same margins are ranked. MakeWholeTable validates the input and strips zero rows
// and columns; LogFactorials is sized by the resulting N and feeds MakeOrdering, which fills f and
// the weights, scores the table through Score and sets the threshold just below that score. On
// failure the output stays an empty table, while a grid of zeros passes as Whole with R, C and N
// all 0.
TableCheck MakeWholeTable(const double* counts, int32_t R, int32_t C, WholeTable& out) {
    out = WholeTable{};
    if (counts == nullptr || R <= 0 || C <= 0) {
        return TableCheck::NotWhole;
    }
    std::vector<int64_t> row(static_cast<std::size_t>(R), 0);
    std::vector<int64_t> col(static_cast<std::size_t>(C), 0);
    int64_t N = 0;
    for (int32_t i = 0; i < R; ++i) {
        for (int32_t j = 0; j < C; ++j) {
            const double x = counts[static_cast<std::size_t>(i) * static_cast<std::size_t>(C) +
                                    static_cast<std::size_t>(j)];
            if (!std::isfinite(x) || x < 0.0 || x != std::floor(x)) {
                return TableCheck::NotWhole;
            }
            // Tested before the cast, so the conversion to int64_t stays in range and the running
            // total cannot overflow.
            if (x > static_cast<double>(kMaxTotal)) {
                return TableCheck::TooLarge;
            }
            const auto v = static_cast<int64_t>(x);
            row[static_cast<std::size_t>(i)] += v;
            col[static_cast<std::size_t>(j)] += v;
            N += v;
            if (N > kMaxTotal) {
                return TableCheck::TooLarge;
            }
        }
    }
    for (int32_t i = 0; i < R; ++i) {
        if (row[static_cast<std::size_t>(i)] == 0) {
            continue;
        }
        out.row.push_back(row[static_cast<std::size_t>(i)]);
        for (int32_t j = 0; j < C; ++j) {
            // Cells are kept only where the column total is positive, matching the columns pushed
            // below. The rows {1, 0, 2} and {0, 0, 0} give R = 1, C = 2 and cells {1, 2}.
            if (col[static_cast<std::size_t>(j)] > 0) {
                out.cells.push_back(
                    static_cast<int64_t>(counts[static_cast<std::size_t>(i) * static_cast<std::size_t>(C) +
                                                static_cast<std::size_t>(j)]));
            }
        }
    }
    for (int32_t j = 0; j < C; ++j) {
        if (col[static_cast<std::size_t>(j)] > 0) {
            out.col.push_back(col[static_cast<std::size_t>(j)]);
        }
    }
    out.R = static_cast<int32_t>(out.row.size());
    out.C = static_cast<int32_t>(out.col.size());
    out.N = N;
    return TableCheck::Whole;
}

std::vector<double> LogFactorials(int64_t N) {
    std::vector<double> v(static_cast<std::size_t>(N) + 1);
    for (int64_t n = 0; n <= N; ++n) {
        // lgamma(n + 1) is ln n!, so the vector has N + 1 entries and starts at 0.
        v[static_cast<std::size_t>(n)] = std::lgamma(static_cast<double>(n) + 1.0);
    }
    return v;
}

Ordering MakeOrdering(const WholeTable& t, Criterion criterion, const std::vector<double>& lnfact) {
    Ordering o;
    o.criterion = criterion;
    const auto n = static_cast<std::size_t>(t.N) + 1;
    o.row_weight.assign(static_cast<std::size_t>(t.R), 1.0);
    o.col_weight.assign(static_cast<std::size_t>(t.C), 1.0);
    // No cell can exceed N, so N + 1 entries cover every lookup; for kProbability lnfact must be
    // at least as long.
    o.f.resize(n);
    for (std::size_t x = 0; x < n; ++x) {
        const auto v = static_cast<double>(x);
        switch (criterion) {
        case kProbability:
            o.f[x] = lnfact[x];
            break;
        case kPearson:
            o.f[x] = v * v;
            break;
        case kLikelihood:
            // Zero is split off because 0 * log(0) would be NaN; the limit of x ln x there is 0.
            o.f[x] = x == 0 ? 0.0 : v * std::log(v);
            break;
        }
    }
    const double N = static_cast<double>(t.N);
    if (criterion == kPearson) {
        for (int32_t i = 0; i < t.R; ++i) {
            o.row_weight[static_cast<std::size_t>(i)] =
                1.0 / static_cast<double>(t.row[static_cast<std::size_t>(i)]);
        }
        for (int32_t j = 0; j < t.C; ++j) {
            o.col_weight[static_cast<std::size_t>(j)] =
                1.0 / static_cast<double>(t.col[static_cast<std::size_t>(j)]);
        }
    }
    // Needs f and both weights complete, since Score reads them through Cell.
    const double s = Score(t, o);
    // Sums of the same cells in another order differ in their last bits.
    const double rounding = 1e-12 * std::abs(s);
    switch (criterion) {
    case kProbability:
        // P <= P_obs (1 + tol)  <=>  score >= s - ln(1 + tol).
        o.scale = 1.0;
        o.threshold = s - std::log1p(kTieTolerance) - rounding;
        break;
    case kPearson: {
        // X^2 = N s - N >= X^2_obs (1 - tol).
        const double x2 = std::max(N * s - N, 0.0);
        o.scale = std::max(x2, 1.0) / N;
        o.threshold = s - kTieTolerance * x2 / N - rounding;
        break;
    }
    case kLikelihood: {
        double base = N * std::log(N);
        for (const int64_t r : t.row) {
            base -= static_cast<double>(r) * std::log(static_cast<double>(r));
        }
        for (const int64_t c : t.col) {
            base -= static_cast<double>(c) * std::log(static_cast<double>(c));
        }
        const double g2 = std::max(2.0 * (s + base), 0.0);
        // G^2 moves by twice the score, hence the halving here and in the threshold; the floor of
        // 1 keeps scale positive when g2 is 0.
        o.scale = std::max(g2, 1.0) / 2.0;
        o.threshold = s - kTieTolerance * g2 / 2.0 - rounding;
        break;
    }
    }
    return o;
}

double Score(const WholeTable& t, const Ordering& o) {
    double s = 0.0;
    for (int32_t i = 0; i < t.R; ++i) {
        for (int32_t j = 0; j < t.C; ++j) {
            s += o.Cell(i, j, t.At(i, j));
        }
    }
    return s;
}

} // namespace hostk::exact
