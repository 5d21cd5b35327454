// The exact and Monte Carlo tests against R (tests/reference/exact_rxc_reference.R): fisher.test's
// network algorithm for the Fisher-Freeman-Halton p, an enumeration of every table for the exact Pearson
// and likelihood-ratio p, fisher.test's simulated p for the Monte Carlo draws; and EXACT_EX's budget,
// refusals and thread-count independence.
#include "exact/monte_carlo.hpp"
#include "exact/network.hpp"
#include "hostkernel/ops.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace ex = hostk::exact;

struct Reference {
    std::string name;
    int32_t R, C;
    std::vector<double> cells;
    double fisher, pearson, likelihood;
    bool refused_by_default;
};

const std::vector<Reference> kReferences = {
#include "host/exact/exact_reference.inc"
};
const Reference kMonteCarloReference = KORVA_EXACT_MONTE_CARLO_REFERENCE;

ex::WholeTable Whole(const Reference& r) {
    ex::WholeTable t;
    EXPECT_EQ(ex::MakeWholeTable(r.cells.data(), r.R, r.C, t), ex::TableCheck::Whole);
    return t;
}

ExactTestRecord Request(int32_t method, double seconds, double megabytes, int64_t tables, uint64_t seed,
                        int32_t threads) {
    ExactTestRecord r{};
    r.method = method;
    r.seconds = seconds;
    r.megabytes = megabytes;
    r.tables = tables;
    r.seed = seed;
    r.threads = threads;
    return r;
}

int32_t Call(const Reference& ref, ExactTestRecord& r) {
    return EXACT_EX(ref.cells.data(), &ref.R, &ref.C, &r);
}

void ExpectRelative(double got, double want, double tolerance, const std::string& what) {
    EXPECT_LE(std::abs(got - want), tolerance * want) << what << ": " << got << " against " << want;
}

TEST(ExactNetwork, AgreesWithR) {
    ASSERT_GE(kReferences.size(), 15U);
    for (const Reference& ref : kReferences) {
        const ex::WholeTable t = Whole(ref);
        const std::vector<double> lnfact = ex::LogFactorials(t.N);
        const double want[] = {ref.fisher, ref.pearson, ref.likelihood};
        for (int32_t c = 0; c < ex::kCriteria; ++c) {
            if (want[c] < 0) {
                continue;
            }
            const ex::NetworkAnswer a =
                ex::NetworkPValue(t, static_cast<ex::Criterion>(c), lnfact, ex::Budget{});
            ASSERT_EQ(a.outcome, ex::Outcome::Done) << ref.name;
            ExpectRelative(a.p, std::min(want[c], 1.0), 1e-9, ref.name + " criterion " + std::to_string(c));
        }
    }
}

// Every stage on threads (however few its nodes) gives the p of one thread bit for bit: the same node
// numbers, the same merges of paths in the same order, the same sums.
TEST(ExactNetwork, TheSameForAnyNumberOfThreads) {
    for (const Reference& ref : kReferences) {
        const ex::WholeTable t = Whole(ref);
        const std::vector<double> lnfact = ex::LogFactorials(t.N);
        for (int32_t c = 0; c < ex::kCriteria; ++c) {
            const auto criterion = static_cast<ex::Criterion>(c);
            const ex::NetworkAnswer one = ex::NetworkPValue(t, criterion, lnfact, ex::Budget{});
            ASSERT_EQ(one.outcome, ex::Outcome::Done) << ref.name;
            // Every stage on threads, with large waves and with the carried paths merged after each chunk
            // (a wave as small as can be); and the stages of few nodes on one thread, their children's
            // bounds on threads.
            struct Setting {
                double vectors_for_threads;
                std::size_t carried_bytes;
            };
            for (const int32_t threads : {2, 8}) {
                for (const Setting setting : {Setting{0.0, 0}, Setting{0.0, 1}, Setting{16.0, 0}}) {
                    ex::Budget b;
                    b.threads = threads;
                    b.vectors_for_threads = setting.vectors_for_threads;
                    b.carried_bytes = setting.carried_bytes;
                    const ex::NetworkAnswer many = ex::NetworkPValue(t, criterion, lnfact, b);
                    ASSERT_EQ(many.outcome, ex::Outcome::Done) << ref.name;
                    EXPECT_EQ(many.p, one.p)
                        << ref.name << " criterion " << c << ", " << threads
                        << " threads, vectors for threads " << setting.vectors_for_threads
                        << ", carried bytes " << setting.carried_bytes;
                }
            }
        }
    }
}

// With the default budget the answer is exact on an idle machine (bench/exact); on a loaded one the time
// may pass, and then it is the Monte Carlo answer. Both are checked whatever the load: the default budget's
// answer, and the Monte Carlo one forced by a budget that has passed at once.
TEST(ExactNetwork, TablesRsDefaultWorkspaceRefusesGetAnExactAnswerWithinTheBudgetOrTheMonteCarloOne) {
    int32_t refused = 0;
    for (const Reference& ref : kReferences) {
        if (!ref.refused_by_default) {
            continue;
        }
        ++refused;
        for (const double seconds : {5.0, 1e-9}) {
            ExactTestRecord r = Request(0, seconds, 512.0, 10000, 20011, 0);
            ASSERT_EQ(Call(ref, r), 0);
            if (r.outcome == 0) {
                EXPECT_EQ(seconds, 5.0) << ref.name;
                EXPECT_EQ(r.estimated[0], 0) << ref.name;
                ExpectRelative(r.p[0], ref.fisher, 1e-9, ref.name);
                continue;
            }
            EXPECT_EQ(r.outcome, 2) << ref.name;
            EXPECT_EQ(r.estimated[0], 1) << ref.name;
            EXPECT_EQ(r.drawn, 10000) << ref.name;
            EXPECT_LE(r.lower[0], ref.fisher) << ref.name;
            EXPECT_GE(r.upper[0], ref.fisher) << ref.name;
        }
    }
    EXPECT_GE(refused, 1);
}

