// The relaxed bounds of the rest of the score (see bounds.hpp).
#include "exact/bounds.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace hostk::exact {

RelaxedBounds::RelaxedBounds(const WholeTable& t, const Ordering& o)
    : t_(t), o_(o), R_(t.R), C_(t.C), scratch_(static_cast<std::size_t>(std::max(t.R, t.C))),
      scratch_w_(scratch_.size()) {}

//! The least sum of w_i f(x_i) with sum x = total and 0 <= x_i <= caps_i (f convex): the greedy fill
//! by the smallest next step. n entries of scratch_ and scratch_w_.
double RelaxedBounds::LeastFill(std::size_t n, int64_t total) {
    if (std::all_of(scratch_w_.begin(), scratch_w_.begin() + static_cast<std::ptrdiff_t>(n),
                    [&](double w) { return w == scratch_w_[0]; })) {
        return scratch_w_[0] * EvenFill(n, total);
    }
    std::vector<int64_t>& x = fill_;
    x.assign(n, 0);
    double sum = 0.0;
    for (int64_t u = 0; u < total; ++u) {
        std::size_t best = n;
        double step = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i] < scratch_[i]) {
                const double d = scratch_w_[i] * (F(x[i] + 1) - F(x[i]));
                if (best == n || d < step) {
                    best = i;
                    step = d;
                }
            }
        }
        ++x[best];
        sum += step;
    }
    return sum;
}

//! LeastFill with equal weights: the counts as even as the caps allow.
double RelaxedBounds::EvenFill(std::size_t n, int64_t total) {
    std::sort(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
    double sum = 0.0;
    auto left = static_cast<int64_t>(n);
    for (std::size_t i = 0; i < n; ++i, --left) {
        const int64_t level = total / left;
        if (scratch_[i] <= level) {
            sum += F(scratch_[i]);
            total -= scratch_[i];
            continue;
        }
        const int64_t extra = total - level * left;
        return sum + static_cast<double>(extra) * F(level + 1) + static_cast<double>(left - extra) * F(level);
    }
    return sum;
}

//! The largest sum of f(x_i) under the same constraints, times the largest weight: the counts piled on
//! the largest caps.
double RelaxedBounds::MostFill(std::size_t n, int64_t total) {
    std::sort(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n), std::greater<>());
    const double w =
        *std::max_element(scratch_w_.begin(), scratch_w_.begin() + static_cast<std::ptrdiff_t>(n));
    double sum = 0.0;
    for (std::size_t i = 0; i < n && total > 0; ++i) {
        const int64_t v = std::min(scratch_[i], total);
        sum += F(v);
        total -= v;
    }
    return w * sum;
}

void RelaxedBounds::LoadRows(const int32_t* key) {
    for (int32_t i = 0; i < R_; ++i) {
        scratch_[static_cast<std::size_t>(i)] = key[i];
        scratch_w_[static_cast<std::size_t>(i)] = RowWeight(i);
    }
}
void RelaxedBounds::LoadColumns(int32_t k) {
    for (int32_t j = k; j < C_; ++j) {
        scratch_[static_cast<std::size_t>(j - k)] = Col(j);
        scratch_w_[static_cast<std::size_t>(j - k)] = ColWeight(j);
    }
}

//! The least and the largest rest of the score at a node of stage k with totals key.
std::array<double, 2> RelaxedBounds::At(const int32_t* key, int32_t k) {
    const double least = std::max({ByColumns(key, k, &RelaxedBounds::LeastFill),
                                   ByRows(key, k, &RelaxedBounds::LeastFill), LeastByMultipliers(key, k)});
    const double most =
        std::min(ByColumns(key, k, &RelaxedBounds::MostFill), ByRows(key, k, &RelaxedBounds::MostFill));
    return {least, most};
}

//! The relaxation without the row totals: each column filled on its own from the caps of the rows.
double RelaxedBounds::ByColumns(const int32_t* key, int32_t k, Fill fill) {
    double sum = 0.0;
    for (int32_t j = k; j < C_; ++j) {
        LoadRows(key);
        sum += ColWeight(j) * (this->*fill)(static_cast<std::size_t>(R_), Col(j));
    }
    return sum;
}
//! The relaxation without the column totals: each row filled on its own from the columns' totals.
double RelaxedBounds::ByRows(const int32_t* key, int32_t k, Fill fill) {
    double sum = 0.0;
    for (int32_t i = 0; i < R_; ++i) {
        LoadColumns(k);
        sum += RowWeight(i) * (this->*fill)(static_cast<std::size_t>(C_ - k), key[i]);
    }
    return sum;
}

