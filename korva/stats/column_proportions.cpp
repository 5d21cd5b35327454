// Column-proportion tests (see column_proportions.hpp). The probability of z is the two-sided normal
// one. Without a survey design the weights are counts and the pooled test is made; under one, the
// difference of the two shares is tested with its design-based variance (design_variance.hpp).
#include "korva/stats/column_proportions.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/stats/design_variance.hpp"

#include <cmath>

namespace korva::stats {

// Tests pairs of columns within one row of a table and turns the outcome into letters for a cell.
// RowPairProbabilities takes z from the pooled or the design-based test, depending on whether
// in.design is empty, and adjusts the resulting probabilities over the whole row. CellLetters then
// reads that row's pair_p, so it has to be filled for row i first. Only the entries with j < k
// carry results, and a negative one means no test.
std::optional<double> PooledProportionZ(const TwoWayTable& t, int32_t i, int32_t j, int32_t k) {
    const double cj = t.c(j);
    const double ck = t.c(k);
    if (!(cj > 0.0) || !(ck > 0.0)) {
        return std::nullopt;
    }
    const double p = (t.x(i, j) + t.x(i, k)) / (cj + ck);
    const double v = p * (1.0 - p) * (1.0 / cj + 1.0 / ck);
    if (!(v > 0.0)) {
        return std::nullopt;
    }
    return (t.x(i, j) / cj - t.x(i, k) / ck) / std::sqrt(v);
}

std::optional<double> DesignProportionZ(const TwoWayTable& t, std::span<const double> s, int32_t i, int32_t j,
                                        int32_t k, std::span<double> l) {
    const double cj = t.c(j);
    const double ck = t.c(k);
    if (!(cj > 0.0) || !(ck > 0.0)) {
        return std::nullopt;
    }
    const double pj = t.x(i, j) / cj;
    const double pk = t.x(i, k) / ck;
    const auto C = static_cast<std::size_t>(t.C);
    const std::size_t K = static_cast<std::size_t>(t.R) * C;
    // RowPairProbabilities hands the same work space to each pair, so entries left from the
    // previous pair would otherwise enter this variance.
    for (std::size_t c = 0; c < K; ++c) {
        l[c] = 0.0;
    }
    for (int32_t a = 1; a <= t.R; ++a) {
        // With p_j = 0.25 and c_j = 40, the cell in row i gets 0.75 / 40 = 0.01875 and the
        // column's other cells get -0.25 / 40 = -0.00625. Column k has the opposite sign, and j
        // and k must differ or its entries would overwrite these.
        const double in_row = a == i ? 1.0 : 0.0;
        const std::size_t row = static_cast<std::size_t>(a - 1) * C;
        l[row + static_cast<std::size_t>(j - 1)] = (in_row - pj) / cj;
        l[row + static_cast<std::size_t>(k - 1)] = -(in_row - pk) / ck;
    }
    const double v = LinearVariance(s, l.first(K));
    if (!(v > 0.0)) {
        return std::nullopt;
    }
    return (pj - pk) / std::sqrt(v);
}

void RowPairProbabilities(const TwoWayTable& t, int32_t i, const RowTestInputs& in, std::span<double> pair_p,
                          std::span<double> sorted, std::span<double> stepped) {
    const double base = in.base;
    const auto C = static_cast<std::size_t>(t.C);
    for (std::size_t k = 0; k < C * C; ++k) {
        pair_p[k] = -1.0;
    }
    for (int32_t j = 1; j <= t.C; ++j) {
        for (int32_t k = j + 1; k <= t.C; ++k) {
            if (!ColumnTested(t, in.column_cases, j, base) || !ColumnTested(t, in.column_cases, k, base)) {
                continue;
            }
            const std::optional<double> z = in.design.empty()
                                                ? PooledProportionZ(t, i, j, k)
                                                : DesignProportionZ(t, in.design, i, j, k, in.design_work);
            if (!z) {
                continue;
            }
            const double p = TwoSidedNormalProbability(*z);
            // A probability flagged as missing leaves the pair at -1, as if untested.
            if (!host::MISD_EX(p)) {
                pair_p[static_cast<std::size_t>(j - 1) * C + static_cast<std::size_t>(k - 1)] = p;
            }
        }
    }
    // Runs once the row's pairs are all in, with the -1 entries still among them; CellLetters
    // relies on those staying negative.
    AdjustProbabilities(pair_p.first(C * C), in.method, sorted, stepped);
}

int32_t CellLetters(const TwoWayTable& t, int32_t i, int32_t j, std::span<const double> pair_p, char* out,
                    int32_t capacity) {
    const auto C = static_cast<std::size_t>(t.C);
    int32_t n = 0;
    // The bound keeps one place for the NUL, which is written even when the loop never runs, so
    // capacity must be at least 1.
    for (int32_t k = 1; k <= t.C && n + 1 < capacity; ++k) {
        if (k == j || ColumnLetter(k) == '\0') {
            continue;
        }
        // The smaller column comes first because only that half is filled: with C = 3, j = 3 and k
        // = 1 read index 0 * 3 + 2 = 2.
        const std::size_t a = static_cast<std::size_t>((j < k ? j : k) - 1);
        const std::size_t b = static_cast<std::size_t>((j < k ? k : j) - 1);
        const double p = pair_p[a * C + b];
        // The sign test comes first, so an untested pair, such as one with an empty column, never
        // reaches the divisions. Equal shares give neither cell a letter.
        if (p < 0.0 || !(t.x(i, j) / t.c(j) > t.x(i, k) / t.c(k))) {
            continue;
        }
        // Both bounds are strict: exactly 0.05 gives a lower-case letter and exactly 0.10 gives
        // none.
        if (p < 0.05) {
            out[n++] = ColumnLetter(k);
        } else if (p < 0.10) {
            out[n++] = static_cast<char>(ColumnLetter(k) - 'A' + 'a');
        }
    }
    out[n] = '\0';
    return n;
}

} // namespace korva::stats
