// The survey statistics (print items SVYN, RSCH, SVSE) through korva as a user runs it, against R's
// survey package: tests/reference/survey_reference.R made tests/data/survey_design.csv and wrote the
// values of tests/data/survey_design_reference.json (svychisq "F" and "Chisq", svyby with svymean, the
// Kish base by sum(); the script says which value comes from where). Every design the reference holds,
// a 2 x 2, a 3 x 4 and a 5 x 5 table and the three layers of a three-way table (the third with an empty
// row), to 1e-8 relative.
#include "host/reliability/run_korva.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using reliability::RunKorva;
using reliability::Scratch;

constexpr double kTolerance = 1e-8;

//! The values of one survey table: label (column 0 text) -> the numbers of columns 1 to 4 (NaN: none).
using Rows = std::map<std::string, std::vector<double>>;

//! The survey tables of one layer or two-way table.
struct Block {
    Rows base, tests, row_shares, column_shares;
};

Rows ReadRows(const json& table) {
    std::map<int, std::string> labels;
    std::map<int, std::vector<double>> values;
    for (const auto& e : table["elements"]) {
        const int row = e["row"].get<int>();
        if (row == 0) {
            continue;
        }
        const int column = e["column"].get<int>();
        if (column == 0 && e.contains("text")) {
            labels[row] = e["text"].get<std::string>();
        } else if (e.contains("value") && e["value"].is_number()) {
            auto& v = values[row];
            v.resize(4, std::nan(""));
            v[static_cast<std::size_t>(column - 1)] = e["value"].get<double>();
        }
    }
    Rows rows;
    for (const auto& [row, label] : labels) {
        rows[label] = values[row];
    }
    return rows;
}

//! The blocks of a run's JSON output, in order: each starts at its base table.
std::vector<Block> ReadBlocks(const json& items) {
    std::vector<Block> blocks;
    int last_message = 0;
    for (const auto& item : items) {
        if (item["type"] == "message" && item["list"] == 4) {
            last_message = item["number"].get<int>();
            continue;
        }
        if (item["type"] != "table") {
            continue;
        }
        Rows rows = ReadRows(item);
        if (rows.count("Cases (unweighted)") != 0) {
            blocks.emplace_back().base = rows;
        } else if (blocks.empty()) {
            continue;
        } else if (rows.count("Rao-Scott Pearson F") != 0) {
            blocks.back().tests = rows;
        } else if (last_message == 282) {
            blocks.back().row_shares = rows;
        } else if (last_message == 283) {
            blocks.back().column_shares = rows;
        }
    }
    return blocks;
}

void ExpectNear(double actual, double expected, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), kTolerance * std::fabs(expected))
        << what << ": " << actual << " against " << expected;
}

//! The label korva gives cell (row level, column level).
std::string CellName(double row, double column) {
    return std::to_string(static_cast<int>(row)) + " / " + std::to_string(static_cast<int>(column));
}

void CheckShares(const Rows& rows, const json& reference, bool by_row, const std::string& what) {
    const auto& by = reference["by"];
    const auto& levels = reference["levels"];
    for (std::size_t g = 0; g < by.size(); ++g) {
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const double group = by[g].get<double>();
            const double level = levels[l].get<double>();
            const std::string name = by_row ? CellName(group, level) : CellName(level, group);
            const auto found = rows.find(name);
            ASSERT_NE(found, rows.end()) << what << " " << name;
            ExpectNear(found->second[0], reference["p"][g][l].get<double>(), what + " p " + name);
            ExpectNear(found->second[1], reference["se"][g][l].get<double>(), what + " se " + name);
        }
    }
}

void CheckBlock(const Block& b, const json& r, const std::string& what) {
    ExpectNear(b.base.at("Cases (unweighted)")[0], r["cases"].get<double>(), what + " cases");
    ExpectNear(b.base.at("Weighted total")[0], r["total"].get<double>(), what + " total");
    ExpectNear(b.base.at("Effective base (Kish)")[0], r["base"].get<double>(), what + " base");
    ExpectNear(b.base.at("Design effect (Kish)")[0], r["deff"].get<double>(), what + " deff");
    ASSERT_FALSE(b.tests.empty()) << what;
    for (const auto& [label, key] :
         {std::pair{"Rao-Scott Pearson F", "pearson_f"}, std::pair{"Rao-Scott LR F", "lr_f"}}) {
        const std::vector<double>& v = b.tests.at(label);
        ExpectNear(v[0], r[key].get<double>(), what + " " + key);
        ExpectNear(v[1], r["ndf"].get<double>(), what + " ndf");
        ExpectNear(v[2], r["ddf"].get<double>(), what + " ddf");
        ExpectNear(v[3], r[std::string(key) + "_p"].get<double>(), what + " " + key + " p");
    }
    for (const auto& [label, key] : {std::pair{"Rao-Scott Pearson chi-square", "pearson_chisq"},
                                     std::pair{"Rao-Scott LR chi-square", "lr_chisq"}}) {
        const std::vector<double>& v = b.tests.at(label);
        ExpectNear(v[0], r[key].get<double>(), what + " " + key);
        ExpectNear(v[1], r["df"].get<double>(), what + " df");
        ExpectNear(v[3], r[std::string(key) + "_p"].get<double>(), what + " " + key + " p");
    }
    CheckShares(b.row_shares, r["row_shares"], true, what + " row shares");
    CheckShares(b.column_shares, r["column_shares"], false, what + " column shares");
}

struct DesignCase {
    const char* name;    //!< the design's key in the reference
    const char* command; //!< korva's DESIGN command, empty for weights only
};

class SurveyDesignTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(SurveyDesignTest, MatchesRSurvey) {
    const DesignCase& c = GetParam();
    const std::string data = std::string(KORVA_TEST_DATA_DIR) + "/survey_design.csv";
    const json reference = json::parse(
        reliability::ReadText(std::string(KORVA_TEST_DATA_DIR) + "/survey_design_reference.json"));
    Scratch dir;
    const reliability::Result run = RunKorva(dir.path(), "USE '" + data + "'\nWEIGHT w\n" + c.command +
                                                             "\nOUTPUT r.json\nPRINT SVYN RSCH SVSE\n"
                                                             "TABULATE sex * yes\nTABULATE a3 * b4\n"
                                                             "TABULATE region * answer\n"
                                                             "TABULATE layer * a3 * b4\n");
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    const std::vector<Block> blocks = ReadBlocks(json::parse(reliability::ReadText(dir / "r.json")));
    const std::vector<std::string> tables = {"sex_yes",      "a3_b4",        "region_answer",
                                             "layer1_a3_b4", "layer2_a3_b4", "layer3_a3_b4"};
    ASSERT_EQ(blocks.size(), tables.size()) << run.out;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        CheckBlock(blocks[t], reference[c.name][tables[t]], std::string(c.name) + " " + tables[t]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, SurveyDesignTest,
    ::testing::Values(DesignCase{"weights", ""}, DesignCase{"strata", "DESIGN STRATA stratum"},
                      DesignCase{"clusters", "DESIGN CLUSTER psu"},
                      DesignCase{"both", "DESIGN STRATA stratum CLUSTER psu"},
                      DesignCase{"missing", "DESIGN STRATA stratum_m CLUSTER psu"},
                      DesignCase{"single", "DESIGN STRATA stratum CLUSTER psu1 SINGLE CENTRE"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
