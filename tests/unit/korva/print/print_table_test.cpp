// Whole printed texts of hand-built tables, through the real host kernel and its text renderer.
#include "korva/hostapi/host.hpp"
#include "korva/print/print_table.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace korva {
namespace {

// Variables of print_unit.csv.
constexpr int32_t kRegion = 1;
constexpr int32_t kSmoker = 2;
constexpr int32_t kSex = 3;

//! A complete, ordered table: factors with their level codes, and the cell counts in table order.
class Table {
  public:
    // The store borrows the vectors' buffers, so all of them must have their final size before the
    // pointers are taken at the end, and a copied Table would still point into its source.
    Table(std::vector<int32_t> variables, const std::vector<std::vector<int32_t>>& codes,
          std::vector<double> freq)
        : vars_(std::move(variables)), freq_(std::move(freq)) {
        const auto nf = static_cast<int32_t>(vars_.size());
        int32_t max_levels = 1;
        for (const auto& c : codes) {
            // The row length is one more than the largest level count, so each factor's codes are
            // followed by at least one 0. Factors of 2, 3 and 4 levels give max_levels 5, and
            // their codes start at 0, 5 and 10.
            max_levels = std::max(max_levels, static_cast<int32_t>(c.size()) + 1);
            counts_.push_back(static_cast<int32_t>(c.size()));
        }
        codes_.assign(static_cast<std::size_t>(max_levels * nf), 0);
        for (int32_t f = 0; f < nf; ++f) {
            std::copy(codes[static_cast<std::size_t>(f)].begin(), codes[static_cast<std::size_t>(f)].end(),
                      codes_.begin() + f * max_levels);
        }
        const auto ncells = static_cast<int32_t>(freq_.size());
        // Three work columns of one value per cell. They start at -7, so a value that is printed
        // without having been computed shows up in the compared text.
        work_.assign(static_cast<std::size_t>(ncells * 3), -7.0);
        cursor_.assign(static_cast<std::size_t>(nf), 0);
        store_.NumFactors = nf;
        store_.MaxLevels = max_levels;
        store_.MaxCells = ncells;
        // The tables here have at most three factors, so WorkCols is 3 and agrees with the three
        // columns of work_. A table of four factors would need a larger work_ as well.
        store_.WorkCols = std::max(3, nf);
        store_.NumCells = ncells;
        store_.FactorVars = vars_.data();
        store_.LevelCount = counts_.data();
        store_.LevelCodes = codes_.data();
        store_.CellFreq = freq_.data();
        store_.StatWork = work_.data();
        store_.LevelCursor = cursor_.data();
    }

    //! Prints the table in one kind and returns the rendered text.
    std::string Print(DisplayKind kind, float level = 0.0f) {
        const auto ncells = static_cast<std::size_t>(store_.NumCells);
        // For intervals the first work column must hold the counts on entry. They are copied on
        // each call because an earlier Print of the same table may have overwritten that column.
        if (kind == DisplayKind::Intervals) {
            std::copy(freq_.begin(), freq_.end(), work_.begin());
        }
        // The three arguments are consecutive slices of work_, each ncells long.
        PrintTable(work_.data(), work_.data() + ncells, work_.data() + 2 * ncells, store_, kind, level);
        std::ostringstream out;
        std::ostringstream err;
        // Messages the host writes to std::cerr while flushing are caught here, so they become
        // part of the compared text.
        std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
        hostk::FlushOutput(out, hostk::OutputFormat::Text);
        // The old buffer has to be back before err is destroyed, or std::cerr would keep a pointer
        // to a dead buffer.
        std::cerr.rdbuf(saved);
        // Error text is appended under a marker line, so an unexpected message fails the
        // comparison too.
        return err.str().empty() ? out.str() : out.str() + "--- stderr\n" + err.str();
    }

