// The saved table written through the real host kernel into a CSV save file, read back as text.
#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "korva/export/saved_table.hpp"
#include "korva/hostapi/host.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Variable numbers as the store's FactorVars takes them. The expected headers tie 1 to SCORE, 2 to
// GROUP, 3 to REGION, 5 to MIXED and 6 to C, so they must change together with save_factors.csv.
constexpr int32_t kScore = 1;
constexpr int32_t kGroup = 2;
constexpr int32_t kRegion = 3;
constexpr int32_t kLongName = 4;
constexpr int32_t kMixed = 5;
constexpr int32_t kC = 6;

//! A finished table in table order: factor variables, each factor's level codes, the frequencies.
class Table {
  public:
    // The store only borrows the buffers of the member vectors: no vector may be resized once its
    // pointer is handed over, and a copied Table would still point into its source.
    Table(std::vector<int32_t> vars, std::vector<std::vector<int32_t>> codes, std::vector<double> freq)
        : vars_(std::move(vars)), freq_(std::move(freq)) {
        const auto n = static_cast<int32_t>(vars_.size());
        int32_t max_levels = 1;
        for (const auto& c : codes) {
            max_levels = std::max(max_levels, static_cast<int32_t>(c.size()));
            count_.push_back(static_cast<int32_t>(c.size()));
        }
        // One row of max_levels slots per factor, unused slots 0. Levels {3}, {1, 2}, {1, 2} give
        // max_levels 2 and the codes 3, 0, 1, 2, 1, 2.
        codes_.assign(static_cast<std::size_t>(max_levels * n), 0);
        for (int32_t f = 0; f < n; ++f) {
            for (std::size_t i = 0; i < codes[static_cast<std::size_t>(f)].size(); ++i) {
                codes_[static_cast<std::size_t>(f * max_levels) + i] = codes[static_cast<std::size_t>(f)][i];
            }
        }
        cursor_.assign(static_cast<std::size_t>(n), 1);
        store.NumFactors = n;
        store.MaxLevels = max_levels;
        store.MaxCells = static_cast<int32_t>(freq_.size());
        store.NumCells = static_cast<int32_t>(freq_.size());
        store.FactorVars = vars_.data();
        store.LevelCount = count_.data();
        store.LevelCodes = codes_.data();
        store.CellFreq = freq_.data();
        store.LevelCursor = cursor_.data();
        // A first factor without levels and an absent second factor still get one slot each.
        rows_.assign(static_cast<std::size_t>(std::max(1, count_[0])), 0.0);
        cols_.assign(static_cast<std::size_t>(n > 1 ? count_[1] : 1), 0.0);
    }
    // The caller keeps header_pending across tables: 1 asks for the header, and a successful save
    // sets it to 0. The buffers are new on each call, so only this flag and the host's open unit
    // link one table to the next.
    void Save(int32_t& header_pending) {
        std::string slots(3072, ' ');
        std::vector<double> record(256, 99.0); // stale values the writer must not leak
        korva::WriteSavedTable(slots.data(), record.data(), store, rows_.data(), cols_.data(),
                               header_pending);
    }
    korva::CellStore store;

  private:
    std::vector<int32_t> vars_, count_, codes_, cursor_;
    std::vector<double> freq_, rows_, cols_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SavedTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostk::UseDataFile(std::string(KORVA_TEST_DATA_DIR) + "/save_factors.csv");
        hostk::SaveRecordsAsSent(true); // the module's records, not the host's file per table
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string. A new directory per test keeps processes that run at the same time out of each
        // other's files.
        std::string tmpl = (fs::temp_directory_path() / "korva-saved-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        target_ = (dir_ / "out.csv").string();
        hostk::OpenSaveUnit(target_);
    }
    void TearDown() override {
        hostk::SimulateSaveWriteFailure(false);
        hostk::SaveRecordsAsSent(false);
        // Tests that loop over cases reopen the unit after their last Close, so one may still be
        // open here. It is given up before its directory is removed.
        hostk::AbandonSaveUnit();
        korva::host::IOERR_EX();
        fs::remove_all(dir_);
    }
    //! Closes the unit and returns the saved file's text.
    std::string Close() {
        // Starts at -1 so that a close which does not set the status fails the check.
        int32_t status = -1;
        korva::host::SCLOSE_EX(korva::host::INQKZ_EX(), status);
        EXPECT_EQ(status, 0);
        return ReadAll(target_);
    }
    //! The saved file as rows of numbers (empty fields: NaN for missing).
    std::vector<std::vector<double>> Numbers(const std::string& text) {
        std::vector<std::vector<double>> out;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<double> row;
            std::istringstream fields(line);
            std::string field;
            while (std::getline(fields, field, ',')) {
                // std::stod throws on words, so this helper suits only tables whose columns are
                // all numeric.
                row.push_back(field.empty() ? std::nan("") : std::stod(field));
            }
            // getline reports no field after a final comma: "1,1,0,0,0," yields five fields, and
            // this adds the sixth, missing one.
            if (line.ends_with(',')) {
                row.push_back(std::nan(""));
            }
            out.push_back(row);
        }
        return out;
    }
    fs::path dir_;
    std::string target_;
};

