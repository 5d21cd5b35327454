// The two-way statistics against values computed by independent programs, printed to 16 decimals by
// tests/reference/crosstabs_reference.py (rerun it to check them):
// - GNU PSPP 1.6.2 CROSSTABS /STATISTICS=ALL: X2, G2, Cramer's V, the contingency coefficient, lambda and
//   the uncertainty coefficient (column dependent), gamma, Kendall's tau-b, tau-c, Somers' d (column
//   dependent) and the Spearman correlation, each with its asymptotic standard error; P and Q as implied by
//   its gamma and tau-c; for 2 x 2 tables the continuity-corrected chi-square, the odds ratio, and gamma,
//   which is Yule's Q there with the same standard error. Where PSPP gives lambda 0 with a standard error
//   of 0 (a zero variance term) the lambda row is left out, and the table says nullopt.
// - R 4.2.2 with vcd 1.4-11: Cohen's kappa and its standard error (vcd::Kappa; PSPP's kappa standard error
//   is of another variance), the symmetry chi-square (mcnemar.test(correct = FALSE), Bowker's test
//   beyond 2 x 2), phi (vcd::assocstats, signed by ad - bc) and the log odds ratio with its standard error
//   (vcd::oddsratio).
// Counts are exact in single precision; every value must agree within 1e-9 of the reference, relatively.
#include "korva/stats/chi_square.hpp"
#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "stats_fixture.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korva::stats {
namespace {

using testing::HeldTable;

// A relative bound, so a coefficient near 0.006 is held to as many digits as a chi-square near 40.
constexpr double kTol = 1e-9;

// The cases below fill this aggregate by position, and nearly all of its members are doubles. Two
// values swapped, or a member moved here without moving its value in every case, would still
// compile and show only as failed comparisons.
struct Reference {
    std::string name;
    int32_t R, C;
    std::vector<double> cells;
    // The last two follow from X2. In the first case N is 100 and the smaller dimension is 2, so V
    // is the root of 0.79365 / 100 = 0.08909, and CC is the root of 0.79365 / 100.79365 = 0.08874.
    double X2, G2, V, CC;
    // Both are given or both are left out: the test checks the presence of the first and then
    // dereferences both.
    std::optional<double> lambda, lambda_ase; // empty: lambda's variance term is 0
    double U, U_ase;
    // These three are set together or not at all, because the test looks only at kappa before it
    // reads the other two.
    std::optional<double> kappa, kappa_ase, S; // square tables
    // P and Q count each pair of cases twice, as OrdinalResult does. In the 2 x 4 case the
    // concordant pairs are 5 * 30 + 10 * 15 + 15 * 5 = 375, so P is 750.
    double P, Q, gamma, gamma_ase, taub, taub_ase, tauc, tauc_ase, d, d_ase, rho, rho_ase;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Reference. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Reference& r, std::ostream* os) {
    *os << r.name;
}

// The bound scales with the expected value: -0.2 allows a deviation of 2e-10. An expected 0 allows
// none at all, and a NaN result fails because the comparison is false.
bool Relative(double actual, double expected) {
    return std::fabs(actual - expected) <= kTol * std::fabs(expected);
}

// Being a macro, it reports a failure at the line that uses it, and the predicate form prints both
// expressions with their values.
#define EXPECT_REL(actual, expected) EXPECT_PRED2(Relative, (actual), (expected))

class ReferenceValues : public ::testing::TestWithParam<Reference> {};

// Each case runs the whole chain on one table. The Pearson chi-square feeds the phi family, and
// one margin summary serves both lambda and the ordinal measures, so an error in an early step
// also shows in the later comparisons. Checks that guard a dereference are assertions and end the
// case; the others let it go on and report each deviating value.
TEST_P(ReferenceValues, AgreeWithPsppAndR) {
    const Reference& ref = GetParam();
    const HeldTable h(ref.R, ref.C, ref.cells);
    const TwoWayTable& t = h.view;
    // One element per cell. Lambda and OrdinalMeasures are handed the same vector in turn, so
    // neither may count on what the other left in it.
    std::vector<double> work(ref.cells.size());

    const ChiSquareResult chi = ChiSquare(t);
    // In the 2 x 4 case every expected count is 12.5 and the deviations are 7.5 and 2.5, four
    // cells of each: 4 * (56.25 + 6.25) / 12.5 = 20.
    EXPECT_REL(chi.pearson, ref.X2);
    // The cases with empty cells need a finite value here: x log x tends to 0 with x, so such a
    // cell has to add 0, not the NaN of 0 times log(0).
    EXPECT_REL(chi.likelihood, ref.G2);
    // The computed chi-square is passed on, not the reference value. For the first 3 x 3 case V is
    // the root of 31.5406 / (74 * 2) = 0.46164.
    const PhiFamily phi = PhiMeasures(t, chi.pearson);
    EXPECT_REL(phi.cramers_v, ref.V);
    EXPECT_REL(phi.contingency, ref.CC);

    const MarginSummary s = SummariseMargins(t);
    const auto lambda = Lambda(t, s, work);
    // In the first 2 x 2 case both row maxima, 20 and 40, lie in the modal column, which holds 60.
    // Lambda would be (60 - 60) / 40 = 0 with no variance, so both sides must be empty.
    ASSERT_EQ(lambda.has_value(), ref.lambda.has_value());
    if (lambda) {
        // For the first 3 x 3 case the row maxima are 12, 15 and 20 and the largest column total
        // is 29 of 74 cases: (47 - 29) / (74 - 29) = 0.4.
        EXPECT_REL(lambda->value, *ref.lambda);
        EXPECT_REL(lambda->ase, *ref.lambda_ase);
    }
    const auto u = Uncertainty(t);
    ASSERT_TRUE(u);
    // The coefficient is G2 / (2 N) over the column entropy. In the first case that is 0.0040217 /
    // 0.6730117 = 0.0059757.
    EXPECT_REL(u->value, ref.U);
    EXPECT_REL(u->ase, ref.U_ase);
    // Kappa compares the diagonal with its expectation, so it needs equal numbers of rows and
    // columns. In the 2 x 2 case the observed agreement is 0.5 and the expected one 0.3 * 0.4 +
    // 0.7 * 0.6 = 0.54, which gives -0.04 / 0.46 = -0.08696.
    if (ref.kappa) {
        const auto k = Kappa(t);
        ASSERT_TRUE(k);
        EXPECT_REL(k->value, *ref.kappa);
        EXPECT_REL(k->ase, *ref.kappa_ase);
        // The symmetry statistic was already computed by ChiSquare above, but it has a reference
        // only for square tables. For the first 3 x 3 case it is 1 / 9 + 1 / 5 + 1 / 13 = 0.38803,
        // one term for each pair of cells mirrored in the diagonal.
        EXPECT_REL(chi.symmetry, *ref.S);
    }

    const OrdinalResult o = OrdinalMeasures(t, s, work);
    EXPECT_REL(o.P, ref.P);
    EXPECT_REL(o.Q, ref.Q);
    ASSERT_TRUE(o.gamma && o.tau_b && o.tau_c && o.somers_d);
    // The 2 x 4 case gives (750 - 3250) / (750 + 3250) = -0.625; tied pairs do not enter the
    // divisor.
    EXPECT_REL(o.gamma->value, ref.gamma);
    EXPECT_REL(o.gamma->ase, ref.gamma_ase);
    // In a 2 x 2 table tau-b, rho and the signed phi are the same number, so the first case
    // expects -0.08909 for tau-b and rho alike, and the same standard error for both.
    EXPECT_REL(o.tau_b->value, ref.taub);
    EXPECT_REL(o.tau_b->ase, ref.taub_ase);
    // For the 3 x 5 case N is 58 and m is 3: 1426 / (58^2 * 2 / 3) = 0.63585. Using 5 for m would
    // give 1426 / (58^2 * 4 / 5) = 0.52988.
    EXPECT_REL(o.tau_c->value, ref.tauc);
    EXPECT_REL(o.tau_c->ase, ref.tauc_ase);
    // The divisor is the row term alone. In the 2 x 4 case it is 100^2 - 50^2 - 50^2 = 5000, so d
    // is -2500 / 5000 = -0.5.
    EXPECT_REL(o.somers_d->value, ref.d);
    EXPECT_REL(o.somers_d->ase, ref.d_ase);
    const auto rho = Spearman(t);
    ASSERT_TRUE(rho);
    EXPECT_REL(rho->value, ref.rho);
    EXPECT_REL(rho->ase, ref.rho_ase);
}

// Square (3 x 3, also weighted with fractions), 2 x C, R x C with zeros, and 3 x 5 (tau-c's m is 3).
INSTANTIATE_TEST_SUITE_P(Tables, ReferenceValues,
                         ::testing::Values(Reference{"two_by_two",
                                                     2,
                                                     2,
                                                     {10, 20, 30, 40},
                                                     0.7936507936507936,
                                                     0.8043486460964822,
                                                     0.0890870806374748,
                                                     0.0887356509416114,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     0.0059757407302525,
                                                     0.0132112453681568,
                                                     -0.08695652173913052,
                                                     0.09545845877468885,
                                                     2.0,
                                                     800.0,
                                                     1200.0,
                                                     -0.2,
                                                     0.2190890230020664,
                                                     -0.0890870806374748,
                                                     0.0977069226368661,
                                                     -0.08,
                                                     0.088,
                                                     -0.0952380952380952,
                                                     0.1044315550083397,
                                                     -0.0890870806374748,
                                                     0.0977069226368661},
                                           Reference{"square_3x3",
                                                     3,
                                                     3,
                                                     {12, 5, 3, 4, 15, 6, 2, 7, 20},
                                                     31.54061390760559,
                                                     29.595070036918326,
                                                     0.4616408302267794,
                                                     0.5466700272115134,
                                                     0.4,
                                                     0.1032795558988645,
                                                     0.1853515893675003,
                                                     0.0645422984544645,
                                                     0.4449999999999999,
                                                     0.0851517732003666,
                                                     0.38803418803418804,
                                                     2228.0,
                                                     396.0,
                                                     0.698170731707317,
                                                     0.1024374801396977,
                                                     0.5094588109233238,
                                                     0.0907299027816715,
                                                     0.5018261504747992,
                                                     0.0906077263839228,
                                                     0.5074792243767313,
                                                     0.0911710498060155,
                                                     0.5476336052067283,
                                                     0.0952432737114349},
                                           Reference{"two_by_four",
                                                     2,
                                                     4,
                                                     {5, 10, 15, 20, 20, 15, 10, 5},
                                                     20.0,
                                                     21.288027057244634,
                                                     0.4472135954999579,
                                                     0.408248290463863,
                                                     0.2,
                                                     0.0596284793999944,
                                                     0.0767803276644921,
                                                     0.0306824374273248,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     750.0,
                                                     3250.0,
                                                     -0.625,
                                                     0.1019823054505045,
                                                     -0.408248290463863,
                                                     0.076594168620507,
                                                     -0.5,
                                                     0.0938083151964686,
                                                     -0.5,
                                                     0.0938083151964686,
                                                     -0.447213595499958,
                                                     0.0839047078536121},
                                           Reference{"three_by_four_with_zeros",
                                                     3,
                                                     4,
                                                     {10, 0, 5, 3, 0, 8, 2, 6, 4, 1, 0, 12},
                                                     34.85714285714285,
                                                     40.395042571553134,
                                                     0.5845824960412953,
                                                     0.6371734588312158,
                                                     0.3,
                                                     0.1449137674618944,
                                                     0.3048915270053684,
                                                     0.0559714808979894,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     999.9999999999998,
                                                     363.99999999999994,
                                                     0.4662756598240469,
                                                     0.1605495507550342,
                                                     0.3568481964617434,
                                                     0.1292425749981712,
                                                     0.3667820069204152,
                                                     0.1310556945336865,
                                                     0.3672055427251732,
                                                     0.1315174704696316,
                                                     0.3971902203868002,
                                                     0.1363770012481895},
                                           Reference{"three_by_five",
                                                     3,
                                                     5,
                                                     {8, 3, 0, 2, 1, 4, 9, 5, 1, 0, 0, 2, 6, 7, 10},
                                                     38.481654916512056,
                                                     46.1331026813838,
                                                     0.5759673640517231,
                                                     0.6315452866974793,
                                                     0.2954545454545455,
                                                     0.091488340534705,
                                                     0.2481329162258706,
                                                     0.0433284013002607,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     1658.0,
                                                     232.0000000000001,
                                                     0.7544973544973544,
                                                     0.1029770476085392,
                                                     0.589471436387965,
                                                     0.0869191361737095,
                                                     0.6358501783590963,
                                                     0.0923258981522454,
                                                     0.6535288725939505,
                                                     0.0983730057944397,
                                                     0.658236636534925,
                                                     0.0924380082466629},
                                           Reference{"weighted_square_3x3",
                                                     3,
                                                     3,
                                                     {2.5, 1.25, 3.75, 0.5, 4.5, 2.25, 1.75, 0.25, 5.5},
                                                     7.671335987707901,
                                                     7.968091945501513,
                                                     0.4151982330856924,
                                                     0.5063432347149843,
                                                     0.2093023255813954,
                                                     0.2149060554652043,
                                                     0.174827997469929,
                                                     0.1074900096959373,
                                                     0.34199052132701424,
                                                     0.15273572306107794,
                                                     2.648701298701299,
                                                     137.125,
                                                     82.875,
                                                     0.2465909090909091,
                                                     0.3076464183618867,
                                                     0.1712093502630321,
                                                     0.2168070047259769,
                                                     0.1643731852038884,
                                                     0.2081769275639307,
                                                     0.1643939393939394,
                                                     0.208219271162703,
                                                     0.1806654460804425,
                                                     0.2261892201346537}),
                         [](const ::testing::TestParamInfo<Reference>& p) { return p.param.name; });

// Filled by position like Reference, with seven doubles in a row, so the order of the members must
// match the order of the values in each case.
struct TwoByTwoReference {
    std::string name;
    std::vector<double> cells;
    // The two standard errors are linked: yule_q_ase is (1 - Q^2) * log_odds_se / 2. In the first
    // case that is 0.96 * 0.456435 / 2 = 0.219089.
    double yates, odds, log_odds, log_odds_se, phi, yule_q, yule_q_ase;
};

// A separate overload is needed because GoogleTest picks the printer by the parameter's type.
void PrintTo(const TwoByTwoReference& r, std::ostream* os) {
    *os << r.name;
}

class TwoByTwoValues : public ::testing::TestWithParam<TwoByTwoReference> {};

// The Yates chi-square, the odds ratio and Yule's Q are computed from the four cells in q, while
// phi takes the whole table and its Pearson chi-square. The cases have no empty cell, so the odds
// ratio, its logarithm and the standard error all exist.
TEST_P(TwoByTwoValues, AgreeWithPsppAndR) {
    const TwoByTwoReference& ref = GetParam();
    const HeldTable h(2, 2, ref.cells);
    const TwoByTwo q = TwoByTwo::Of(h.view);
    // The weighted case has |ad - bc| = |1.25 - 4.6875| = 3.4375, below N / 2 = 4, so the
    // corrected difference stops at 0. The result has to be exactly 0, since no relative tolerance
    // exists there.
    if (ref.yates == 0.0) {
        EXPECT_EQ(YatesChiSquare(q, h.view.N), 0.0);
    } else {
        // For the strong case |ad - bc| is 84 - 6 = 78, less N / 2 = 12 leaves 66, and 66^2 * 24 /
        // (9 * 15 * 10 * 14) = 5.53143.
        EXPECT_REL(YatesChiSquare(q, h.view.N), ref.yates);
    }
    const OddsRatioResult odds = OddsRatio(q);
    ASSERT_TRUE(odds.ratio && odds.log_ratio && odds.log_se);
    // The first case gives 10 * 40 / (20 * 30) = 2 / 3, whose logarithm is negative.
    EXPECT_REL(*odds.ratio, ref.odds);
    EXPECT_REL(*odds.log_ratio, ref.log_odds);
    // The root of the summed reciprocals of the cells: 1 / 10 + 1 / 20 + 1 / 30 + 1 / 40 = 0.20833
    // gives 0.45644. An empty cell would make it infinite.
    EXPECT_REL(*odds.log_se, ref.log_odds_se);
    // The chi-square has no sign, so this comparison also checks that phi takes the sign of ad -
    // bc: -200 / sqrt(30 * 70 * 40 * 60) = -0.08909 in the first case.
    EXPECT_REL(PhiMeasures(h.view, ChiSquare(h.view).pearson).phi, ref.phi);
    const YuleResult yule = Yule(q);
    ASSERT_TRUE(yule.q);
    // Q is (ad - bc) / (ad + bc); the strong case gives 78 / 90 = 0.86667.
    EXPECT_REL(yule.q->value, ref.yule_q);
    EXPECT_REL(yule.q->ase, ref.yule_q_ase);
}

// The 2 x 2 table of the worked examples, one whose row maxima share the modal column, a strong
// association, and one weighted with fractions (|ad - bc| < N / 2, so Yates gives 0).
INSTANTIATE_TEST_SUITE_P(Tables, TwoByTwoValues,
                         ::testing::Values(TwoByTwoReference{"ten_to_forty",
                                                             {10, 20, 30, 40},
                                                             0.4464285714285714,
                                                             0.6666666666666666,
                                                             -0.40546510810816416,
                                                             0.4564354645876384,
                                                             -0.0890870806374748,
                                                             -0.2,
                                                             0.2190890230020664},
                                           TwoByTwoReference{"modal_column",
                                                             {30, 10, 20, 15},
                                                             1.9352678571428572,
                                                             2.25,
                                                             0.8109302162163288,
                                                             0.49999999999999994,
                                                             0.1889822365046136,
                                                             0.3846153846153846,
                                                             0.2130177514792899},
                                           TwoByTwoReference{"strong",
                                                             {7, 2, 3, 12},
                                                             5.531428571428571,
                                                             14.0,
                                                             2.6390573296152584,
                                                             1.0293317295817757,
                                                             0.5673665146135802,
                                                             0.8666666666666667,
                                                             0.1280946152368432},
                                           TwoByTwoReference{"weighted",
                                                             {2.5, 1.25, 3.75, 0.5},
                                                             0.0,
                                                             0.2666666666666667,
                                                             -1.3217558399823195,
                                                             1.8618986725025255,
                                                             -0.26035958758213296,
                                                             -0.5789473684210527,
                                                             0.618913686150424}),
                         [](const ::testing::TestParamInfo<TwoByTwoReference>& p) { return p.param.name; });

} // namespace
} // namespace korva::stats
