// Tables at scale, through korva as a user runs it: a cell past 2^24 cases and weighted sums of a million
// fractional weights keep their exact values in the listing, the printed table, the JSON output and the
// saved .csv, .sav and .dta files, and the statistics are formed from those values. The data files are
// made by the tests.
#include "host/reliability/run_korva.hpp"
#include "host/save/readstat_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using reliability::RunKorva;
using reliability::Scratch;

constexpr int64_t kPast24 = (int64_t{1} << 24) + 5; // cases of the large file

//! Relative difference of a from b.
double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

//! The number elements of every table whose title is the module's message number `title`, table by table.
std::vector<std::vector<double>> NumbersAfter(const nlohmann::json& items, int title) {
    std::vector<std::vector<double>> tables;
    int last = -1;
    for (const auto& item : items) {
        const bool heading = item["type"] == "message" && item["list"] == 4 && item["number"] >= 8 &&
                             item["number"] <= 15; // the display kinds' titles
        if (heading) {
            last = item["number"].get<int>();
        } else if (item["type"] == "table" && last == title) {
            std::vector<double>& values = tables.emplace_back();
            for (const auto& e : item["elements"]) {
                if (e.contains("value") && e["value"].is_number()) {
                    values.push_back(e["value"].get<double>());
                }
            }
        }
    }
    return tables;
}

//! The value of a statistics row, column 1, whose label is `label` (NaN when there is none).
double StatisticValue(const nlohmann::json& items, const std::string& label) {
    for (const auto& item : items) {
        if (item["type"] != "table") {
            continue;
        }
        const auto& elements = item["elements"];
        for (const auto& e : elements) {
            if (e.contains("text") && e["text"] == label) {
                for (const auto& v : elements) {
                    if (v["row"] == e["row"] && v["column"] == 1 && v.contains("value")) {
                        return v["value"].get<double>();
                    }
                }
            }
        }
    }
    return std::nan("");
}

//! A saved .csv file: its column names and its rows as numbers (NaN for a field that is no number).
struct SavedCsv {
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows;

