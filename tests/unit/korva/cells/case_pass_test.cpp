// The case pass over a real data file against a plain count of the same cases: the cases the host
// delivers, skipped on a missing factor, weighted, counted one by one with AddCaseReference and then
// completed and ordered by the plain versions. The pass takes its factor values, level codes and cells
// on a fast way of its own where it can; every table it makes must be the plain count's.
#include "korva/cells/add_case.hpp"
#include "korva/cells/case_pass.hpp"
#include "korva/cells/cell_fixture.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/print/case_summary.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace korva {
namespace {

using test::OwnedStore;
using test::TakeErrorState;

//! A field of one factor column: small codes (a few negative or fractional), now and then a code past
//! the direct level tables, an edge of the code conversion, an empty field (missing), and in some files
//! a value whose code does not fit 32 bits.
std::string RandomField(std::mt19937& gen, uint32_t spread, bool huge_values) {
    constexpr std::array<const char*, 9> kEdges{"0",       "-0",    "0.9999999999999999", "255.5", "256",
                                                "65535.5", "65536", "70000.25",           "-3.5"};
    const uint32_t pick = gen() % 40;
    if (pick == 0) {
        return "";
    }
    if (pick == 1) {
        return kEdges[gen() % kEdges.size()];
    }
    if (pick == 2 && huge_values) {
        return "3000000000";
    }
    if (pick == 3) {
        return std::to_string(static_cast<int>(gen() % spread) - 2);
    }
    return std::to_string(1 + gen() % spread);
}

struct Table {
    bool error = false;
    int32_t cells = 0;
    std::vector<int32_t> level_count, level_codes;
    std::vector<double> freqs;
    bool operator==(const Table&) const = default;
};

void PrintTo(const Table& t, std::ostream* os) {
    *os << (t.error ? "refused" : "counted") << ", " << t.cells << " cells, levels";
    for (const int32_t n : t.level_count) {
        *os << ' ' << n;
    }
    *os << ", codes";
    for (const int32_t c : t.level_codes) {
        *os << ' ' << c;
    }
    *os << ", frequencies";
    for (const double x : t.freqs) {
        *os << ' ' << x;
    }
}

Table Snapshot(const OwnedStore& t, bool error) {
    Table r;
    r.error = error;
    if (!error) {
        r.cells = t.s.NumCells;
        r.level_count = t.level_count;
        r.level_codes = t.level_codes;
        r.freqs = t.Freqs();
    }
    return r;
}

//! Makes the file current, weighted by w and with the frequencies of n or not.
void UseWith(const std::string& path, bool weight, bool frequency) {
    hostk::UseDataFile(path);
    if (weight) {
        hostk::SetWeight("w");
    } else {
        hostk::ClearWeight();
    }
    if (frequency) {
        hostk::SetFrequency("n");
    } else {
        hostk::ClearFrequency();
    }
}

//! The plain count: the host's cases read here, then the reference steps of the pass.
Table PlainCount(OwnedStore& t, std::vector<double>& values, std::string& text) {
    const int32_t handle = host::INQKS_EX();
    host::SETERR_EX(0);
    if (host::INQEOF_EX(handle)) {
        return Snapshot(t, false);
    }
    double total = 0.0;
    bool failed = false;
    while (host::RSYSC_EX(text.data(), values.data(), handle) != 0) {
        if (failed) {
            continue; // read to the end, so the file's position is where the pass leaves it
        }
        bool missing = false;
        bool fits = true;
        for (int32_t f = 0; f < t.s.NumFactors && !missing; ++f) {
            const double v = values[static_cast<size_t>(t.s.FactorVars[f] - 1)];
            missing = v == host::DMIS_EX();
            fits = fits && (missing || FitsLevelCode(v));
            t.factor_values[static_cast<size_t>(f)] = v;
        }
        if (missing) {
            continue;
        }
        const double w = static_cast<double>(host::INQIFRVAL_EX(handle)) * host::DNQIWTVAL_EX(handle);
        total += w;
        failed = !fits || !AddCaseReference(t.s, w);
    }
    if (failed) {
        return Snapshot(t, true);
    }
    ForgetCountedCells(t.s);
    if (t.s.NumCells == 0 || total <= 0.0 || !CompleteLatticeReference(t.s)) {
        return Snapshot(t, true);
    }
    if (host::INQSOR_EX()) {
        SortCellsReference(t.s);
    }
    SortLevelCodes(t.s); // the output sequence's last step (no print items: nothing is shown)
    return Snapshot(t, false);
}

TEST(CasePass, CountsEveryTableAsThePlainCountDoes) {
    // A folder of this process alone: another run of the suite may be counting its own files now.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_case_pass_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "cases.csv").string();
    int errors = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 gen(seed);
        const bool huge_values = seed % 5 == 0;
        {
            std::ofstream out(path);
            out << "a,b,c,w,n\n";
            // Up to a few thousand rows: the pass holds additions back in batches of hundreds of cases.
            const uint32_t rows = seed % 10 == 1 ? 3000 : gen() % 1500;
            for (uint32_t r = 0; r < rows; ++r) {
                // Weights in hundredths: their sums depend on the order of the additions.
                out << RandomField(gen, 3 + seed % 4, huge_values) << ','
                    << RandomField(gen, 2 + seed % 7, huge_values) << ',' << RandomField(gen, 12, false)
                    << ',' << (gen() % 300) * 0.01 << ',' << gen() % 4 << '\n';
            }
        }
        UseWith(path, seed % 3 == 0, seed % 4 == 1);
        host::SETSOR_EX(seed % 2 == 0 ? 1 : 0);
        const int32_t handle = host::INQKS_EX();
        const std::vector<int32_t> vars{hostk::FindVariable("a"), hostk::FindVariable("b"),
                                        hostk::FindVariable("c")};
        const int32_t factors = 2 + static_cast<int32_t>(seed % 2);
        int32_t status = 0;
        host::FRECAT_EX(handle, 1);
        host::ADDCATS_EX(handle, factors, vars.data(), status);
        ASSERT_NE(host::GETBY_EX(handle), 0);
        ASSERT_NE(host::GETCAT_EX(status, handle), 0);
        int32_t max_levels = 1;
        int32_t max_cells = 1;
        std::vector<int32_t> radices; // each factor's level count plus one, as the driver sizes them
        for (int32_t f = 0; f < factors; ++f) {
            const int32_t n = host::NUMLEV_EX(vars[static_cast<size_t>(f)], handle);
            max_levels = std::max(max_levels, n + 1);
            max_cells *= n + 1;
            radices.push_back(n + 1);
        }
        if (seed % 4 == 0) {
            max_cells = std::max(1, max_cells / 3); // some tables outgrow their capacity
        }
        std::vector<double> values(static_cast<size_t>(hostk::VariableCount()) + 1);
        std::string text(static_cast<size_t>(12 * (hostk::VariableCount() + 1)), ' ');
        std::string labels = text;
        CasePassInputs in;
        in.CaseText = text.data();
        in.LabelSlots = labels.data();
        in.CaseValues = values.data();
        in.PrintItemList = "";
        // The same store serves two tables in a row, as the driver's store serves a BY group's tables.
        // A direct table of MaxLevels per factor, one of each factor's own radix, and the hash alone.
        for (const int64_t cell_table_limit : {kCellTableLimit, -kCellTableLimit, int64_t{0}}) {
            OwnedStore plain(factors, max_levels, max_cells, false);
            OwnedStore pass(factors, max_levels, max_cells, true, std::abs(cell_table_limit),
                            cell_table_limit < 0 ? radices : std::vector<int32_t>{});
            for (int table = 0; table < 2; ++table) {
                for (OwnedStore* t : {&plain, &pass}) {
                    t->Reset();
                    std::copy(vars.begin(), vars.begin() + factors, t->factor_vars.begin());
                }
                const Table expected = PlainCount(plain, values, text);
                RunCasePass(pass.s, in);
                ASSERT_EQ(Snapshot(pass, TakeErrorState()), expected)
                    << "seed " << seed << ", cell table limit " << cell_table_limit << ", table " << table;
                errors += expected.error ? 1 : 0;
            }
        }
        host::FRECAT_EX(handle, 1);
    }
    host::SETSOR_EX(0);
    EXPECT_GT(errors, 4); // the files do reach the code range, the capacities and empty tables
    std::filesystem::remove_all(dir);
}