  private:
    std::vector<int32_t> vars_;
    std::vector<int32_t> counts_;
    std::vector<int32_t> codes_;
    std::vector<double> freq_;
    std::vector<double> work_;
    std::vector<int32_t> cursor_;
    CellStore store_;
};

class PrintTableTest : public testing::Test {
  protected:
    // Weight, decimals, page width, stop poll and error flag are host settings that outlive a
    // test. Tests change them freely and TearDown restores only the last two, so each one is set
    // here.
    void SetUp() override {
        hostk::UseDataFile(std::string(KORVA_TEST_DATA_DIR) + "/print_unit.csv");
        hostk::ClearWeight();
        hostk::SetDecimals(2);
        hostk::SetPageWidth(80);
        hostk::StopAtPoll(0);
        host::SETERR_EX(0);
        // Throws away output left from before, so that the first Print returns only its own text.
        std::ostringstream discard;
        hostk::FlushOutput(discard, hostk::OutputFormat::Text);
    }
    void TearDown() override {
        hostk::StopAtPoll(0);
        host::SETERR_EX(0);
    }
};

//! Two rows (smoker 1, 2) by two columns (sex 1, 2) with counts 1, 2 / 3, 4.
Table TwoByTwo() {
    return Table({kSmoker, kSex}, {{1, 2}, {1, 2}}, {1, 2, 3, 4});
}

// Repeats the actual text with its real line breaks, which makes a shifted column easy to see.
void Expect(const std::string& actual, const std::string& expected, const std::string& what) {
    EXPECT_EQ(actual, expected) << what << ", actual:\n" << actual;
}

TEST_F(PrintTableTest, OneWayTable) {
    // The counts add up to 100, so each percentage below equals its count.
    Table t({kRegion}, {{1, 2, 3, 4}}, {10, 20, 30, 40});
    Expect(t.Print(DisplayKind::Freq), R"(Frequencies
Variable: region

            1     2     3     4    Total
       +-------------------------+
       |   10    20    30    40  |   100
       +-------------------------+

)",
           "FREQ");
    // The same table again in another kind. Percentages carry two decimals, which widens the
    // columns from 5 to 6 characters, and the counts move to a column of their own after the
    // total.
    Expect(t.Print(DisplayKind::Perc), R"(Percentages of the table total
Variable: region

              1      2      3      4     Total  Count
        +-----------------------------+
        | 10.00  20.00  30.00  40.00  | 100.00    100
        +-----------------------------+

)",
           "PERC");
}

