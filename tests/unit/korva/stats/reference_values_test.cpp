// The two-way statistics against values computed independently in R 4.2.2: chisq.test(correct = FALSE)
// for X2, mcnemar.test(correct = FALSE) for the symmetry chi-square, and hand-written R (explicit
// double loops over the cells, the textbook definitions) for G2, V, lambda, the uncertainty coefficient,
// kappa and the ordinal measures with their ASEs. Counts are exact in single precision.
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

constexpr double kTol = 1e-9;

struct Reference {
    std::string name;
    int32_t R, C;
    std::vector<float> cells;
    double X2, G2, V;
    std::optional<double> lambda, lambda_ase; // empty: lambda's variance term is 0
    double U, U_ase;
    std::optional<double> kappa, kappa_ase, S; // square tables
    double P, Q, gamma, gamma_ase, taub, taub_ase, tauc, tauc_ase, d, d_ase, rho, rho_ase;
};

void PrintTo(const Reference& r, std::ostream* os) {
    *os << r.name;
}

class ReferenceValues : public ::testing::TestWithParam<Reference> {};

#define EXPECT_REL(actual, expected)                                                                         \
    EXPECT_TRUE(testing::Near((actual), (expected), kTol))                                                   \
        << #actual << " = " << (actual) << ", R gives " << (expected)

TEST_P(ReferenceValues, AgreeWithR) {
    const Reference& ref = GetParam();
    const HeldTable h(ref.R, ref.C, ref.cells);
    const TwoWayTable& t = h.view;
    std::vector<double> work(ref.cells.size());

    const ChiSquareResult chi = ChiSquare(t);
    EXPECT_REL(chi.pearson, ref.X2);
    EXPECT_REL(chi.likelihood, ref.G2);
    EXPECT_REL(PhiMeasures(t, chi.pearson).cramers_v, ref.V);

    const MarginSummary s = SummariseMargins(t);
    const auto lambda = Lambda(t, s, work);
    ASSERT_EQ(lambda.has_value(), ref.lambda.has_value());
    if (lambda) {
        EXPECT_REL(lambda->value, *ref.lambda);
        EXPECT_REL(lambda->ase, *ref.lambda_ase);
    }
    const auto u = Uncertainty(t);
    ASSERT_TRUE(u);
    EXPECT_REL(u->value, ref.U);
    EXPECT_REL(u->ase, ref.U_ase);
    if (ref.kappa) {
        const auto k = Kappa(t);
        ASSERT_TRUE(k);
        EXPECT_REL(k->value, *ref.kappa);
        EXPECT_REL(k->ase, *ref.kappa_ase);
        EXPECT_REL(chi.symmetry, *ref.S);
    }

    const OrdinalResult o = OrdinalMeasures(t, s, work);
    EXPECT_REL(o.P, ref.P);
    EXPECT_REL(o.Q, ref.Q);
    ASSERT_TRUE(o.gamma && o.tau_b && o.tau_c && o.somers_d);
    EXPECT_REL(o.gamma->value, ref.gamma);
    EXPECT_REL(o.gamma->ase, ref.gamma_ase);
    EXPECT_REL(o.tau_b->value, ref.taub);
    EXPECT_REL(o.tau_b->ase, ref.taub_ase);
    EXPECT_REL(o.tau_c->value, ref.tauc);
    EXPECT_REL(o.tau_c->ase, ref.tauc_ase);
    EXPECT_REL(o.somers_d->value, ref.d);
    EXPECT_REL(o.somers_d->ase, ref.d_ase);
    const auto rho = Spearman(t);
    ASSERT_TRUE(rho);
    EXPECT_REL(rho->value, ref.rho);
    EXPECT_REL(rho->ase, ref.rho_ase);
}

