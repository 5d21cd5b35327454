// The statistics pass through the real host kernel: which rows and messages a table and its print items
// give, rendered as the host renders them.
#include "korva/module/item_notes.hpp"
#include "korva/module/module_state.hpp"
#include "korva/stats/statistics_pass.hpp"
#include "korva/stats/two_way_statistics.hpp"

#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace korva {
namespace {

// A complete table in a hand-filled CellStore: levels per factor and the counts in table order.
class HeldStore {
  public:
    HeldStore(std::vector<int32_t> levels, std::vector<double> counts)
        : levels_(std::move(levels)), freq_(std::move(counts)), work_(3 * freq_.size()) {
        store.NumFactors = static_cast<int32_t>(levels_.size());
        store.MaxCells = static_cast<int32_t>(freq_.size());
        store.NumCells = store.MaxCells;
        store.LevelCount = levels_.data();
        store.CellFreq = freq_.data();
        store.StatWork = work_.data();
    }
    std::string Run(const std::vector<std::string>& items) {
        hostk::SetPrintItems(items);
        std::ostringstream discard;
        hostk::FlushOutput(discard, hostk::OutputFormat::Text);
        ResetItemNotes(); // each run is a command of its own
        const auto w = store.Work();
        StatisticsPass(&w(1, 1), &w(1, 2), &w(1, 3), store, "FREQ.");
        std::ostringstream out;
        hostk::FlushOutput(out, hostk::OutputFormat::Text);
        hostk::ClearPrintItems();
        return out.str();
    }
    CellStore store;