TEST_F(PrintTableTest, TwoByTwoInEveryKind) {
    // Worked from row totals 3 and 7, column totals 4 and 6 and the grand total 10. For cell (1,
    // 1): table percentage 1 / 10, row percentage 1 / 3 = 33.33, column percentage 1 / 4, expected
    // 3 * 4 / 10 = 1.20, residual 1 - 1.20 = -0.20, standardized -0.20 / sqrt(1.20) = -0.18. In
    // the row and column percentages, the totals on the other margin are shares of the grand
    // total, such as 4 / 10 = 40.00. The last three kinds print no totals.
    const std::pair<DisplayKind, std::string> cases[] = {
        {DisplayKind::Freq, R"(Frequencies
Rows: smoker   Columns: sex

            1     2    Total
       +-------------+
     1 |    1     2  |     3
     2 |    3     4  |     7
       +-------------+
 Total      4     6       10

)"},
        {DisplayKind::Perc, R"(Percentages of the table total
Rows: smoker   Columns: sex

              1      2     Total  Count
        +---------------+
      1 | 10.00  20.00  |  30.00      3
      2 | 30.00  40.00  |  70.00      7
        +---------------+
 Total    40.00  60.00    100.00
 Count        4      6               10

)"},
        {DisplayKind::RowPercent, R"(Row percentages
Rows: smoker   Columns: sex

              1      2     Total  Count
        +---------------+
      1 | 33.33  66.67  | 100.00      3
      2 | 42.86  57.14  | 100.00      7
        +---------------+
 Total    40.00  60.00    100.00
 Count        4      6               10

)"},
        {DisplayKind::ColumnPercent, R"(Column percentages
Rows: smoker   Columns: sex

              1      2     Total  Count
        +---------------+
      1 | 25.00  33.33  |  30.00      3
      2 | 75.00  66.67  |  70.00      7
        +---------------+
 Total   100.00 100.00    100.00
 Count        4      6               10

)"},
        {DisplayKind::Expected, R"(Expected frequencies
Rows: smoker   Columns: sex

              1      2
        +---------------+
      1 |  1.20   1.80  |
      2 |  2.80   4.20  |
        +---------------+

)"},
        {DisplayKind::Residual, R"(Residuals (observed minus expected)
Rows: smoker   Columns: sex

              1      2
        +---------------+
      1 | -0.20   0.20  |
      2 |  0.20  -0.20  |
        +---------------+

)"},
        {DisplayKind::Standardized, R"(Standardized residuals
Rows: smoker   Columns: sex

              1      2
        +---------------+
      1 | -0.18   0.15  |
      2 |  0.12  -0.10  |
        +---------------+

)"},
    };
    for (const auto& [kind, expected] : cases) {
        // A new table for each kind, so the work columns hold -7 again and nothing computed for
        // the previous kind can be printed by mistake.
        Table t = TwoByTwo();
        Expect(t.Print(kind), expected, "kind " + std::to_string(static_cast<int>(kind)));
    }
    // Four decimals widen the columns to 8 characters, four digits and four decimals, so the rule
    // grows from 2 * 7 + 1 = 15 dashes to 2 * 9 + 1 = 19. SetUp puts the setting back to 2 for the
    // next test.
    hostk::SetDecimals(4);
    Table t = TwoByTwo();
    Expect(t.Print(DisplayKind::Standardized), R"(Standardized residuals
Rows: smoker   Columns: sex

                  1        2
          +-------------------+
        1 | -0.1826   0.1491  |
        2 |  0.1195  -0.0976  |
          +-------------------+

)",
           "STAN, 4 decimals");
}

TEST_F(PrintTableTest, ThreeWayTableInTwoLayers) {
    std::vector<double> counts(24);
    for (int i = 0; i < 24; ++i) {
        // Counts 1 to 24 in table order, where the last factor varies fastest. With all levels
        // counted from 0, a cell holds 12 * sex + 4 * smoker + region + 1, so the second layer
        // starts at 13.
        counts[static_cast<std::size_t>(i)] = static_cast<double>(i + 1);
    }
    // The first factor makes the layers, the second the rows and the last the columns. Totals
    // belong to one layer: 78 is the sum of 1 to 12, and 222 the sum of 13 to 24.
    Table t({kSex, kSmoker, kRegion}, {{1, 2}, {1, 2, 3}, {1, 2, 3, 4}}, counts);
    Expect(t.Print(DisplayKind::Freq), R"(Frequencies
Rows: smoker   Columns: region
Layer: sex = 1

            1     2     3     4    Total
       +-------------------------+
     1 |    1     2     3     4  |    10
     2 |    5     6     7     8  |    26
     3 |    9    10    11    12  |    42
       +-------------------------+
 Total     15    18    21    24       78

Layer: sex = 2

            1     2     3     4    Total
       +-------------------------+
     1 |   13    14    15    16  |    58
     2 |   17    18    19    20  |    74
     3 |   21    22    23    24  |    90
       +-------------------------+
 Total     51    54    57    60      222

)",
           "FREQ");
}

