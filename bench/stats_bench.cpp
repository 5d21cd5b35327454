// Micro-benchmarks of the statistics pass: every statistic of a large two-way table, and the Fisher test
// of a 2 x 2 table with a large total.
#include "korva/cells/cell_store.hpp"
#include "korva/stats/fisher_exact.hpp"
#include "korva/stats/statistics_pass.hpp"

#include <benchmark/benchmark.h>
#include <hostkernel/session.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The statistics of an R x C table of random counts under the print items, printed into the host's
// output model.
void StatisticsOfSquareTable(benchmark::State& state, const std::vector<std::string>& items) {
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<int32_t> levels{n, n};
    std::vector<double> freq(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::mt19937 rng(7);
    for (double& x : freq) {
        x = static_cast<double>(rng() % 20);
    }
    std::vector<double> work(3 * freq.size());
    korva::CellStore store;
    store.NumFactors = 2;
    store.MaxCells = static_cast<int32_t>(freq.size());
    store.NumCells = store.MaxCells;
    store.LevelCount = levels.data();
    store.CellFreq = freq.data();
    store.StatWork = work.data();
    hostk::SetPrintItems(items);
    const auto w = store.Work();
    for (auto _ : state) {
        korva::StatisticsPass(&w(1, 1), &w(1, 2), &w(1, 3), store, "STAT.");
        std::ostringstream out;
        hostk::FlushOutput(out, hostk::OutputFormat::Text);
        benchmark::DoNotOptimize(out);
    }
    hostk::ClearPrintItems();
}
// Every statistic; the chi-square alone (the default items: the sweeps leave the other families out).
BENCHMARK_CAPTURE(StatisticsOfSquareTable, Stat, std::vector<std::string>{"STAT"})
    ->Arg(30)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatisticsOfSquareTable, Chis, std::vector<std::string>{"CHIS"})
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
// Every statistic with the intervals and the directional measures.
BENCHMARK_CAPTURE(StatisticsOfSquareTable, StatCintDirs, std::vector<std::string>{"STAT", "CINT", "DIRS"})
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// A total of 10 million, with the observed table in the body of the distribution and far in its tail.
void FisherTenMillion(benchmark::State& state) {
    const double a = static_cast<double>(state.range(0));
    const double b = 5000000.0 - a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(korva::stats::FisherExact(a, b, b, a));
    }
}
BENCHMARK(FisherTenMillion)->Arg(2501000)->Arg(2510000)->Unit(benchmark::kMillisecond);

} // namespace