  private:
    std::vector<int32_t> levels_;
    std::vector<double> freq_;
    std::vector<double> work_;
};

bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

TEST(StatisticsPass, FisherAloneIsOneTestRow) {
    HeldStore t({2, 2}, {3, 1, 1, 3});
    EXPECT_EQ(t.Run({"FISH"}),
              "More than a fifth of the cells have an expected count below 5; the chi-square may "
              "not be valid.\n"
              "  Statistic                            Value          df    Probability\n"
              "  Fisher's exact (two-sided)                                      0.486\n");
}

TEST(StatisticsPass, MeasuresAloneOpenOnlyTheMeasureBlock) {
    HeldStore t({2, 2}, {10, 20, 30, 40});
    EXPECT_EQ(t.Run({"GAMM", "RHO"}), "  Measure                              Value          Std. error\n"
                                      "  Gamma                                -0.20                0.22\n"
                                      "  Spearman's rho                       -0.09                0.10\n");
}

TEST(StatisticsPass, CramersVOfATwoByTwoTableOnlyUnderStat) {
    HeldStore two({2, 2}, {10, 20, 30, 40});
    EXPECT_TRUE(Has(two.Run({"STAT"}), "Cramer's V"));
    EXPECT_EQ(two.Run({"CRAM"}),
              "Note: CRAM is not printed: Cramer's V of a 2 x 2 table is the absolute value of phi (PHI).\n");
    HeldStore three({3, 3}, {12, 5, 3, 4, 15, 6, 2, 7, 20});
    EXPECT_TRUE(Has(three.Run({"CRAM"}), "Cramer's V                            0.46"));
}

TEST(StatisticsPass, TablesWithoutStatistics) {
    const std::vector<double> sixteen(16, 5.0);
    const std::string none =
        "Note: STAT is not printed: a table of three or more factors gets no statistics, "
        "except the Mantel-Haenszel test (MANT) of a 2 x 2 x K table.\n";
    HeldStore four_way({2, 2, 2, 2}, sixteen);
    EXPECT_EQ(four_way.Run({"STAT"}), none);
    const std::vector<double> twelve(12, 5.0);
    HeldStore not_2x2xk({2, 3, 2}, twelve);
    EXPECT_EQ(not_2x2xk.Run({"STAT"}), none);
    // STAT names no one statistic, so a table without any says nothing; CHIS named says why.
    HeldStore one_column({2, 1}, {5, 7});
    EXPECT_EQ(one_column.Run({"STAT"}), "");
    EXPECT_EQ(one_column.Run({"CHIS"}), "Note: CHIS is not printed: it cannot be computed for this table.\n");
}

TEST(StatisticsPass, OneWayTablesGetThePearsonRowOnly) {
    const std::string expected = "  Statistic                            Value          df    Probability\n"
                                 "  Pearson chi-square                   10.00           2          0.007\n";
    HeldStore one_way({3}, {10, 20, 30});
    EXPECT_EQ(one_way.Run({"STAT"}), expected);
    // A row factor with a single level.
    HeldStore single_row({1, 3}, {10, 20, 30});
    EXPECT_EQ(single_row.Run({"STAT"}), expected);
}

// Probabilities keep three decimals whatever FORMAT says and show "<0.001" below them (with more decimals
// the floor moves); df are whole numbers; the statistic keeps FORMAT's decimals (R chisq.test: X2 = 200,
// p 2.09e-45; (8, 7 / 5, 10): X2 = 1.2217, p 0.2690).
TEST(StatisticsPass, ProbabilityDecimalsAndFloor) {
    HeldStore tiny({2, 2}, {100, 0, 0, 100});
    HeldStore plain({2, 2}, {8, 7, 5, 10});
    const auto row = [](HeldStore& t, int32_t decimals) {
        hostk::SetDecimals(decimals);
        const std::string out = t.Run({"CHIS"});
        hostk::SetDecimals(2);
        return out.substr(out.find("  Pearson"));
    };
    EXPECT_EQ(row(tiny, 0), "  Pearson chi-square                     200           1         <0.001\n");
    EXPECT_EQ(row(tiny, 5), "  Pearson chi-square               200.00000           1       <0.00001\n");
    EXPECT_EQ(row(plain, 0), "  Pearson chi-square                       1           1          0.269\n");
    EXPECT_EQ(row(plain, 4), "  Pearson chi-square                  1.2217           1         0.2690\n");
}

TEST(StatisticsPass, LowExpectedWarningWhateverTheItems) {
    // One expected count below 5 in a 2 x 2 table is more than 4 / 5 = 0 cells.
    HeldStore t({2, 2}, {1, 9, 20, 30});
    const std::string out = t.Run({"FREQ"});
    EXPECT_TRUE(Has(out, "expected count below 5")) << out;
    EXPECT_FALSE(Has(out, "chi-square  "));
    // Six cells: one expected count below 5 (4.06) gives no warning (6 / 5 = 1), two (2 and 2) do.
    HeldStore one_low({2, 3}, {1, 20, 20, 10, 30, 30});
    EXPECT_FALSE(Has(one_low.Run({"CHIS"}), "expected count below 5"));
    HeldStore two_low({2, 3}, {2, 20, 20, 2, 20, 20});
    EXPECT_TRUE(Has(two_low.Run({"CHIS"}), "expected count below 5"));
}

TEST(StatisticsPass, ZeroLambdaVarianceSkipsOnlyLambda) {
    HeldStore t({2, 2}, {30, 10, 20, 15});
    const std::string out = t.Run({"STAT"});
    EXPECT_FALSE(Has(out, "Lambda"));
    EXPECT_TRUE(Has(out, "Somers' d"));
    EXPECT_TRUE(Has(out, "Uncertainty coef. (col. dep.)         0.03                0.03")) << out;
}

TEST(StatisticsPass, OddsRatioOfAZeroCellIsMissing) {
    HeldStore t({2, 2}, {10, 0, 30, 40});
    const std::string out = t.Run({"ODDS"});
    EXPECT_EQ(out, "  Measure                              Value          Std. error\n"
                   "  Odds ratio                               .\n"
                   "  Log odds ratio                           .                   .\n");
}

TEST(StatisticsPass, MantelHaenszelMessages) {
    HeldStore t({2, 2, 2}, {10, 20, 30, 40, 10, 20, 30, 40});
    EXPECT_EQ(t.Run({"MANT"}), "Mantel-Haenszel common odds ratio = 0.67\n"
                               "Mantel-Haenszel chi-square with continuity correction = 1.20, df = 1, "
                               "probability = 0.273\n");
    EXPECT_EQ(t.Run({"CHIS"}), "Note: CHIS is not printed: it applies to two-way tables only.\n");
    // No b c products: the odds ratio is missing, the chi-square still stands (R: 9.7327).
    HeldStore zero_bc({2, 2, 2}, {5, 0, 3, 8, 4, 0, 2, 6});
    EXPECT_EQ(zero_bc.Run({"STAT"}), "Mantel-Haenszel common odds ratio = .\n"
                                     "Mantel-Haenszel chi-square with continuity correction = 9.73, df = 1, "
                                     "probability = 0.002\n");
    HeldStore three_strata({3, 2, 2}, {10, 20, 30, 40, 10, 20, 30, 40, 5, 5, 5, 5});
    EXPECT_TRUE(Has(three_strata.Run({"MANT"}), "Mantel-Haenszel chi-square"));
}

TEST(StatisticsPass, ItemsPrintAsTheFullComputationPrints) {
    // The sweeps compute only the families the items show or read for a note; every item alone and all
    // of them together must print, to 16 decimals, what the computation of every family prints. Tables:
    // 2 x 2 (and with a zero cell, and one with a single column of cases), 2 x C (Cochran), square, not
    // square, ties, a one-way table, a table where most measures cannot be computed. WKAP reads the
    // level codes this store lacks, and none of the sweeps' values.
    const std::vector<std::string> items{"CHIS", "LRCH", "MCNE", "YATE", "FISH", "COCH", "ODDS",
                                         "PHI",  "CRAM", "CONT", "GAMM", "TAUB", "TAUC", "YULE",
                                         "KAPP", "RHO",  "SOME", "LAMB", "UNCE", "EXAC", "MONT",
                                         "CINT", "DIRS", "RISK", "STAT"};
    const std::vector<std::pair<std::vector<int32_t>, std::vector<double>>> tables{
        {{2, 2}, {12, 5, 7, 19}},
        {{2, 2}, {10, 0, 30, 40}},
        {{2, 2}, {0, 7, 0, 9}},
        {{2, 4}, {3, 8, 12, 20, 9, 7, 5, 2}},
        {{4, 4}, {20, 3, 1, 0, 4, 15, 2, 1, 0, 5, 18, 3, 1, 0, 2, 25}},
        {{3, 5}, {5, 0, 7, 2, 9, 1, 4, 4, 8, 0, 6, 3, 2, 5, 5}},
        {{3, 3}, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {{5}, {4, 9, 2, 7, 3}},
        {{3, 3}, {0, 0, 0, 0, 6, 0, 0, 0, 0}},
    };
    hostk::SetDecimals(16);
    // The exact runs are compared too: a time budget passed by one of the two runs only (a slow machine)
    // would print a Monte Carlo p beside an exact one, so only the memory budget may decide here.
    const double seconds = State().ExactTests.Seconds;
    State().ExactTests.Seconds = 1e6;
    std::vector<std::string> all_items = items;
    all_items.erase(all_items.end() - 1); // all together, without STAT
    for (const auto& [levels, counts] : tables) {
        HeldStore t(levels, counts);
        for (std::size_t k = 0; k <= items.size(); ++k) {
            const std::vector<std::string> asked =
                k < items.size() ? std::vector<std::string>{items[k]} : all_items;
            stats::SetEveryFamilyForTesting(true);
            const std::string full = t.Run(asked);
            stats::SetEveryFamilyForTesting(false);
            EXPECT_EQ(t.Run(asked), full) << (k < items.size() ? items[k] : "all items") << " of a table of "
                                          << counts.size() << " cells";
        }
    }
    State().ExactTests.Seconds = seconds;
    hostk::SetDecimals(2);
}

TEST(StatisticsPass, MoreCellsThanWorkSpaceIsError4) {
    HeldStore t({2, 2}, {10, 20, 30, 40});
    t.store.MaxCells = 3;
    EXPECT_EQ(t.Run({"STAT"}), "");
    EXPECT_TRUE(hostk::AnyErrorReported());
}

} // namespace
} // namespace korva