    explicit SavedCsv(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        std::istringstream header(line);
        for (std::string name; std::getline(header, name, ',');) {
            names.push_back(name);
        }
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<double>& row = rows.emplace_back();
            for (std::string field; std::getline(fields, field, ',');) {
                row.push_back(field.empty() ? std::nan("") : std::strtod(field.c_str(), nullptr));
            }
        }
    }
    //! The index of the named column (names.size() when there is none).
    std::size_t Column(const std::string& name) const {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

//! Pearson's chi-square of an R x C table in double precision.
double Pearson(const std::vector<std::vector<double>>& t) {
    const std::size_t R = t.size();
    const std::size_t C = t[0].size();
    std::vector<double> row(R, 0.0);
    std::vector<double> col(C, 0.0);
    double N = 0.0;
    for (std::size_t i = 0; i < R; ++i) {
        for (std::size_t j = 0; j < C; ++j) {
            row[i] += t[i][j];
            col[j] += t[i][j];
            N += t[i][j];
        }
    }
    double x2 = 0.0;
    for (std::size_t i = 0; i < R; ++i) {
        for (std::size_t j = 0; j < C; ++j) {
            const double e = row[i] * col[j] / N;
            x2 += (t[i][j] - e) * (t[i][j] - e) / e;
        }
    }
    return x2;
}

// 2^24 + 5 cases of one value in `one`, and a 2 x 2 table of a and b whose cell (1, 1) holds 2^24 + 1.
TEST(LargeCounts, CellsPast2To24KeepCounting) {
    Scratch dir;
    {
        std::FILE* f = std::fopen((dir / "big.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("one,a,b\n", f);
        std::string block;
        for (int i = 0; i < 4096; ++i) {
            block += "1,1,1\n";
        }
        const int64_t first = kPast24 - 4;
        for (int64_t written = 0; written < first;) {
            const int64_t n = std::min<int64_t>(4096, first - written);
            std::fwrite(block.data(), 1, static_cast<std::size_t>(n) * 6, f);
            written += n;
        }
        std::fputs("1,1,2\n1,1,2\n1,2,1\n1,2,2\n", f);
        std::fclose(f);
    }
    const reliability::Result r = RunKorva(dir.path(), "USE big.csv\n"
                                                       "TABULATE one / LIST\n"
                                                       "PRINT FREQ PERC CHIS\n"
                                                       "TABULATE one\nTABULATE a * b\n"
                                                       "OUTPUT r.json\n"
                                                       "TABULATE one\nTABULATE a * b\n"
                                                       "TABULATE one / LIST\n"
                                                       "SAVE t.csv\nTABULATE a * b\n"
                                                       "SAVE t.sav\nTABULATE a * b\n"
                                                       "SAVE t.dta\nTABULATE a * b\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The text output: the listing and the tables show the exact counts, never an exponent form.
    EXPECT_NE(r.out.find(" 16777221  16777221 100.0 100.0 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("| 16777221 | 16777221"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 | 16777217       2  | 16777219"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Total     16777218        3    16777221"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("e+"), std::string::npos) << r.out;

    const nlohmann::json items = nlohmann::json::parse(reliability::ReadText(dir / "r.json"));
    constexpr int kFrequencies = 8;
    constexpr int kPercentages = 9;
    const auto freq = NumbersAfter(items, kFrequencies);
    ASSERT_GE(freq.size(), 2U);
    EXPECT_EQ(freq[0], (std::vector<double>{16777221, 16777221}));
    // Cells, row totals, column totals and the total of the 2 x 2 table.
    EXPECT_EQ(freq[1], (std::vector<double>{16777217, 2, 16777219, 1, 1, 2, 16777218, 3, 16777221}));
    const auto perc = NumbersAfter(items, kPercentages);
    ASSERT_GE(perc.size(), 2U);
    ASSERT_GE(perc[1].size(), 1U);
    EXPECT_LT(Relative(perc[1][0], 100.0 * 16777217.0 / 16777221.0), 1e-12);
    const double pearson = Pearson({{16777217.0, 2.0}, {1.0, 1.0}});
    EXPECT_LT(Relative(StatisticValue(items, "Pearson chi-square"), pearson), 1e-12);

    // The saved tables, one row per cell in table order.
    const SavedCsv csv(reliability::ReadText(dir / "t.csv"));
    ASSERT_EQ(csv.rows.size(), 4U);
    const std::size_t frequency = csv.Column("FREQUENCY");
    ASSERT_LT(csv.Column("EXPECTED"), csv.names.size());
    EXPECT_EQ(csv.rows[0][frequency], 16777217.0);
    const double expected = 16777219.0 * 16777218.0 / 16777221.0;
    EXPECT_LT(Relative(csv.rows[0][csv.Column("EXPECTED")], expected), 1e-12);
    for (const char* name : {"t.sav", "t.dta"}) {
        const korva_test::ParsedFile p =
            korva_test::ParseWithReadStat((dir / name).string(), std::string(name).ends_with(".sav"));
        ASSERT_EQ(p.rows.size(), 4U) << name;
        const auto at = static_cast<std::size_t>(std::find(p.names.begin(), p.names.end(), "FREQUENCY") -
                                                 p.names.begin());
        ASSERT_LT(at, p.names.size()) << name;
        EXPECT_EQ(std::get<double>(p.rows[0][at]), 16777217.0) << name;
        EXPECT_EQ(std::get<double>(p.rows[3][at]), 1.0) << name;
    }
}

//! The seeded rows of the weighted file; tests/reference/large_counts_reference.py makes the same ones.
struct WeightedRows {
    static constexpr int kRows = 1000000;
    static constexpr uint64_t kSeed = 20270101;
    uint64_t state = kSeed;

    uint64_t Next() {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

// scipy.stats.chi2_contingency(correction=False) of the same weighted table, from
// tests/reference/large_counts_reference.py (scipy 1.10.1).
constexpr double kWeightedPearson = 44.73189127933597;

TEST(LargeCounts, FractionalWeightsSumExactly) {
    Scratch dir;
    std::vector<std::vector<double>> table(6, std::vector<double>(5, 0.0));
    {
        std::FILE* f = std::fopen((dir / "w.csv").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("region,answer,weight\n", f);
        WeightedRows gen;
        std::array<char, 64> line{};
        for (int i = 0; i < WeightedRows::kRows; ++i) {
            const uint64_t r = gen.Next();
            const auto region = static_cast<int>(1 + r % 6);
            const int shift = (r >> 40) % 4 == 0 ? region : 0;
            const auto answer = static_cast<int>(1 + ((r >> 16) % 5 + static_cast<uint64_t>(shift)) % 5);
            const auto milli = static_cast<int>(200 + (r >> 24) % 3000);
            std::snprintf(line.data(), line.size(), "%d,%d,%d.%03d\n", region, answer, milli / 1000,
                          milli % 1000);
            std::fputs(line.data(), f);
            table[static_cast<std::size_t>(region - 1)][static_cast<std::size_t>(answer - 1)] +=
                milli / 1000.0;
        }
        std::fclose(f);
    }
    const reliability::Result r = RunKorva(dir.path(), "USE w.csv\nWEIGHT weight\nOUTPUT r.json\n"
                                                       "TABULATE region * answer / LIST\n"
                                                       "PRINT CHIS\nSAVE s.csv\nTABULATE region * answer\n");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const nlohmann::json items = nlohmann::json::parse(reliability::ReadText(dir / "r.json"));
    // The listing (the first table): per cell its weighted frequency in column 0.
    std::vector<double> listed;
    for (const auto& item : items) {
        if (item["type"] != "table") {
            continue;
        }
        for (const auto& e : item["elements"]) {
            if (e.contains("value") && e["column"] == 0) {
                listed.push_back(e["value"].get<double>());
            }
        }
        break;
    }
    ASSERT_EQ(listed.size(), 30U);
    const SavedCsv saved(reliability::ReadText(dir / "s.csv"));
    ASSERT_EQ(saved.rows.size(), 30U);
    const std::size_t frequency = saved.Column("FREQUENCY");
    ASSERT_LT(frequency, saved.names.size());
    for (std::size_t k = 0; k < 30; ++k) {
        const double exact = table[k / 5][k % 5];
        EXPECT_LT(Relative(listed[k], exact), 1e-12) << "cell " << k;
        EXPECT_LT(Relative(saved.rows[k][frequency], exact), 1e-12) << "cell " << k;
    }
    EXPECT_LT(Relative(StatisticValue(items, "Pearson chi-square"), kWeightedPearson), 1e-9);
    EXPECT_LT(Relative(StatisticValue(items, "Pearson chi-square"), Pearson(table)), 1e-12);
}

} // namespace