TEST_F(PrintTableTest, WideTableInColumnBlocks) {
    // Labels of up to 9 characters: L = 9, 4 columns a block on the 80-character page, 9 on the 125.
    const char* names[] = {"Aberdeen", "Brighton", "Cambridge", "Dover",    "Exeter", "Falmouth",
                           "Grantham", "Hastings", "Inverness", "Jedburgh", "Kendal", "Ludlow"};
    std::vector<int32_t> codes;
    for (int i = 0; i < 12; ++i) {
        // The longest names have 9 characters and set the column width. The 12 columns then split
        // into 4 + 4 + 4 on the 80-character page and 9 + 3 on the 125-character page.
        hostk::AddValueLabel("region", std::to_string(i + 1), names[i]);
        codes.push_back(i + 1);
    }
    std::vector<double> counts(24);
    for (int i = 0; i < 24; ++i) {
        // The counts repeat 0 to 4 and sum to 46, 21 in row 1 and 25 in row 2, so a count of 1
        // prints as 1 / 46 = 2.17 percent. Row 2 starts at i = 12 and therefore with the count 2.
        counts[static_cast<std::size_t>(i)] = static_cast<double>(i % 5);
    }
    Table t({kSmoker, kRegion}, {{1, 2}, codes}, counts);
    // Each block repeats the row labels and has the totals of its own columns. The row totals, the
    // row counts and the grand total appear only beside the last block.
    Expect(t.Print(DisplayKind::Perc), R"(Percentages of the table total
Rows: smoker   Columns: region

             Aberdeen  Brighton Cambridge     Dover
           +-----------------------------------------+
         1 |     0.00      2.17      4.35      6.52  |
         2 |     4.35      6.52      8.70      0.00  |
           +-----------------------------------------+
 Total           4.35      8.70     13.04      6.52
 Count              2         4         6         3

               Exeter  Falmouth  Grantham  Hastings
           +-----------------------------------------+
         1 |     8.70      0.00      2.17      4.35  |
         2 |     2.17      4.35      6.52      8.70  |
           +-----------------------------------------+
 Total          10.87      4.35      8.70     13.04
 Count              5         2         4         6

            Inverness  Jedburgh    Kendal    Ludlow        Total     Count
           +-----------------------------------------+
         1 |     6.52      8.70      0.00      2.17  |     45.65        21
         2 |     0.00      2.17      4.35      6.52  |     54.35        25
           +-----------------------------------------+
 Total           6.52     10.87      4.35      8.70       100.00
 Count              3         5         2         4                     46

)",
           "80 columns");
    // Only the page width changes; the table and its labels stay the same, so the numbers must
    // match the first text and just the split differs.
    hostk::SetPageWidth(125);
    Expect(t.Print(DisplayKind::Perc), R"(Percentages of the table total
Rows: smoker   Columns: region

             Aberdeen  Brighton Cambridge     Dover    Exeter  Falmouth  Grantham  Hastings Inverness
           +-------------------------------------------------------------------------------------------+
         1 |     0.00      2.17      4.35      6.52      8.70      0.00      2.17      4.35      6.52  |
         2 |     4.35      6.52      8.70      0.00      2.17      4.35      6.52      8.70      0.00  |
           +-------------------------------------------------------------------------------------------+
 Total           4.35      8.70     13.04      6.52     10.87      4.35      8.70     13.04      6.52
 Count              2         4         6         3         5         2         4         6         3

             Jedburgh    Kendal    Ludlow        Total     Count
           +-------------------------------+
         1 |     8.70      0.00      2.17  |     45.65        21
         2 |     2.17      4.35      6.52  |     54.35        25
           +-------------------------------+
 Total          10.87      4.35      8.70       100.00
 Count              5         2         4                     46

)",
           "125 columns");
}

TEST_F(PrintTableTest, WeightedTableWithDecimals) {
    // The counts below are given directly. What the weight changes here is their form: they print
    // with the two decimals set in SetUp, also in the Count column and the Count line.
    hostk::SetWeight("wt");
    Table t({kSmoker, kSex}, {{1, 2}, {1, 2}}, {1.5, 2.25, 0.75, 3.5});
    Expect(t.Print(DisplayKind::Freq), R"(Frequencies
Rows: smoker   Columns: sex

              1      2     Total
        +---------------+
      1 |  1.50   2.25  |   3.75
      2 |  0.75   3.50  |   4.25
        +---------------+
 Total     2.25   5.75      8.00

)",
           "FREQ");
    // Both shares of the total are exact halves at the third decimal and go to the even digit:
    // 3.75 / 8 = 46.875 prints as 46.88, and 4.25 / 8 = 53.125 as 53.12.
    Expect(t.Print(DisplayKind::ColumnPercent), R"(Column percentages
Rows: smoker   Columns: sex

              1      2     Total  Count
        +---------------+
      1 | 66.67  39.13  |  46.88   3.75
      2 | 33.33  60.87  |  53.12   4.25
        +---------------+
 Total   100.00 100.00    100.00
 Count     2.25   5.75             8.00

)",
           "COLP");
}

