// Micro-benchmarks of the case pass's counting and of lattice completion: AddCase on in-memory cases (no
// data file) into a 300 x 12 and a 2 x 2 table, the whole case pass through the host kernel over a loaded
// file (region x answer and city x region), and completing a 1000 x 1000 lattice of which 1% of the cells
// occurred.
//
// The case pass reads KORVA_BENCH_CSV when it is set (a file made by gen_data.py), else a file of one
// million rows of the same columns generated in the temporary folder.
#include "korva/cells/add_case.hpp"
#include "korva/cells/case_pass.hpp"
#include "korva/cells/cell_store.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <hostkernel/session.hpp>
#include <numeric>
#include <random>
#include <string>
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

std::string CasePassFile() {
    if (const char* path = std::getenv("KORVA_BENCH_CSV")) {
        return path;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "korva_count_bench.csv").string();
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path);
        out << "id,region,answer,city,weight\n";
        std::mt19937 gen(11);
        std::array<char, 16> city{};
        for (int i = 1; i <= 1'000'000; ++i) {
            std::snprintf(city.data(), city.size(), "City %03u", static_cast<unsigned>(gen() % 300));
            out << i << ',' << gen() % 12 + 1 << ',' << gen() % 5 + 1 << ',' << city.data() << ','
                << 0.2 + static_cast<double>(gen() % 2800) / 1000.0 << '\n';
        }
    }
    return path;
}

//! RunCasePass over the whole file for the table first * second, sized as the driver sizes it, with no
//! print items (the output sequence prints nothing).
void CasePass(benchmark::State& state, const char* first, const char* second) {
    if (!hostk::HasDataFile()) {
        hostk::UseDataFile(CasePassFile());
    }
    hostk::ClearWeight();
    hostk::SetProgressEnabled(false);
    const int32_t handle = korva::host::INQKS_EX();
    const std::vector<int32_t> vars = {hostk::FindVariable(first), hostk::FindVariable(second)};
    int32_t status = 0;
    korva::host::ADDCATS_EX(handle, 2, vars.data(), status);
    if (korva::host::GETCAT_EX(status, handle) == 0 || status != 0) {
        state.SkipWithError("categories");
        return;
    }
    const int32_t rows = korva::host::NUMLEV_EX(vars[0], handle);
    const int32_t columns = korva::host::NUMLEV_EX(vars[1], handle);
    Store store(2, std::max(rows, columns) + 1, (rows + 1) * (columns + 1));
    std::copy(vars.begin(), vars.end(), store.factor_vars.begin());
    std::vector<double> values(static_cast<size_t>(hostk::VariableCount()) + 1);
    std::string text(static_cast<size_t>(12 * (hostk::VariableCount() + 1)), ' ');
    std::string labels = text;
    korva::CasePassInputs in;
    in.CaseText = text.data();
    in.LabelSlots = labels.data();
    in.CaseValues = values.data();
    in.PrintItemList = "";
    const int32_t cases = korva::host::N_FILE_CASES_EX(handle);
    for (auto _ : state) {
        store.Clear();
        korva::RunCasePass(store.s, in);
        if (korva::host::INQERR_EX() || store.s.NumCells != rows * columns) {
            state.SkipWithError("case pass");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * cases);
}
BENCHMARK_CAPTURE(CasePass, region_answer, "region", "answer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CasePass, city_region, "city", "region")->Unit(benchmark::kMillisecond);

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