TEST_F(SavedTableTest, OneWayNumericTable) {
    Table t({kScore}, {{1, 2, 3}}, {5, 1, 7});
    int32_t pending = 1;
    t.Save(pending);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(Close(), "SCORE,FREQUENCY\n1,5\n2,1\n3,7\n");
    EXPECT_EQ(t.store.LevelCursor[0], 1) << "the odometer ends where it started";
}

void ExpectRows(const std::vector<std::vector<double>>& actual,
                const std::vector<std::vector<double>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            // EXPECT_NEAR fails on NaN even when both sides are NaN, so missing values need their
            // own check.
            if (std::isnan(expected[r][c])) {
                EXPECT_TRUE(std::isnan(actual[r][c])) << "row " << r << " column " << c;
            } else {
                EXPECT_NEAR(actual[r][c], expected[r][c], 1e-12) << "row " << r << " column " << c;
            }
        }
    }
}

// Two-way tables: expected values, residuals and standardized residuals, including the missing ones.
TEST_F(SavedTableTest, TwoWayTotals) {
    const double m = std::nan("");
    struct Case {
        const char* what;
        std::vector<double> freq;
        std::vector<std::vector<double>> rows;
    };
    // The expected value E is row total times column total over table total: cell (1, 1) of the
    // first case has 30 * 40 / 100 = 12, residual 10 - 12 = -2 and standardized residual -2 /
    // sqrt(12). With E = 0 only the division by sqrt(E) has no result; with a table total of 0, E
    // itself is missing and both residuals with it.
    const std::vector<Case> cases = {
        {"2 x 2",
         {10, 20, 30, 40},
         {{1, 1, 10, 12, -2, -2 / std::sqrt(12.0)},
          {1, 2, 20, 18, 2, 2 / std::sqrt(18.0)},
          {2, 1, 30, 28, 2, 2 / std::sqrt(28.0)},
          {2, 2, 40, 42, -2, -2 / std::sqrt(42.0)}}},
        {"a zero row: E = 0",
         {0, 0, 30, 40},
         {{1, 1, 0, 0, 0, m}, {1, 2, 0, 0, 0, m}, {2, 1, 30, 30, 0, 0}, {2, 2, 40, 40, 0, 0}}},
        {"table total 0",
         {0, 0, 0, 0},
         {{1, 1, 0, m, m, m}, {1, 2, 0, m, m, m}, {2, 1, 0, m, m, m}, {2, 2, 0, m, m, m}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t({kScore, kC}, {{1, 2}, {1, 2}}, c.freq);
        int32_t pending = 1;
        t.Save(pending);
        const std::string text = Close();
        EXPECT_EQ(text.substr(0, text.find('\n')), "SCORE,C,FREQUENCY,EXPECTED,RESIDUAL,STANDARD");
        ExpectRows(Numbers(text), c.rows);
        hostk::OpenSaveUnit(target_);
    }
}

// Text columns: a word label puts "$" into the name (at the first blank, or as the 12th character); a
// string variable keeps its name; a numeric column whose later label is a word holds the missing value.
TEST_F(SavedTableTest, TextAndNumericColumns) {
    hostk::AddValueLabel("GROUP", "1", "low");
    hostk::AddValueLabel("GROUP", "2", "high, very");
    hostk::AddValueLabel("LONGNAMEVAR1", "1", "yes");
    // Only level 2 has a label, so level 1 makes the column numeric and "two" has no number to
    // save. LONGNAMEVAR1 is the reverse: "yes" on level 1 makes a text column, in which the
    // unlabelled level 2 is saved as 2.
    hostk::AddValueLabel("MIXED", "2", "two");
    struct Case {
        std::vector<int32_t> vars;
        std::vector<std::vector<int32_t>> codes;
        std::vector<double> freq;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {{kGroup}, {{1, 2}}, {5, 1}, "GROUP,FREQUENCY\nlow,5\n\"high, very\",1\n"},
        {{kLongName}, {{1, 2}}, {4, 2}, "LONGNAMEVAR,FREQUENCY\nyes,4\n2,2\n"},
        {{kRegion}, {{1, 2}}, {2, 1}, "REGION,FREQUENCY\nnorth,2\nsouth,1\n"},
        {{kMixed}, {{1, 2}}, {4, 2}, "MIXED,FREQUENCY\n1,4\n,2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        Table t(c.vars, c.codes, c.freq);
        int32_t pending = 1;
        t.Save(pending);
        EXPECT_EQ(Close(), c.saved);
        hostk::OpenSaveUnit(target_);
    }
}

TEST_F(SavedTableTest, ThreeWayTableHasNoExpectedValues) {
    Table t({kScore, kGroup, kC}, {{3}, {1, 2}, {1, 2}}, {1, 2, 3, 4});
    int32_t pending = 1;
    t.Save(pending);
    EXPECT_EQ(Close(), "SCORE,GROUP,C,FREQUENCY\n3,1,1,1\n3,1,2,2\n3,2,1,3\n3,2,2,4\n");
}

// Later tables of a run write under the first table's header; its extra columns are missing, not stale.
TEST_F(SavedTableTest, LaterTablesUseTheFirstHeader) {
    int32_t pending = 1;
    Table first({kScore, kC}, {{1, 2}, {1, 2}}, {10, 20, 30, 40});
    first.Save(pending);
    Table second({kGroup}, {{1, 2}}, {6, 4});
    second.Save(pending);
    Table third({kScore, kGroup, kC}, {{2}, {1}, {2}}, {9});
    third.Save(pending);
    const std::string text = Close();
    EXPECT_EQ(text.substr(0, text.find('\n')), "SCORE,C,FREQUENCY,EXPECTED,RESIDUAL,STANDARD");
    // The first table's four records, then the second's, then the third's (its own four columns).
    ASSERT_NE(text.find("\n1,6"), std::string::npos) << text;
    // Values go by position, not by name: the third table's SCORE 2, GROUP 1, C 2 and frequency 9
    // land under SCORE, C, FREQUENCY and EXPECTED, and the last two columns stay empty.
    EXPECT_EQ(text.substr(text.find("\n1,6")), "\n1,6,,,,\n2,4,,,,\n2,1,2,9,,\n");
    // One header line, then 4, 2 and 1 records.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST_F(SavedTableTest, FailedHeaderStaysPending) {
    Table t({kScore}, {{1, 2, 3}}, {5, 1, 7});
    int32_t pending = 1;
    hostk::SimulateSaveWriteFailure(true);
    t.Save(pending);
    EXPECT_EQ(pending, 1);
    // Writing works again before the close, so the nonzero status below stems from the earlier
    // failure and not from a new one.
    hostk::SimulateSaveWriteFailure(false);
    int32_t status = 0;
    korva::host::SCLOSE_EX(korva::host::INQKZ_EX(), status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(fs::exists(target_));
}

TEST_F(SavedTableTest, TableWithoutCellsIsNotSaved) {
    // One factor with no levels, hence no cells. The flag staying at 1 leaves the header to the
    // next table.
    Table t({kScore}, {{}}, {});
    int32_t pending = 1;
    t.Save(pending);
    EXPECT_EQ(pending, 1);
}

TEST(NumberFromText, ReadsTheHostsNumberTexts) {
    const double m = korva::host::DMIS_EX();
    struct Case {
        const char* text; // padded with blanks to 12 characters
        double value;
        int32_t error;
    };
    // A missing value and an error are separate results: "low" gives missing with error 1, "." and
    // "0.0" give missing with error 0. Blanks are skipped after a sign or an exponent letter but
    // not between digits, so "- 7" is -7 while "1 2" is an error. A second point is ignored:
    // "1.2.5" reads as 1.25.
    const std::vector<Case> cases = {
        {"  12", 12, 0},    {"-3.5", -3.5, 0}, {"1.5E3", 1500, 0}, {"1.5e 3", 1500, 0},
        {"2D-2", 0.02, 0},  {"1 2", m, 1},     {"+5", m, 1},       {".", m, 0},
        {"0.0", m, 0},      {"0", 0, 0},       {"", 0, 0},         {"1.2345678E10", 12345678000.0, 0},
        {"low", m, 1},      {"3 x", m, 1},     {"- 7", -7, 0},     {"1E5 x", m, 1},
        {"1.2.5", 1.25, 0}, {"  4  ", 4, 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        text.resize(12, ' ');
        const korva::TextNumber r = korva::NumberFromText(text.c_str(), 12);
        EXPECT_DOUBLE_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.error, c.error) << '"' << c.text << '"';
    }
}

} // namespace