TEST_F(PrintTableTest, EmptyLayerGetsMessage16) {
    // The first four counts belong to sex 1 and the last four to sex 2, so the second layer sums
    // to 0. Its heading is still printed, but the message takes the place of the header, rules and
    // rows.
    Table t({kSex, kSmoker, kRegion}, {{1, 2}, {1, 2}, {1, 2}}, {1, 2, 3, 4, 0, 0, 0, 0});
    Expect(t.Print(DisplayKind::Freq), R"(Frequencies
Rows: smoker   Columns: region
Layer: sex = 1

            1     2    Total
       +-------------+
     1 |    1     2  |     3
     2 |    3     4  |     7
       +-------------+
 Total      4     6       10

Layer: sex = 2

This layer is empty.
)",
           "FREQ");
    // Without a layer factor the whole table counts as the single layer and gets the same message,
    // with no layer line.
    Table zeros({kSmoker, kSex}, {{1, 2}, {1, 2}}, {0, 0, 0, 0});
    Expect(zeros.Print(DisplayKind::Perc), R"(Percentages of the table total
Rows: smoker   Columns: sex

This layer is empty.
)",
           "PERC, all zero");
    // Expected values of the same zero table do get a body. Each one would be 0 * 0 / 0, so it is
    // missing and prints as a point in the decimal point's position.
    Expect(zeros.Print(DisplayKind::Expected), R"(Expected frequencies
Rows: smoker   Columns: sex

              1      2
        +---------------+
      1 |   .      .    |
      2 |   .      .    |
        +---------------+

)",
           "EXPE, all zero");
}

TEST_F(PrintTableTest, RowAndColumnOfZeroSum) {
    // Row 2 and column 3 hold nothing.
    const std::pair<DisplayKind, std::string> cases[] = {
        {DisplayKind::RowPercent, R"(Row percentages
Rows: smoker   Columns: sex

              1      2      3     Total  Count
        +----------------------+
      1 | 25.00  75.00   0.00  | 100.00      8
      2 |  0.00   0.00   0.00  | 100.00      0
      3 | 33.33  66.67   0.00  | 100.00     12
        +----------------------+
 Total    30.00  70.00   0.00    100.00
 Count        6     14      0               20

)"},
        {DisplayKind::ColumnPercent, R"(Column percentages
Rows: smoker   Columns: sex

              1      2      3     Total  Count
        +----------------------+
      1 | 33.33  42.86   0.00  |  40.00      8
      2 |  0.00   0.00   0.00  |   0.00      0
      3 | 66.67  57.14   0.00  |  60.00     12
        +----------------------+
 Total   100.00 100.00 100.00    100.00
 Count        6     14      0               20

)"},
        {DisplayKind::Expected, R"(Expected frequencies
Rows: smoker   Columns: sex

              1      2      3
        +----------------------+
      1 |  2.40   5.60   0.00  |
      2 |  0.00   0.00   0.00  |
      3 |  3.60   8.40   0.00  |
        +----------------------+

)"},
        {DisplayKind::Residual, R"(Residuals (observed minus expected)
Rows: smoker   Columns: sex

              1      2      3
        +----------------------+
      1 | -0.40   0.40   0.00  |
      2 |  0.00   0.00   0.00  |
      3 |  0.40  -0.40   0.00  |
        +----------------------+

)"},
        {DisplayKind::Standardized, R"(Standardized residuals
Rows: smoker   Columns: sex

              1      2      3
        +----------------------+
      1 | -0.26   0.17    .    |
      2 |   .      .      .    |
      3 |  0.21  -0.14    .    |
        +----------------------+

)"},
    };
    for (const auto& [kind, expected] : cases) {
        // Row totals are 8, 0 and 12, column totals 6, 14 and 0, the grand total 20. Percentages
        // with a zero base print as 0.00 in the cells, yet the total of that empty row or column
        // still reads 100.00. Expected values there are 0.00 and so are the residuals, while the
        // standardized residual would divide by sqrt(0) and is missing. An ordinary cell for
        // comparison: 8 * 6 / 20 = 2.40, 2 - 2.40 = -0.40, and -0.40 / sqrt(2.40) = -0.26.
        Table t({kSmoker, kSex}, {{1, 2, 3}, {1, 2, 3}}, {2, 6, 0, 0, 0, 0, 4, 8, 0});
        Expect(t.Print(kind), expected, "kind " + std::to_string(static_cast<int>(kind)));
    }
}