//! Everything a pass leaves in the store and the case summary, bit for bit.
struct Counted {
    bool error = false;
    int32_t cells = 0;
    std::vector<int32_t> level_count, level_codes;
    std::vector<double> freqs, cases, squares;
    double missing_cases = 0.0, missing_weighted = 0.0;
    bool operator==(const Counted&) const = default;
};

Counted CountedOf(OwnedStore& t, const MissingCases& missing) {
    Counted c;
    c.error = TakeErrorState();
    c.cells = t.s.NumCells;
    c.level_count = t.level_count;
    c.level_codes = t.level_codes;
    c.freqs = t.cell_freq;
    c.cases = t.cell_cases;
    c.squares = t.cell_squares;
    c.missing_cases = missing.cases;
    c.missing_weighted = missing.weighted;
    return c;
}

TEST(CasePass, ServedCellsCountTheSameInBatchesAsOneByOne) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korva_case_batches_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "cells.csv").string();
    ASSERT_EQ(::setenv("KORVA_COUNT_BY_CELL", "1", 1), 0); // cells at any size
    int batched_passes = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 gen(seed);
        {
            // Thousands of cells, so that a pass takes several batches; a text factor, missing values, and
            // fractional weights, whose cells the host gives as two cases.
            std::ofstream out(path);
            out << "a,b,t,g,w,n\n";
            constexpr std::array<const char*, 4> kTexts{"x", "yy", "", "zzz"};
            for (uint32_t r = 0; r < 6000; ++r) {
                // Whole numbers (a few negative, now and then none; one- and two-byte columns), which the
                // host counts by cell.
                auto field = [&](uint32_t spread) {
                    return gen() % 30 == 0 ? std::string()
                                           : std::to_string(static_cast<int>(gen() % spread) - 2);
                };
                out << field(40) << ',' << field(300) << ',' << kTexts[gen() % kTexts.size()] << ','
                    << 1 + gen() % 2 << ',' << (gen() % 300) * 0.01 << ',' << gen() % 3 << '\n';
            }
        }
        UseWith(path, seed % 2 == 0, seed % 3 == 0);
        if (seed % 4 == 0) {
            hostk::SetBy({"g"});
        } else {
            hostk::ClearBy();
        }
        host::SETSOR_EX(1);
        const int32_t handle = host::INQKS_EX();
        const std::vector<int32_t> vars{hostk::FindVariable("a"), hostk::FindVariable("b"),
                                        hostk::FindVariable("t")};
        const auto factors = static_cast<int32_t>(2 + seed % 2);
        int32_t status = 0;
        host::FRECAT_EX(handle, 1);
        host::SETCATM_EX(handle, seed % 5 == 0 ? 1 : 0);
        host::ADDCATS_EX(handle, factors, vars.data(), status);
        ASSERT_NE(host::GETBY_EX(handle), 0);
        ASSERT_TRUE(host::INQGRP_EX(handle));
        std::vector<double> values(static_cast<size_t>(hostk::VariableCount()) + 1);
        std::string text(static_cast<size_t>(12 * (hostk::VariableCount() + 1)), ' ');
        std::string labels = text;
        int group = 0;
        do {
            ASSERT_NE(host::GETCAT_EX(status, handle), 0);
            int32_t max_cells = 1;
            int32_t max_levels = 1;
            for (int32_t f = 0; f < factors; ++f) {
                const int32_t n = host::NUMLEV_EX(vars[static_cast<size_t>(f)], handle);
                max_levels = std::max(max_levels, n + 1);
                max_cells *= n + 1;
            }
            if (seed % 6 == 5) {
                max_cells = std::max(1, max_cells / 4); // the capacity is passed inside a batch
            }
            // No limit, one by one from the start, a switch after the first and after the third batch.
            std::vector<Counted> passes;
            for (const int64_t limit : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{3}}) {
                OwnedStore t(factors, max_levels, max_cells, true);
                std::copy(vars.begin(), vars.begin() + factors, t.factor_vars.begin());
                MissingCases missing;
                CasePassInputs in;
                in.CaseText = text.data();
                in.LabelSlots = labels.data();
                in.CaseValues = values.data();
                in.PrintItemList = "";
                in.Missing = &missing;
                hostk::LimitCaseBatches(limit < 0 ? 1000000 : limit);
                RunCasePass(t.s, in);
                const int64_t left = hostk::LimitCaseBatches(-1);
                if (limit < 0) {
                    batched_passes += left < 1000000 ? 1 : 0;
                }
                passes.push_back(CountedOf(t, missing));
                ASSERT_EQ(passes.back(), passes.front())
                    << "seed " << seed << ", group " << group << ", batches " << limit;
            }
            group += 1;
        } while (host::NEXTBY_EX(handle) != 0);
        host::FRECAT_EX(handle, 1);
    }
    ::unsetenv("KORVA_COUNT_BY_CELL");
    hostk::ClearBy();
    host::SETSOR_EX(0);
    EXPECT_GT(batched_passes, 12); // the unlimited passes did take their cases in batches
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace korva
