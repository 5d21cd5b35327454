// The association extensions against values computed by independent programs, written by
// tests/reference/association_reference.py into association_reference_values.inc (the script says which
// program gave each value; rerun it to check them). Every value
// agrees within 1e-9 of the reference, relatively (absolutely for a reference of 0).
#include "korva/stats/adjusted_residuals.hpp"
#include "korva/stats/breslow_day.hpp"
#include "korva/stats/column_proportions.hpp"
#include "korva/stats/directional.hpp"
#include "korva/stats/intervals.hpp"
#include "korva/stats/risks.hpp"
#include "korva/stats/weighted_kappa.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

// The five result vectors run parallel to cells, one entry per cell in row order, so all of them
// are read with the same index.
struct ResidualReference {
    std::string name;
    int32_t R, C;
    std::vector<double> cells;
    std::vector<double> z, bonferroni, holm, wilson_lower, wilson_upper;
};
// The pairs of a column that is left out have no entry in rows, so a reader must pass over them
// without moving its position.
struct ProportionReference {
    std::string name;
    int32_t R, C;
    std::vector<double> cells;
    std::vector<std::vector<double>> rows; //!< per row: Bonferroni then Holm, over the tested pairs
};
struct VIntervalReference {
    std::string name;
    std::vector<double> v; //!< X2, df, N, m, level, lower, upper
};
struct DirectionalReference {
    std::string name;
    int32_t R, C;
    std::vector<double> cells;
    // Twelve numbers: a value and its standard error for each of six measures, in the order of the
    // array that the test builds.
    std::vector<double> v;
};
struct RiskReference {
    std::string name;
    std::vector<double> cells;
    // Nine numbers in threes of estimate, lower and upper limit: the ratio for column 1, the ratio
    // for column 2, then the risk difference.
    std::vector<double> v;
};
struct StrataReference {
    std::string name;
    int32_t K;
    std::vector<double> cells;
    // The Breslow-Day statistic, Tarone's version of it, then the common odds ratio with its lower
    // and upper limits.
    std::vector<double> v;
};
struct KappaReference {
    std::string name;
    // The level values of the two variables. Their counts give the table's dimensions, so cells
    // must hold rows times cols entries.
    std::vector<double> rows, cols;
    std::vector<double> cells;
    std::vector<double> v;
};

#include "association_reference_values.inc"

// An expected 200 allows a difference of 2e-7. A NaN on either side fails, because the comparison
// is then false.
bool Relative(double actual, double expected) {
    const double scale = expected == 0.0 ? 1.0 : std::fabs(expected);
    return std::fabs(actual - expected) <= 1e-9 * scale;
}
// The predicate form prints both values on failure and evaluates each argument once, so an
// argument such as expected[at++] advances by one only.
#define EXPECT_REL(actual, expected) EXPECT_PRED2(Relative, (actual), (expected))

constexpr double kZ95 = 1.959963984540054; // qnorm(0.975)

TEST(AssociationReference, AdjustedResidualsTheirProbabilitiesAndWilsonLimits) {
    for (const ResidualReference& ref : kResidualReferences) {
        SCOPED_TRACE(ref.name);
        const HeldTable h(ref.R, ref.C, ref.cells);
        const auto n = static_cast<std::size_t>(ref.R * ref.C);
        std::vector<double> bonferroni(n);
        std::vector<double> sorted(n);
        std::vector<double> stepped(n);
        for (int32_t i = 1; i <= ref.R; ++i) {
            for (int32_t j = 1; j <= ref.C; ++j) {
                // Cells are numbered from 1 but stored from 0 by row: with three columns, row 2
                // column 1 is entry 3.
                const auto k = static_cast<std::size_t>((i - 1) * ref.C + (j - 1));
                const std::optional<double> z = AdjustedResidual(h.view, i, j);
                ASSERT_TRUE(z);
                EXPECT_REL(*z, ref.z[k]);
                // Still the unadjusted probability at this point. The adjustment needs the whole
                // table's probabilities together, so it waits until both loops have ended.
                bonferroni[k] = TwoSidedNormalProbability(*z);
                const Interval w = WilsonInterval(h.view.x(i, j), h.view.r(i), kZ95);
                EXPECT_REL(w.lower, ref.wilson_lower[k]);
                EXPECT_REL(w.upper, ref.wilson_upper[k]);
            }
        }
        // AdjustProbabilities overwrites its input, so Holm's copy must be taken before the
        // Bonferroni call or it would start from values already adjusted.
        std::vector<double> holm = bonferroni;
        AdjustProbabilities(bonferroni, Adjustment::Bonferroni, sorted, stepped);
        AdjustProbabilities(holm, Adjustment::Holm, sorted, stepped);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_REL(bonferroni[k], ref.bonferroni[k]) << k;
            EXPECT_REL(holm[k], ref.holm[k]) << k;
        }
    }
}

