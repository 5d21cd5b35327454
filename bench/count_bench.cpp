// Micro-benchmarks of the case pass's counting and of lattice completion: AddCase on in-memory cases (no
// data file) into a 300 x 12 and a 2 x 2 table; the whole case pass through the host kernel, as the
// driver runs it, for the tables of the benchmark jobs (region x answer, weighted, within BY wave, four
// tables x region, city x region); completing a 1000 x 1000 lattice of which 1% of the cells occurred.
//
// The case pass reads KORVA_BENCH_CSV when it is set (a file made by gen_data.py), else it counts ten
// million rows of the same columns made in memory (KORVA_BENCH_ROWS rows when that is set).
#include "data/data_file.hpp"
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
#include <cstring>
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
    std::vector<double> cell_freq, cell_cases, cell_squares;
    std::vector<float> cell_levels;
    std::vector<double> factor_values, stat_work;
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
        cell_freq.assign(static_cast<size_t>(max_cells), 0.0);
        cell_cases.assign(static_cast<size_t>(max_cells), 0.0);
        cell_squares.assign(static_cast<size_t>(max_cells), 0.0);
        cell_levels.assign(static_cast<size_t>(max_cells) * static_cast<size_t>(s.WorkCols), 0.0f);
        factor_values.assign(static_cast<size_t>(factors), 0.0);
        stat_work.assign(cell_levels.size(), 0.0);
        s.FactorVars = factor_vars.data();
        s.LevelCount = level_count.data();
        s.LevelCursor = level_cursor.data();
        s.LevelCodes = level_codes.data();
        s.CellFreq = cell_freq.data();
        s.CellCases = cell_cases.data();
        s.CellSquares = cell_squares.data();
        s.CellLevels = cell_levels.data();
        s.FactorValues = factor_values.data();
        s.StatWork = stat_work.data();
        if (!korva::SizeCellIndex(s)) {
            std::abort();
        }
    }
    ~Store() { korva::FreeCellIndex(s); }
    void Clear() {
        std::fill(level_count.begin(), level_count.end(), 0);
        std::fill(cell_freq.begin(), cell_freq.end(), 0.0f);
        std::fill(cell_cases.begin(), cell_cases.end(), 0.0);
        std::fill(cell_squares.begin(), cell_squares.end(), 0.0);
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
            if (!korva::AddCase(store.s, 1.0)) {
                state.SkipWithError("capacity");
                return;
            }
        }
        benchmark::DoNotOptimize(store.s.CellFreq[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(CountCases)->Args({300, 12})->Args({2, 2})->Unit(benchmark::kMillisecond);

//! The survey columns of gen_data.py that the case-pass jobs read, made in memory in the compact forms
//! the CSV reader installs: region 1-12, sex 1-2, age_group 1-8, answer 1-5, wave 1-4 (one byte each),
//! weight 0.20-3.00 (two bytes, scale 2), city (300 texts). Ten million rows; KORVA_BENCH_ROWS sets another
//! number.
hostk::data::Dataset SurveyInMemory() {
    using hostk::data::Column;
    using hostk::data::NumericColumn;
    std::size_t rows = 10'000'000;
    if (const char* n = std::getenv("KORVA_BENCH_ROWS")) {
        rows = static_cast<std::size_t>(std::strtoull(n, nullptr, 10));
    }
    hostk::data::Dataset data;
    data.path = "survey_in_memory";
    data.rows = rows;
    std::mt19937_64 gen(20240611);
    auto small = [&](const char* name, int levels) {
        auto values = std::make_unique<unsigned char[]>(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            values[r] = static_cast<unsigned char>(gen() % static_cast<unsigned>(levels) + 1);
        }
        Column c;
        c.name = c.short_name = name;
        c.numbers.Install(NumericColumn::Kind::I8, 0, std::move(values), rows);
        data.columns.push_back(std::move(c));
    };
    small("region", 12);
    small("sex", 2);
    small("age_group", 8);
    small("income_band", 20);
    small("answer", 5);
    {
        Column c;
        c.name = c.short_name = "city";
        c.is_string = true;
        std::array<char, 16> city{};
        for (int i = 1; i <= 300; ++i) {
            std::snprintf(city.data(), city.size(), "City %03d", i);
            c.texts.emplace_back(city.data());
        }
        for (std::size_t r = 0; r < rows; ++r) {
            c.codes.push_back(static_cast<int32_t>(gen() % 300 + 1));
        }
        data.columns.push_back(std::move(c));
    }
    {
        auto values = std::make_unique<unsigned char[]>(2 * rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const auto w = static_cast<int16_t>(20 + gen() % 281);
            std::memcpy(&values[2 * r], &w, sizeof w);
        }
        Column c;
        c.name = c.short_name = "weight";
        c.numbers.Install(NumericColumn::Kind::I16, 2, std::move(values), rows);
        data.columns.push_back(std::move(c));
    }
    small("wave", 4);
    return data;
}

//! Puts the survey in use (KORVA_BENCH_CSV, else SurveyInMemory) unless it is: a benchmark run before may
//! have put a file of its own in use, which lacks the survey's columns.
void UseSurvey() {
    if (hostk::HasDataFile() && hostk::FindVariable("answer") != 0) {
        return;
    }
    if (const char* path = std::getenv("KORVA_BENCH_CSV")) {
        hostk::UseDataFile(path);
    } else {
        hostk::data::Install(SurveyInMemory());
    }
}

//! RunCasePass over the whole file for each table first[i] * second, sized as the driver sizes it, with
//! no print items (the output sequence prints nothing); weighted by weight, within BY groups of by.
void CasePass(benchmark::State& state, std::vector<const char*> first, const char* second, bool weighted,
              const char* by) {
    UseSurvey();
    if (weighted) {
        hostk::SetWeight("weight");
    } else {
        hostk::ClearWeight();
    }
    if (by != nullptr) {
        hostk::SetBy({by});
    } else {
        hostk::ClearBy();
    }
    hostk::SetProgressEnabled(false);
    const int32_t handle = korva::host::INQKS_EX();
    std::vector<int32_t> vars;
    for (const char* name : first) {
        vars.push_back(hostk::FindVariable(name));
    }
    vars.push_back(hostk::FindVariable(second));
    int32_t status = 0;
    korva::host::FRECAT_EX(handle, 1);
    korva::host::ADDCATS_EX(handle, static_cast<int32_t>(vars.size()), vars.data(), status);
    std::vector<double> values(static_cast<size_t>(hostk::VariableCount()) + 1);
    std::string text(static_cast<size_t>(12 * (hostk::VariableCount() + 1)), ' ');
    std::string labels = text;
    korva::CasePassInputs in;
    in.CaseText = text.data();
    in.LabelSlots = labels.data();
    in.CaseValues = values.data();
    in.PrintItemList = "";
    int64_t cases = 0;
    for (auto _ : state) {
        if (korva::host::GETBY_EX(handle) == 0) {
            state.SkipWithError("groups");
            return;
        }
        do {
            if (korva::host::GETCAT_EX(status, handle) == 0 || status != 0) {
                state.SkipWithError("categories");
                return;
            }
            const int32_t columns = korva::host::NUMLEV_EX(vars.back(), handle);
            for (std::size_t t = 0; t + 1 < vars.size(); ++t) {
                const int32_t rows = korva::host::NUMLEV_EX(vars[t], handle);
                Store store(2, std::max(rows, columns) + 1, (rows + 1) * (columns + 1));
                store.factor_vars = {vars[t], vars.back()};
                store.s.FactorVars = store.factor_vars.data();
                korva::RunCasePass(store.s, in);
                if (korva::host::INQERR_EX() || store.s.NumCells != rows * columns) {
                    state.SkipWithError("case pass");
                    return;
                }
                cases += korva::host::N_FILE_CASES_EX(handle);
            }
        } while (korva::host::NEXTBY_EX(handle) != 0);
    }
    korva::host::FRECAT_EX(handle, 1);
    state.SetItemsProcessed(cases);
}
BENCHMARK_CAPTURE(CasePass, region_answer, {"region"}, "answer", false, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CasePass, region_answer_weighted, {"region"}, "answer", true, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CasePass, region_answer_by_wave, {"region"}, "answer", false, "wave")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CasePass, four_tables_by_region, {"sex", "age_group", "income_band", "answer"}, "region",
                  false, nullptr)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CasePass, city_region, {"city"}, "region", false, nullptr)->Unit(benchmark::kMillisecond);