//! min over x in [0, cap] of a f(x) - lambda x (convex): from an estimate of the turning point, the
//! steps downhill.
double RelaxedBounds::CellLeast(double a, double lambda, int64_t cap) {
    double guess = 0.0;
    switch (o_.criterion) {
    case kProbability: // step ln(x + 1)
        guess = std::exp(std::min(lambda, 40.0)) - 1.0;
        break;
    case kLikelihood: // step about ln x + 1
        guess = std::exp(std::min(lambda - 1.0, 40.0));
        break;
    case kPearson: // step a (2x + 1)
        guess = (lambda / a - 1.0) / 2.0;
        break;
    }
    int64_t x = static_cast<int64_t>(std::clamp(guess, 0.0, static_cast<double>(cap)));
    const auto g = [&](int64_t v) { return a * F(v) - lambda * static_cast<double>(v); };
    double best = g(x);
    while (x < cap && g(x + 1) < best) {
        best = g(++x);
    }
    while (x > 0 && g(x - 1) < best) {
        best = g(--x);
    }
    cell_x_ = x;
    return best;
}

//! A Lagrangian bound: for any multipliers u (rows) and v (columns), the sum over the cells of
//! min (score - (u_i + v_j) x) plus sum u r' + sum v c is at most the least rest. The multipliers start
//! where the turning points are the independence counts r' c / n and are refitted twice to the
//! margins; the best of the three bounds is kept.
double RelaxedBounds::LeastByMultipliers(const int32_t* key, int32_t k) {
    const std::size_t nr = static_cast<std::size_t>(R_);
    const std::size_t nc = static_cast<std::size_t>(C_ - k);
    u_.assign(nr, 0.0);
    v_.assign(nc, 0.0);
    row_sum_.assign(nr, 0.0);
    col_sum_.assign(nc, 0.0);
    double n = 0.0;
    for (int32_t i = 0; i < R_; ++i) {
        n += key[i];
    }
    const bool pearson = o_.criterion == kPearson;
    const double shift = o_.criterion == kLikelihood ? 1.0 : 0.0;
    for (std::size_t i = 0; i < nr; ++i) {
        const double r = key[i];
        u_[i] =
            r <= 0.0 ? 0.0 : (pearson ? 2.0 * r / (n * static_cast<double>(t_.row[i])) : std::log(r) + shift);
    }
    for (std::size_t j = 0; j < nc; ++j) {
        v_[j] = pearson ? 0.0 : std::log(static_cast<double>(Col(k + static_cast<int32_t>(j))) / n);
    }
    double best = -std::numeric_limits<double>::infinity();
    for (int32_t round = 0; round < 3; ++round) {
        std::fill(row_sum_.begin(), row_sum_.end(), 0.0);
        std::fill(col_sum_.begin(), col_sum_.end(), 0.0);
        double bound = 0.0;
        for (std::size_t i = 0; i < nr; ++i) {
            bound += u_[i] * key[i];
            if (key[i] == 0) {
                continue;
            }
            for (std::size_t j = 0; j < nc; ++j) {
                const int32_t col = k + static_cast<int32_t>(j);
                const double a = RowWeight(static_cast<int32_t>(i)) * ColWeight(col);
                bound += CellLeast(a, u_[i] + v_[j], std::min<int64_t>(key[i], Col(col)));
                row_sum_[i] += static_cast<double>(cell_x_);
                col_sum_[j] += static_cast<double>(cell_x_);
            }
        }
        for (std::size_t j = 0; j < nc; ++j) {
            bound += v_[j] * static_cast<double>(Col(k + static_cast<int32_t>(j)));
        }
        best = std::max(best, bound);
        // Refit: a row (column) that takes too little gets a larger multiplier.
        for (std::size_t i = 0; i < nr; ++i) {
            if (key[i] > 0) {
                const double ratio = (key[i] + 0.5) / (row_sum_[i] + 0.5);
                u_[i] = pearson ? u_[i] * ratio : u_[i] + 0.5 * std::log(ratio);
            }
        }
        for (std::size_t j = 0; j < nc; ++j) {
            const double ratio =
                (static_cast<double>(Col(k + static_cast<int32_t>(j))) + 0.5) / (col_sum_[j] + 0.5);
            v_[j] = pearson ? v_[j] + 0.5 * (ratio - 1.0) * std::abs(u_[0]) : v_[j] + 0.5 * std::log(ratio);
        }
    }
    return best;
}

} // namespace hostk::exact