TEST(AssociationReference, ColumnProportionsLeaveOutTheColumnBelowTheBase) {
    const ProportionReference& ref = kProportionReference;
    const HeldTable h(ref.R, ref.C, ref.cells);
    // Room for every ordered pair of columns, though only those with j below k are read: with four
    // columns, pair (2, 3) is entry 6.
    const auto cc = static_cast<std::size_t>(ref.C * ref.C);
    std::vector<double> pairs(cc);
    std::vector<double> sorted(cc);
    std::vector<double> stepped(cc);
    for (int32_t i = 1; i <= ref.R; ++i) {
        const std::vector<double>& expected = ref.rows[static_cast<std::size_t>(i - 1)];
        for (const Adjustment method : {Adjustment::Bonferroni, Adjustment::Holm}) {
            RowTestInputs in;
            // The column totals of the table serve as the case counts that decide which columns
            // are tested. The inputs not set here keep their defaults.
            in.column_cases = h.col;
            in.method = method;
            RowPairProbabilities(h.view, i, in, pairs, sorted, stepped);
            // Bonferroni fills the first half of the row's reference values and Holm the second:
            // of six values, Holm's begin at index 3.
            std::size_t at = method == Adjustment::Bonferroni ? 0 : expected.size() / 2;
            for (int32_t j = 1; j <= ref.C; ++j) {
                for (int32_t k = j + 1; k <= ref.C; ++k) {
                    const double p = pairs[static_cast<std::size_t>((j - 1) * ref.C + (k - 1))];
                    // The marker -1 stands for an untested pair. Skipping it before at advances
                    // keeps the later pairs aligned with their references.
                    if (k == 4) {
                        EXPECT_EQ(p, -1.0) << "column 4 has 18 cases";
                        continue;
                    }
                    EXPECT_REL(p, expected[at++]) << i << " " << j << " " << k;
                }
            }
        }
    }
}

TEST(AssociationReference, CramersVIntervals) {
    for (const VIntervalReference& ref : kVIntervalReferences) {
        const std::vector<double>& v = ref.v;
        // The level joins the name so that a failure tells apart entries that share a name.
        SCOPED_TRACE(ref.name + " " + std::to_string(v[4]));
        const std::optional<Interval> ci =
            CramersVInterval(v[0], v[1], v[2], static_cast<int32_t>(v[3]), v[4]);
        ASSERT_TRUE(ci);
        EXPECT_REL(ci->lower, v[5]);
        EXPECT_REL(ci->upper, v[6]);
    }
}

TEST(AssociationReference, DirectionalMeasures) {
    for (const DirectionalReference& ref : kDirectionalReferences) {
        SCOPED_TRACE(ref.name);
        const HeldTable h(ref.R, ref.C, ref.cells);
        std::vector<double> work(ref.cells.size());
        const MarginSummary s = SummariseMargins(h.view);
        // This call leaves its cumulative sums in work and Directional reads them there, so work
        // must not be changed between the two calls.
        const OrdinalResult o = OrdinalMeasures(h.view, s, work);
        const DirectionalMeasures d = Directional(h.view, s, o, work);
        const std::optional<Estimate>* measures[] = {&d.somers_row, &d.somers_sym,      &d.lambda_row,
                                                     &d.lambda_sym, &d.uncertainty_row, &d.uncertainty_sym};
        // Measure k has its value at 2k and its standard error at 2k + 1, so the row lambda, k =
        // 2, uses entries 4 and 5.
        for (std::size_t k = 0; k < 6; ++k) {
            ASSERT_TRUE(*measures[k]) << k;
            EXPECT_REL((*measures[k])->value, ref.v[2 * k]) << k;
            EXPECT_REL((*measures[k])->ase, ref.v[2 * k + 1]) << k;
        }
    }
}

