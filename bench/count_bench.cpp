// Micro-benchmarks of the case pass's counting and of lattice completion, on in-memory cases (no data
// file): AddCase into a 300 x 12 and a 2 x 2 table, and completing a 1000 x 1000 lattice of which 1% of
// the cells occurred.
#include "korva/cells/add_case.hpp"
#include "korva/cells/cell_store.hpp"
#include "korva/cells/lattice.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>
#include <random>
#include <vector>

namespace {

using korva::CellStore;

//! A CellStore over vectors with its index sized from host memory.
struct Store {
    std::vector<int32_t> factor_vars, level_count, level_codes, level_cursor;
    std::vector<float> cell_freq, cell_levels;
    std::vector<double> factor_values;
    CellStore s;

    Store(int32_t factors, int32_t max_levels, int32_t max_cells) {
        s.NumFactors = factors;
        s.MaxLevels = max_levels;
        s.MaxCells = max_cells;
        s.WorkCols = std::max(3, factors);
        factor_vars.assign(static_cast<size_t>(factors), 1);
        level_count.assign(static_cast<size_t>(factors), 0);
        level_cursor.assign(static_cast<size_t>(factors), 0);
        level_codes.assign(static_cast<size_t>(max_levels) * static_cast<size_t>(factors), 0);
        cell_freq.assign(static_cast<size_t>(max_cells), 0.0f);
        cell_levels.assign(static_cast<size_t>(max_cells) * static_cast<size_t>(s.WorkCols), 0.0f);
        factor_values.assign(static_cast<size_t>(factors), 0.0);
        s.FactorVars = factor_vars.data();
        s.LevelCount = level_count.data();
        s.LevelCursor = level_cursor.data();
        s.LevelCodes = level_codes.data();
        s.CellFreq = cell_freq.data();
        s.CellLevels = cell_levels.data();
        s.FactorValues = factor_values.data();
        if (!korva::SizeCellIndex(s)) {
            std::abort();
        }
    }
    ~Store() { korva::FreeCellIndex(s); }
    void Clear() {
        std::fill(level_count.begin(), level_count.end(), 0);
        std::fill(cell_freq.begin(), cell_freq.end(), 0.0f);
        s.NumCells = 0;
        korva::ClearCellIndex(s);
    }
};

constexpr int64_t kCases = 10'000'000;
constexpr size_t kDistinctCases = 1 << 20; // cycled: the cases are values, their order random

void CountCases(benchmark::State& state) {
    const int32_t rows = static_cast<int32_t>(state.range(0));
    const int32_t columns = static_cast<int32_t>(state.range(1));
    std::mt19937 gen(42);
    std::vector<double> values(2 * kDistinctCases);
    for (size_t i = 0; i < kDistinctCases; ++i) {
        values[2 * i] = static_cast<double>(gen() % static_cast<uint32_t>(rows)) + 1.0;
        values[2 * i + 1] = static_cast<double>(gen() % static_cast<uint32_t>(columns)) + 1.0;
    }
    Store store(2, std::max(rows, columns) + 1, (rows + 1) * (columns + 1));
    for (auto _ : state) {
        store.Clear();
        for (int64_t c = 0; c < kCases; ++c) {
            const size_t i = static_cast<size_t>(c) & (kDistinctCases - 1);
            store.s.FactorValues[0] = values[2 * i];
            store.s.FactorValues[1] = values[2 * i + 1];
            if (!korva::AddCase(store.s, 1.0f)) {
                state.SkipWithError("capacity");
                return;
            }
        }
        benchmark::DoNotOptimize(store.s.CellFreq[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(CountCases)->Args({300, 12})->Args({2, 2})->Unit(benchmark::kMillisecond);

void CompleteSparseLattice(benchmark::State& state) {
    constexpr int32_t kSide = 1000;
    constexpr int32_t kOccupied = kSide * kSide / 100;
    std::mt19937 gen(7);
    std::vector<int32_t> positions(static_cast<size_t>(kSide) * kSide);
    std::iota(positions.begin(), positions.end(), 0);
    std::shuffle(positions.begin(), positions.end(), gen);
    positions.resize(kOccupied);
    // Every level must occur: the first cells walk the diagonal.
    for (int32_t i = 0; i < kSide; ++i) {
        positions[static_cast<size_t>(i)] = i * kSide + (kSide - 1 - i);
    }
    Store store(2, kSide, kSide * kSide);
    for (auto _ : state) {
        state.PauseTiming();
        store.Clear();
        for (const int32_t p : positions) {
            store.s.FactorValues[0] = static_cast<double>(p / kSide);
            store.s.FactorValues[1] = static_cast<double>(p % kSide);
            if (!korva::AddCase(store.s, 1.0f)) {
                state.SkipWithError("capacity");
                return;
            }
        }
        state.ResumeTiming();
        if (!korva::CompleteLattice(store.s)) {
            state.SkipWithError("completion");
            return;
        }
        korva::SortCells(store.s);
        benchmark::DoNotOptimize(store.s.CellFreq[0]);
    }
}
BENCHMARK(CompleteSparseLattice)->Unit(benchmark::kMillisecond);

} // namespace

// main() comes from the shared benchmark runner of the folder (one per executable).
