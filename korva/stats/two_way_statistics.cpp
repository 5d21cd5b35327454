// ComputeTwoWayStatistics (see two_way_statistics.hpp).
#include "korva/stats/two_way_statistics.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/module_state.hpp"
#include "korva/stats/cell_sweep.hpp"
#include "korva/stats/fisher_exact.hpp"

#include <initializer_list>

namespace korva::stats {

namespace {

// Gathers what is to be shown for one two-way table into a single struct. FamiliesAsked turns the
// print items into the set of cell sweeps worth doing, which a caller can hand over in the
// requests. ComputeTwoWayStatistics then sweeps the cells once, adds tail probabilities and the
// measures that depend on the table's shape, and ends with the exact runs.
constexpr int32_t kChiSquareUpperCode = 6; // CDF_EX: chi-square upper tail

//! Upper-tail probability of a chi-square statistic, or the missing value as the host gives it. The host
//! computes the tail itself, so a small probability keeps its digits (1 - F would round it to 0).
double UpperTail(double statistic, double df) {
    return host::CDF_EX(statistic, df, kChiSquareUpperCode);
}

// Holds for every later call of FamiliesAsked until it is set back to false.
bool every_family_for_testing = false;

} // namespace

SweepFamilies FamiliesAsked(const char* print_items) {
    if (every_family_for_testing || host::LPRINT(print_items, "STAT")) {
        // The defaults of SweepFamilies stand for every family, so the path below has to assign
        // false as well as true.
        return {};
    }
    const auto any = [print_items](std::initializer_list<const char*> items) {
        for (const char* item : items) {
            if (host::LPRINT(print_items, item)) {
                return true;
            }
        }
        return false;
    };
    SweepFamilies f;
    f.likelihood = any({"LRCH", "EXAC", "MONT"});
    f.symmetry = any({"MCNE"});
    f.kappa = any({"KAPP", "CINT"});
    f.lambda = any({"LAMB", "CINT"});
    f.uncertainty = any({"UNCE", "CINT"});
    f.ordinal = any({"GAMM", "TAUB", "TAUC", "SOME", "YULE", "CINT", "DIRS"});
    f.rho = any({"RHO ", "CINT"});
    return f;
}

void SetEveryFamilyForTesting(bool every) {
    every_family_for_testing = every;
}

TwoWayStatistics ComputeTwoWayStatistics(const TwoWayTable& t, const TwoWayRequests& requests,
                                         std::span<double> work, std::span<double> scratch) {
    TwoWayStatistics s;
    s.R = t.R;
    s.C = t.C;
    // A 3 x 4 table gives 2 * 3 = 6; for 1 x 4 the product would be 0, so C - 1 = 3 is used.
    s.df = t.R == 1 ? t.C - 1.0 : (t.R - 1.0) * (t.C - 1.0);
    s.two_rows = t.R >= 2;
    // One row ends here: all later fields keep their defaults, exact_asked included, even when the
    // exact runs were requested.
    if (!s.two_rows) {
        s.chi = ChiSquare(t);
        s.pearson_p = UpperTail(s.chi.pearson, s.df);
        return s;
    }
    s.margins = SummariseMargins(t);
    const CellSweepResult sums = SweepCells(t, s.margins, work, scratch, requests.families);
    s.chi = sums.chi;
    s.pearson_p = UpperTail(s.chi.pearson, s.df);
    s.likelihood_p = UpperTail(s.chi.likelihood, s.df);
    if (t.R == t.C) {
        const double m = t.m();
        // One degree per pair of cells mirrored across the diagonal: 3 for a 3 x 3 table.
        s.symmetry_df = m * (m - 1.0) / 2.0;
        s.symmetry_p = UpperTail(s.chi.symmetry, s.symmetry_df);
        s.kappa = sums.kappa;
    }
    if (t.R == 2 && t.C > 2) {
        if (const std::optional<double> trend = CochranTrend(t)) {
            s.cochran_p = UpperTail(*trend, 1.0);
            // The trend is stored only with a usable probability, so test cochran before reading
            // cochran_p.
            if (!host::MISD_EX(s.cochran_p)) {
                s.cochran = trend;
            }
        }
    }
    s.predictive = s.margins.w_r != 0.0 && t.N != s.margins.col_max;
    s.lambda = sums.lambda;
    s.uncertainty = sums.uncertainty;
    s.ordinal = sums.ordinal;
    s.rho = sums.rho;
    s.phi = PhiMeasures(t, s.chi.pearson);
    // One-row tables have returned by now, so df = 1 can only mean 2 x 2.
    s.two_by_two = s.df == 1.0;
    if (s.two_by_two) {
        s.cells = TwoByTwo::Of(t);
        s.margins_positive = s.cells.margins() > 0.0;
        if (s.margins_positive) {
            s.yates = YatesChiSquare(s.cells, t.N);
            s.yates_p = UpperTail(s.yates, s.df);
            s.fisher = FisherExact(s.cells.a, s.cells.b, s.cells.c, s.cells.d);
        }
        s.odds = OddsRatio(s.cells);
        s.yule = Yule(s.cells);
    }
    // The exact runs last: the work space of the cumulative sums is free by now.
    s.exact_asked = {requests.exact, requests.monte_carlo};
    // The order must match exact_asked and kExactRun, kMonteCarloRun, since run indexes all of
    // them.
    const ExactMethod methods[] = {ExactMethod::Exact, ExactMethod::MonteCarlo};
    for (std::size_t run = 0; run < 2; ++run) {
        if (s.exact_asked[run]) {
            s.exact[run] = ExactTests(t, methods[run], State().ExactTests, work);
        }
    }
    return s;
}

} // namespace korva::stats
