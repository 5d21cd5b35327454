// Monte Carlo p-values (see monte_carlo.hpp).
#include "exact/monte_carlo.hpp"

#include "exact/tasks.hpp"
#include "runtime/interrupts.hpp"

#include <algorithm>
#include <atomic>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <random>

namespace hostk::exact {

namespace {

// The SplitMix64 step: a one-to-one mixing of 64 bits, so different inputs keep different outputs.
uint64_t SplitMix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

namespace bp = boost::math::policies;
using Quiet = bp::policy<bp::domain_error<bp::ignore_error>, bp::overflow_error<bp::ignore_error>,
                         bp::evaluation_error<bp::ignore_error>, bp::promote_double<false>>;

// Each tail gets (1 - 0.99) / 2 = 0.005. The ends are set by hand because the beta quantile needs
// both parameters positive: 0 hits of 1000 give 0 to about 0.0053, and n = 0 gives the whole range
// 0 to 1.
void ClopperPearson(int64_t hits, int64_t n, double& lower, double& upper) {
    const double a = (1.0 - kMonteCarloLevel) / 2.0;
    const auto k = static_cast<double>(hits);
    const auto m = static_cast<double>(n);
    lower = hits == 0 ? 0.0 : boost::math::ibeta_inv(k, m - k + 1.0, a, Quiet());
    upper = hits == n ? 1.0 : boost::math::ibeta_inv(k + 1.0, m - k, 1.0 - a, Quiet());
}

} // namespace

TableSampler::TableSampler(const WholeTable& t, const std::vector<double>& lnfact) : t_(t), lnf_(lnfact) {}

// Turns one uniform number into a count by subtracting probabilities from u until it is used up.
// With 5 draws, 4 successes and a population of 10 the mode is 6 * 5 / 12 = 2 with probability
// 0.476; u = 0.8 leaves 0.324, the count 1 takes 0.238, and the count 3 uses up the rest, so 3 is
// returned.
int64_t TableSampler::Hypergeometric(double u, int64_t draws, int64_t successes, int64_t population) const {
    const int64_t failures = population - successes;
    const int64_t lo = std::max<int64_t>(0, draws - failures);
    const int64_t hi = std::min(draws, successes);
    if (lo >= hi) {
        return lo;
    }
    const auto lnf = [&](int64_t n) { return lnf_[static_cast<std::size_t>(n)]; };
    // Starting from the most probable count keeps the search short and pm away from underflow; a
    // start of 0 would stay 0 through the ratios below.
    const int64_t mode = std::clamp<int64_t>((draws + 1) * (successes + 1) / (population + 2), lo, hi);
    const double pm =
        std::exp(lnf(successes) - lnf(mode) - lnf(successes - mode) + lnf(failures) - lnf(draws - mode) -
                 lnf(failures - draws + mode) - lnf(population) + lnf(draws) + lnf(population - draws));
    // The inverse of the distribution function, searched outward from the mode.
    u -= pm;
    if (u <= 0.0) {
        return mode;
    }
    const auto d = static_cast<double>(draws);
    const auto s = static_cast<double>(successes);
    const auto f = static_cast<double>(failures);
    int64_t down = mode;
    int64_t up = mode;
    double p_down = pm;
    double p_up = pm;
    while (down > lo || up < hi) {
        if (down > lo) {
            const auto x = static_cast<double>(down);
            // The ratio of the probabilities of x - 1 and x, which spares the factorials; the
            // upward step uses that of x + 1 and x.
            p_down *= x * (f - d + x) / ((s - x + 1.0) * (d - x + 1.0));
            --down;
            u -= p_down;
            if (u <= 0.0) {
                return down;
            }
        }
        if (up < hi) {
            const auto x = static_cast<double>(up);
            p_up *= (s - x) * (d - x) / ((x + 1.0) * (f - d + x + 1.0));
            ++up;
            u -= p_up;
            if (u <= 0.0) {
                return up;
            }
        }
    }
    // Reached when rounding leaves a trace of u after the whole range has been summed.
    return mode;
}

MonteCarloAnswer MonteCarlo(const WholeTable& t, const std::vector<double>& lnfact, int64_t tables,
                            uint64_t seed, int32_t threads) {
    MonteCarloAnswer a;
    if (tables <= 0) {
        return a;
    }
    std::array<Ordering, kCriteria> orderings;
    for (int32_t c = 0; c < kCriteria; ++c) {
        orderings[static_cast<std::size_t>(c)] = MakeOrdering(t, static_cast<Criterion>(c), lnfact);
    }
    // Rounded up, the last block taking what is left: 1000 tables make 4 blocks, the last of 232.
    const int64_t blocks = (tables + kBlockTables - 1) / kBlockTables;
    const int32_t workers =
        static_cast<int32_t>(std::min<int64_t>(blocks, threads > 0 ? threads : ProcessCpus()));
    std::atomic<bool> stop{false};
    // Each worker counts in its own entry, so the hits need no lock; they are summed after
    // RunTasks returns.
    struct Worker {
        std::array<int64_t, kCriteria> hits{};
        int64_t drawn = 0;
        std::vector<int64_t> cells;
    };
    std::vector<Worker> own(static_cast<std::size_t>(workers));
    const TableSampler sampler(t, lnfact);
    RunTasks(blocks, workers, [&](int64_t b, int32_t worker) {
        // Looked at only before a block, so a block counts whole or not at all, and p stays a
        // share of the tables really drawn.
        if (stop.load(std::memory_order_relaxed) || out::StopPending()) {
            stop.store(true);
            return;
        }
        Worker& w = own[static_cast<std::size_t>(worker)];
        // Draw changes the column totals left in the sampler, so each block works on a copy.
        TableSampler draw = sampler;
        // The block number is mixed before it meets the seed: with a plain exclusive or, seed 5
        // block 1 and seed 4 block 0 would share a generator.
        std::mt19937_64 gen(SplitMix(seed ^ SplitMix(static_cast<uint64_t>(b) + 1)));
        // The half added to the top 53 bits keeps the number above 0.
        const auto uniform = [&gen] { return (static_cast<double>(gen() >> 11) + 0.5) * 0x1.0p-53; };
        const int64_t n = std::min(kBlockTables, tables - b * kBlockTables);
        for (int64_t k = 0; k < n; ++k) {
            draw.Draw(uniform, w.cells);
            for (std::size_t c = 0; c < kCriteria; ++c) {
                const Ordering& o = orderings[c];
                double s = 0.0;
                for (int32_t i = 0; i < t.R; ++i) {
                    for (int32_t j = 0; j < t.C; ++j) {
                        s += o.Cell(i, j,
                                    w.cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(t.C) +
                                            static_cast<std::size_t>(j)]);
                    }
                }
                // A table that ties with the threshold counts as a hit.
                w.hits[c] += s >= o.threshold ? 1 : 0;
            }
        }
        w.drawn += n;
    });
    a.stopped = stop.load();
    for (const Worker& w : own) {
        a.tables += w.drawn;
        for (std::size_t c = 0; c < kCriteria; ++c) {
            a.hits[c] += w.hits[c];
        }
    }
    for (std::size_t c = 0; c < kCriteria; ++c) {
        // A stop before the first block leaves no tables: p is then 0 and the limits 0 and 1.
        a.p[c] = a.tables > 0 ? static_cast<double>(a.hits[c]) / static_cast<double>(a.tables) : 0.0;
        ClopperPearson(a.hits[c], a.tables, a.lower[c], a.upper[c]);
    }
    return a;
}

} // namespace hostk::exact
