// Loading a CSV data file and one case pass over it through the host operations.
//
// Set KORVA_BENCH_CSV to a file made by gen_data.py (e.g. 10 million rows); without it a small file of
// 200,000 rows is generated in the temporary folder.
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string BenchFile() {
    if (const char* path = std::getenv("KORVA_BENCH_CSV")) {
        return path;
    }
    static std::string small;
    if (small.empty()) {
        small = (std::filesystem::temp_directory_path() / "korva_load_bench.csv").string();
        std::ofstream out(small);
        out << "id,region,sex,city,weight,wave\n";
        unsigned x = 12345;
        for (int i = 1; i <= 200000; ++i) {
            x = x * 1103515245u + 12345u;
            out << i << ',' << (x >> 8) % 12 + 1 << ',' << (x >> 12) % 2 + 1 << ",c" << (x >> 16) % 300 << ','
                << 0.2 + static_cast<double>((x >> 4) % 2800) / 1000.0 << ',' << (x >> 20) % 4 + 1 << '\n';
        }
    }
    return small;
}

void BM_LoadCsv(benchmark::State& state) {
    const std::string path = BenchFile();
    for (auto _ : state) {
        hostk::UseDataFile(path);
    }
    int32_t h = INQKS_EX();
    state.counters["cases"] = N_FILE_CASES_EX(&h);
}
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond)->Iterations(1);

//! USE, then reading the columns of a job (GETCAT_EX reads the category variables and counts their
//! levels): with argument 0 those of J3 (region, sex, age_group, income_band, answer), with 1 those of
//! J2 (region, answer and the weight), of them the ones the file has.
void BM_LoadColumns(benchmark::State& state) {
    const std::string path = BenchFile();
    const bool weighted = state.range(0) == 1;
    const std::vector<const char*> names =
        weighted ? std::vector<const char*>{"region", "answer"}
                 : std::vector<const char*>{"region", "sex", "age_group", "income_band", "answer"};
    for (auto _ : state) {
        hostk::UseDataFile(path);
        if (weighted) {
            hostk::SetWeight("weight");
        }
        int32_t h = INQKS_EX();
        std::vector<int32_t> vars;
        for (const char* name : names) {
            if (const int32_t v = hostk::FindVariable(name); v > 0) {
                vars.push_back(v);
            }
        }
        auto n = static_cast<int32_t>(vars.size());
        int32_t status = 0;
        int32_t zero = 0;
        ADDCATS_EX(&h, &n, vars.data(), &status);
        GETCAT_EX(&status, &zero, &zero, &h);
        if (weighted) { // the weight column is read with the first case
            std::vector<double> values(256);
            std::string text(3072, ' ');
            INQEOF_EX(&h);
            RSYSC_EX(text.data(), values.data(), &h);
        }
    }
}
BENCHMARK(BM_LoadColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CasePass(benchmark::State& state) {
    if (!hostk::HasDataFile()) {
        hostk::UseDataFile(BenchFile());
    }
    int32_t h = INQKS_EX();
    hostk::SetWeight("weight");
    std::vector<int32_t> vars = {hostk::FindVariable("region"), hostk::FindVariable("city")};
    int32_t n = 2;
    int32_t status = 0;
    int32_t zero = 0;
    ADDCATS_EX(&h, &n, vars.data(), &status);
    std::vector<double> values(256);
    std::string text(3072, ' ');
    for (auto _ : state) {
        GETCAT_EX(&status, &zero, &zero, &h);
        double total = 0.0;
        INQEOF_EX(&h);
        while (RSYSC_EX(text.data(), values.data(), &h) != 0) {
            total += values[static_cast<std::size_t>(vars[0] - 1)] * DNQIWTVAL_EX(&h);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_CasePass)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
