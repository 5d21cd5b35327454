// Times the exact tests of the tables in a file, one table a line ("R C count ..."), as korva's
// EXACT_EX computes them: the Fisher-Freeman-Halton p alone (the p-value R's fisher.test gives) and
// all three p-values of the print item EXAC (Fisher-Freeman-Halton, Pearson and likelihood ratio, on
// threads of their own), each the least of --runs runs, with the default budget of 5 seconds.
//
// Prints one line a table: "ffh_ms all_ms methods p", methods saying for each of the three p-values of
// EXAC whether it is exact (E) or a Monte Carlo estimate past the budget (M), p the Fisher-Freeman-Halton
// p of EXAC. Used by bench/exact/run_exact.sh.
#include "exact/network.hpp"
#include "exact/tasks.hpp"
#include "hostkernel/ops.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: exact_time TABLES [--runs N]\n";
        return 2;
    }
    int runs = 5;
    if (argc >= 4 && std::strcmp(argv[2], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[3]));
    }
    std::ifstream in(argv[1]);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int32_t R = 0;
        int32_t C = 0;
        words >> R >> C;
        std::vector<double> cells(static_cast<std::size_t>(R) * static_cast<std::size_t>(C));
        for (double& x : cells) {
            words >> x;
        }
        hostk::exact::WholeTable t;
        if (R <= 0 || C <= 0 ||
            hostk::exact::MakeWholeTable(cells.data(), R, C, t) != hostk::exact::TableCheck::Whole) {
            std::cout << "bad table\n";
            continue;
        }
        double ffh = 1e300;
        double all = 1e300;
        ExactTestRecord r{};
        for (int k = 0; k < runs; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<double> lnfact = hostk::exact::LogFactorials(t.N);
            hostk::exact::Budget b;
            b.deadline = t0 + std::chrono::seconds(5);
            b.bytes = static_cast<std::size_t>(512) << 20;
            b.threads = hostk::exact::ProcessCpus();
            hostk::exact::NetworkPValue(t, hostk::exact::kProbability, lnfact, b);
            ffh = std::min(ffh, Milliseconds(std::chrono::steady_clock::now() - t0));
            r = ExactTestRecord{};
            r.method = 0;
            r.seconds = 5.0;
            r.megabytes = 512.0;
            r.tables = 10000;
            r.seed = 20011;
            const auto t1 = std::chrono::steady_clock::now();
            EXACT_EX(cells.data(), &R, &C, &r);
            all = std::min(all, Milliseconds(std::chrono::steady_clock::now() - t1));
        }
        const char methods[] = {r.estimated[0] != 0 ? 'M' : 'E', r.estimated[1] != 0 ? 'M' : 'E',
                                r.estimated[2] != 0 ? 'M' : 'E', '\0'};
        std::printf("%.3f %.3f %s %.10g\n", ffh, all, methods, r.p[0]);
    }
    return 0;
}