TEST_F(PrintTableTest, ConfidenceIntervals) {
    // One-way: the upper and the lower limits, each line labelled.
    Table one({kRegion}, {{1, 2, 3, 4}}, {10, 20, 30, 40});
    // These are the counts and the level of the four_cells case in multinomial_test.cpp, whose
    // limits 3.666241 and 19.502329 appear here as 3.67 and 19.50. Upper limits come first, and no
    // totals are printed.
    Expect(one.Print(DisplayKind::Intervals, 0.95f),
           R"(95% simultaneous confidence intervals of the cell percentages
Variable: region

              1      2      3      4
        +-----------------------------+
  Upper | 19.50  31.37  42.27  52.56  |
  Lower |  3.67  10.73  18.81  27.54  |
        +-----------------------------+

)",
           "one-way");
    // Two-way: two lines per row, limits relative to the grand total.
    Table two = TwoByTwo();
    // Both lines of a row carry the row's own label, the upper limits above the lower ones. The
    // count of 1 is too small for a lower limit above zero and gets 0.00.
    Expect(two.Print(DisplayKind::Intervals, 0.90f),
           R"(90% simultaneous confidence intervals of the cell percentages
Rows: smoker   Columns: sex

              1      2
        +---------------+
      1 | 47.29  58.10  |
      1 |  0.00   0.59  |
      2 | 67.40  75.54  |
      2 |  3.41   7.74  |
        +---------------+

)",
           "two-way");
}

TEST_F(PrintTableTest, StopClosesTheOpenTable) {
    // Polls: one per header label, then one per body row.
    const std::pair<int64_t, std::string> cases[] = {
        {2, R"(Percentages of the table total
Rows: smoker   Columns: sex

--- stderr
korva: error 21: stopped at the user's request
)"},
        {3, R"(Percentages of the table total
Rows: smoker   Columns: sex

              1      2     Total  Count
        +---------------+
--- stderr
korva: error 21: stopped at the user's request
)"},
    };
    // The two header labels use polls 1 and 2. A stop at poll 2 therefore leaves no header at all,
    // while a stop at poll 3 comes at the first body row, after the header and the top rule were
    // printed.
    for (const auto& [poll, expected] : cases) {
        // The previous case ended with the error flag set, so it is cleared before the next table
        // is printed.
        host::SETERR_EX(0);
        // Polls count anew from this call: the second case stops at its own third poll, although
        // the first case has already used two.
        hostk::StopAtPoll(poll);
        Table t = TwoByTwo();
        Expect(t.Print(DisplayKind::Perc), expected, "stop at poll " + std::to_string(poll));
        // The flag stays set after the table is closed, which lets the caller see that printing
        // was stopped.
        EXPECT_TRUE(host::INQERR_EX());
    }
}

} // namespace
} // namespace korva
