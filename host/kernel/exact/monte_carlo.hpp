// Monte Carlo p-values of a two-way table: tables drawn at random with the observed margins (each cell
// from its conditional hypergeometric distribution, row by row, as in Patefield's algorithm), counted
// under the three orderings of table.hpp, with a Clopper-Pearson confidence interval for each.
//
// Owner: host kernel (exact tests). Callers: ops_exact.cpp, the tests and the benchmark.
//
// The tables are drawn in blocks of kBlockTables, block b from its own generator seeded by the seed and
// b, and the threads take blocks in turn; the counts are whole numbers, so the answer for a seed does not
// depend on the number of threads.
#pragma once

#include "exact/table.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace hostk::exact {

inline constexpr int64_t kBlockTables = 256;
inline constexpr double kMonteCarloLevel = 0.99;

struct MonteCarloAnswer {
    int64_t tables = 0;
    std::array<int64_t, kCriteria> hits{}; //!< tables that count, per criterion
    std::array<double, kCriteria> p{};     //!< hits / tables
    std::array<double, kCriteria> lower{}; //!< 99% Clopper-Pearson limits of p
    std::array<double, kCriteria> upper{};
    bool stopped = false; //!< a stop request ended the draws
};

//! threads: 0 for the CPUs of the process. lnfact: LogFactorials(t.N). A stop request (polled between
//! blocks) ends the draws early with stopped set.
MonteCarloAnswer MonteCarlo(const WholeTable& t, const std::vector<double>& lnfact, int64_t tables,
                            uint64_t seed, int32_t threads);

//! Draws one table with t's margins into cells (R x C) with the generator state of a block.
class TableSampler {
  public:
    TableSampler(const WholeTable& t, const std::vector<double>& lnfact);
    //! u: uniform numbers in (0, 1), one per call.
    template <class Uniform> void Draw(Uniform&& u, std::vector<int64_t>& cells);

  private:
    int64_t Hypergeometric(double u, int64_t draws, int64_t successes, int64_t population) const;
    const WholeTable& t_;
    const std::vector<double>& lnf_;
    std::vector<int64_t> left_;
};

template <class Uniform> void TableSampler::Draw(Uniform&& u, std::vector<int64_t>& cells) {
    const auto R = static_cast<std::size_t>(t_.R);
    const auto C = static_cast<std::size_t>(t_.C);
    cells.resize(R * C);
    left_.assign(t_.col.begin(), t_.col.end());
    int64_t population = t_.N;
    for (std::size_t i = 0; i + 1 < R; ++i) {
        int64_t draws = t_.row[i];
        int64_t pop = population;
        for (std::size_t j = 0; j + 1 < C; ++j) {
            const int64_t x = Hypergeometric(u(), draws, left_[j], pop);
            cells[i * C + j] = x;
            pop -= left_[j];
            left_[j] -= x;
            draws -= x;
        }
        cells[i * C + C - 1] = draws;
        left_[C - 1] -= draws;
        population -= t_.row[i];
    }
    for (std::size_t j = 0; j < C; ++j) {
        cells[(R - 1) * C + j] = left_[j];
    }
}

} // namespace hostk::exact