INSTANTIATE_TEST_SUITE_P(RTables, ReferenceValues,
                         ::testing::Values(Reference{"two_by_two",
                                                     2,
                                                     2,
                                                     {10, 20, 30, 40},
                                                     0.79365079365079361,
                                                     0.80434864609648349,
                                                     0.089087080637474794,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     5.9757407302524629e-03,
                                                     1.3211245368156824e-02,
                                                     -8.6956521739130516e-02,
                                                     9.5458458774688823e-02,
                                                     2.0,
                                                     800,
                                                     1200,
                                                     -0.2,
                                                     0.21908902300206645,
                                                     -0.089087080637474794,
                                                     0.097706922636866117,
                                                     -0.08,
                                                     0.088,
                                                     -0.095238095238095233,
                                                     0.10443155500833971,
                                                     -0.089087080637474794,
                                                     0.097706922636866117},
                                           Reference{"square_3x3",
                                                     3,
                                                     3,
                                                     {12, 5, 3, 4, 15, 6, 2, 7, 20},
                                                     31.540613907605586,
                                                     29.595070036918329,
                                                     0.46164083022677943,
                                                     0.4,
                                                     0.10327955589886445,
                                                     0.18535158936750074,
                                                     0.064542298454464506,
                                                     0.445,
                                                     0.085151773200366584,
                                                     0.38803418803418804,
                                                     2228,
                                                     396,
                                                     0.69817073170731703,
                                                     0.10243748013969772,
                                                     0.50945881092332379,
                                                     0.090729902781671465,
                                                     0.50182615047479917,
                                                     0.090607726383922824,
                                                     0.50747922437673132,
                                                     0.091171049806015453,
                                                     0.54763360520672832,
                                                     0.095243273711434887},
                                           Reference{"two_by_four",
                                                     2,
                                                     4,
                                                     {5, 10, 15, 20, 20, 15, 10, 5},
                                                     20.0,
                                                     21.288027057244637,
                                                     0.44721359549995793,
                                                     0.2,
                                                     0.05962847939999439,
                                                     0.076780327664492137,
                                                     0.030682437427324811,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     750,
                                                     3250,
                                                     -0.625,
                                                     0.1019823054505045,
                                                     -0.40824829046386302,
                                                     0.076594168620507053,
                                                     -0.5,
                                                     0.093808315196468595,
                                                     -0.5,
                                                     0.093808315196468595,
                                                     -0.44721359549995798,
                                                     0.083904707853612134},
                                           Reference{"three_by_four_with_zeros",
                                                     3,
                                                     4,
                                                     {10, 0, 5, 3, 0, 8, 2, 6, 4, 1, 0, 12},
                                                     34.857142857142854,
                                                     40.395042571553134,
                                                     0.58458249604129531,
                                                     0.3,
                                                     0.14491376746189438,
                                                     0.30489152700536837,
                                                     0.055971480897989416,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     std::nullopt,
                                                     1000,
                                                     364,
                                                     0.4662756598240469,
                                                     0.16054955075503421,
                                                     0.35684819646174337,
                                                     0.12924257499817121,
                                                     0.36678200692041524,
                                                     0.13105569453368648,
                                                     0.3672055427251732,
                                                     0.13151747046963161,
                                                     0.39719022038680024,
                                                     0.13637700124818947},
                                           Reference{
                                               "weighted_square_3x3",
                                               3,
                                               3,
                                               {2.5f, 1.25f, 3.75f, 0.5f, 4.5f, 2.25f, 1.75f, 0.25f, 5.5f},
                                               7.67133598770790126,
                                               7.96809194550151201,
                                               0.41519823308569237,
                                               0.20930232558139536,
                                               0.2149060554652043,
                                               0.17482799746992903,
                                               0.10749000969593726,
                                               0.3419905213270143,
                                               0.15273572306107794,
                                               2.64870129870129878,
                                               137.125,
                                               82.875,
                                               0.24659090909090908,
                                               0.30764641836188661,
                                               0.17120935026303208,
                                               0.21680700472597683,
                                               0.16437318520388838,
                                               0.20817692756393066,
                                               0.1643939393939394,
                                               0.20821927116270297,
                                               0.18066544608044249,
                                               0.22618922013465373}),
                         [](const ::testing::TestParamInfo<Reference>& p) { return p.param.name; });

} // namespace
} // namespace korva::stats