TEST(AssociationReference, RisksOfTwoByTwoTables) {
    for (const RiskReference& ref : kRiskReferences) {
        SCOPED_TRACE(ref.name);
        const TwoByTwo q{ref.cells[0], ref.cells[1], ref.cells[2], ref.cells[3]};
        // Only the table of this name is expected to have a half added to its cells; one added
        // under another name must not need it.
        const bool zero = ref.name == "zero_cell";
        for (int32_t j = 1; j <= 2; ++j) {
            const std::optional<RelativeRisk> rr = RelativeRiskOf(q, j, kZ95);
            ASSERT_TRUE(rr);
            const std::size_t at = 3 * static_cast<std::size_t>(j - 1);
            EXPECT_EQ(rr->half_added, zero);
            EXPECT_REL(rr->ratio, ref.v[at]);
            EXPECT_REL(rr->interval.lower, ref.v[at + 1]);
            EXPECT_REL(rr->interval.upper, ref.v[at + 2]);
        }
        const std::optional<RiskDifference> rd = RiskDifferenceOf(q, kZ95);
        ASSERT_TRUE(rd);
        EXPECT_REL(rd->difference, ref.v[6]);
        EXPECT_REL(rd->interval.lower, ref.v[7]);
        EXPECT_REL(rd->interval.upper, ref.v[8]);
    }
}

TEST(AssociationReference, BreslowDayAndTheCommonOddsRatioInterval) {
    for (const StrataReference& ref : kStrataReferences) {
        SCOPED_TRACE(ref.name);
        // Strata are numbered from 0 and lie end to end, four cells each, so stratum 2 reads
        // entries 8 to 11.
        const auto stratum = [&ref](int32_t k) {
            const auto at = static_cast<std::size_t>(4 * k);
            return Stratum{ref.cells[at], ref.cells[at + 1], ref.cells[at + 2], ref.cells[at + 3]};
        };
        const std::optional<BreslowDayResult> bd = BreslowDay(stratum, ref.K);
        ASSERT_TRUE(bd);
        EXPECT_REL(bd->statistic, ref.v[0]);
        EXPECT_REL(bd->tarone, ref.v[1]);
        // The degrees of freedom are one less than the strata that count, so every reference set
        // here must have exactly three of those.
        EXPECT_EQ(bd->df, 2.0); // the empty stratum is left out
        const std::optional<CommonOddsInterval> ci = CommonOddsRatioInterval(stratum, ref.K, kZ95);
        ASSERT_TRUE(ci);
        EXPECT_REL(ci->ratio, ref.v[2]);
        EXPECT_REL(ci->interval.lower, ref.v[3]);
        EXPECT_REL(ci->interval.upper, ref.v[4]);
    }
}

TEST(AssociationReference, WeightedKappaPairsLevelsByValue) {
    for (const KappaReference& ref : kKappaReferences) {
        SCOPED_TRACE(ref.name);
        const auto R = static_cast<int32_t>(ref.rows.size());
        const auto C = static_cast<int32_t>(ref.cols.size());
        const HeldTable h(R, C, ref.cells);
        // The conversion to int32_t drops any fraction, so the reference levels must be whole
        // numbers.
        std::vector<int32_t> rows(ref.rows.begin(), ref.rows.end());
        std::vector<int32_t> cols(ref.cols.begin(), ref.cols.end());
        std::vector<double> rp(rows.size());
        std::vector<double> cp(cols.size());
        const std::optional<Estimate> linear =
            WeightedKappa(h.view, rows, cols, KappaWeights::Linear, rp, cp);
        // Linear weights grow with the distance between two levels and quadratic ones with its
        // square: levels 1 and 3 count 2 against 4 before scaling. The work vectors can be reused
        // because the linear result is held separately.
        const std::optional<Estimate> quadratic =
            WeightedKappa(h.view, rows, cols, KappaWeights::Quadratic, rp, cp);
        ASSERT_TRUE(linear && quadratic);
        EXPECT_REL(linear->value, ref.v[0]);
        EXPECT_REL(linear->ase, ref.v[1]);
        EXPECT_REL(quadratic->value, ref.v[2]);
        EXPECT_REL(quadratic->ase, ref.v[3]);
    }
}

} // namespace
} // namespace korva::stats