//! The host calls of one case alone, added one at a time (RSYSC_EX; + SHOTIM_EX; + INQIFRVAL_EX and
//! DNQIWTVAL_EX; + INQERR_EX): what the case pass's protocol costs before any counting.
void CaseProtocol(benchmark::State& state) {
    UseSurvey();
    hostk::ClearWeight();
    hostk::ClearBy();
    hostk::SetProgressEnabled(false);
    const int32_t handle = korva::host::INQKS_EX();
    std::vector<int32_t> vars{hostk::FindVariable("region"), hostk::FindVariable("answer")};
    int32_t status = 0;
    korva::host::FRECAT_EX(handle, 1);
    korva::host::ADDCATS_EX(handle, static_cast<int32_t>(vars.size()), vars.data(), status);
    std::vector<double> values(static_cast<size_t>(hostk::VariableCount()) + 1);
    std::string text(static_cast<size_t>(12 * (hostk::VariableCount() + 1)), ' ');
    const int64_t calls = state.range(0);
    const int32_t cases = korva::host::N_FILE_CASES_EX(handle);
    int64_t read = 0;
    double sink = 0.0;
    for (auto _ : state) {
        korva::host::GETBY_EX(handle);
        korva::host::GETCAT_EX(status, handle);
        korva::host::INQEOF_EX(handle);
        int32_t step = 1;
        while (korva::host::RSYSC_EX(text.data(), values.data(), handle) != 0) {
            if (calls >= 2) {
                korva::host::SHOTIM_EX(step, cases);
            }
            step += 1;
            if (calls >= 3) {
                sink += static_cast<double>(korva::host::INQIFRVAL_EX(handle)) *
                        korva::host::DNQIWTVAL_EX(handle);
            }
            if (calls >= 4 && korva::host::INQERR_EX()) {
                break;
            }
        }
        read += step - 1;
    }
    benchmark::DoNotOptimize(sink);
    korva::host::FRECAT_EX(handle, 1);
    state.SetItemsProcessed(read);
}
BENCHMARK(CaseProtocol)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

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
            if (!korva::AddCase(store.s, 1.0)) {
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