TEST(ExactTests, PastTheBudgetGivesTheMonteCarloAnswer) {
    const Reference& ref = kReferences[6]; // refused_by_default_3x5
    ExactTestRecord slow = Request(0, 1e-9, 512.0, 1000, 3, 0);
    ASSERT_EQ(Call(ref, slow), 0);
    EXPECT_EQ(slow.outcome, 2);
    EXPECT_EQ(slow.drawn, 1000);
    ExactTestRecord tight = Request(0, 600.0, 1e-3, 1000, 3, 0);
    ASSERT_EQ(Call(ref, tight), 0);
    EXPECT_EQ(tight.outcome, 3);
    EXPECT_EQ(tight.drawn, 1000);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(slow.estimated[c], 1);
        EXPECT_EQ(slow.p[c], tight.p[c]);
        EXPECT_LE(slow.lower[c], slow.p[c]);
        EXPECT_GE(slow.upper[c], slow.p[c]);
    }
}

TEST(ExactTests, OnlyThePValuesPastTheBudgetAreEstimated) {
    // The Pearson ordering's rows are not interchangeable, so its network is the largest by far.
    const Reference& ref = kReferences[6]; // refused_by_default_3x5
    ExactTestRecord r = Request(0, 600.0, 1.0, 1000, 3, 0);
    ASSERT_EQ(Call(ref, r), 0);
    EXPECT_EQ(r.outcome, 3);
    EXPECT_EQ(r.estimated[0], 0);
    EXPECT_EQ(r.estimated[1], 1);
    EXPECT_EQ(r.estimated[2], 0);
    ExpectRelative(r.p[0], ref.fisher, 1e-9, ref.name);
    EXPECT_LE(r.lower[1], r.p[1]);
    EXPECT_GE(r.upper[1], r.p[1]);
}

TEST(ExactTests, RefusesCountsItCannotTake) {
    const int32_t R = 2;
    const int32_t C = 2;
    struct Case {
        std::vector<double> cells;
        int32_t status;
    } cases[] = {{{1.5, 2, 3, 4}, 1},
                 {{-1, 2, 3, 4}, 1},
                 {{static_cast<double>(NAN), 2, 3, 4}, 1},
                 {{6e5, 6e5, 1, 1}, 2}};
    for (const Case& c : cases) {
        ExactTestRecord r = Request(0, 5.0, 512.0, 100, 1, 0);
        EXPECT_EQ(EXACT_EX(c.cells.data(), &R, &C, &r), c.status) << c.cells[0];
    }
}

TEST(MonteCarlo, TheSameForAnyNumberOfThreads) {
    const ex::WholeTable t = Whole(kMonteCarloReference);
    const std::vector<double> lnfact = ex::LogFactorials(t.N);
    const ex::MonteCarloAnswer one = ex::MonteCarlo(t, lnfact, 5000, 42, 1);
    for (const int32_t threads : {2, 8}) {
        const ex::MonteCarloAnswer many = ex::MonteCarlo(t, lnfact, 5000, 42, threads);
        EXPECT_EQ(many.tables, 5000);
        EXPECT_EQ(many.hits, one.hits) << threads << " threads";
    }
    EXPECT_NE(ex::MonteCarlo(t, lnfact, 5000, 43, 1).hits, one.hits);
}

TEST(MonteCarlo, AgreesWithRsSimulationAndTheExactValue) {
    const Reference& ref = kMonteCarloReference;
    ExactTestRecord r = Request(1, 5.0, 512.0, 100000, 20011, 0);
    ASSERT_EQ(Call(ref, r), 0);
    EXPECT_EQ(r.outcome, 1);
    EXPECT_EQ(r.drawn, 100000);
    // Both estimates of B = 1e5 tables: four standard errors of their difference.
    const double p = ref.fisher;
    EXPECT_LE(std::abs(r.p[0] - p), 4.0 * std::sqrt(2.0 * p * (1.0 - p) / 1e5));
    ExactTestRecord exact = Request(0, 5.0, 512.0, 0, 0, 0);
    ASSERT_EQ(Call(ref, exact), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(r.lower[c], exact.p[c]);
        EXPECT_GE(r.upper[c], exact.p[c]);
    }
}

TEST(MonteCarlo, IntervalsCoverTheExactValueAsOftenAsTheirLevelSays) {
    // Over 20 seeds a 99% interval misses about 0.2 times; more than 2 misses has a chance below 0.1%.
    const Reference& ref = kReferences[7]; // zero_row_4x3
    const ex::WholeTable t = Whole(ref);
    const std::vector<double> lnfact = ex::LogFactorials(t.N);
    const double exact[] = {ref.fisher, ref.pearson, ref.likelihood};
    int32_t misses = 0;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        const ex::MonteCarloAnswer a = ex::MonteCarlo(t, lnfact, 2000, seed, 0);
        for (std::size_t c = 0; c < 3; ++c) {
            misses += exact[c] < a.lower[c] || exact[c] > a.upper[c] ? 1 : 0;
        }
    }
    EXPECT_LE(misses, 3);
}

} // namespace
