// The association extensions of the statistics pass (see association_pass.hpp). Each block is a table of
// its own after the statistics table: the directional measures and weighted kappa in the measure layout
// (value, standard error), the intervals and the risks in an interval layout (value, lower, upper) under a
// message that names the level and the methods, Breslow-Day in the test layout.
#include "korva/stats/association_pass.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/stats/breslow_day.hpp"
#include "korva/stats/directional.hpp"
#include "korva/stats/intervals.hpp"
#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "korva/stats/risks.hpp"
#include "korva/stats/statistic_labels.hpp"
#include "korva/stats/statistic_row.hpp"
#include "korva/stats/table_heading.hpp"
#include "korva/stats/weighted_kappa.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korva::stats {

namespace {

using namespace label;

constexpr int32_t kChiSquareUpperCode = 6;

// Texts (labels and headings) of the module's list.
enum Text : int32_t {
    kHeadInterval = 150, // 150 Measure, 151 Value, 152 Lower, 153 Upper
    kSomersRow = 154,
    kSomersSym = 155,
    kLambdaRow = 156,
    kLambdaSym = 157,
    kUncertaintyRow = 158,
    kUncertaintySym = 159,
    kKappaLinear = 160,
    kKappaQuadratic = 161,
    kRiskColumn1 = 162,
    kRiskColumn2 = 163,
    kRiskDifference = 164,
    kBreslowDay = 165,
    kTarone = 166,
    kCommonOdds = 167,
};

// Messages of the module's list.
constexpr int32_t kMsgIntervals = 170;  // level %: Wald intervals, V and phi by the noncentral chi-square
constexpr int32_t kMsgHalfAdded = 171;  // a zero cell: 0.5 added to every cell for the relative risks
constexpr int32_t kMsgRisks = 172;      // level %: rows compared, log intervals, Newcombe
constexpr int32_t kMsgCommonOdds = 173; // level %: Robins-Breslow-Greenland
constexpr int32_t kMsgKappaScale = 174; // scale levels: levels paired by value

// Measure starts at position 2, Value at 32, Lower at 44 and Upper at 59; the header's four texts
// are numbered consecutively from kHeadInterval.
constexpr BlockLayout kIntervalBlock{kHeadInterval, 4, {2, 32, 44, 59}};

//! Prints the rows of one block of the extensions; closes its table at the end.
class Rows {
  public:
    // No table is opened here: the header is only left pending in the state that StatisticRow
    // receives with each row.
    Rows(const BlockLayout& block, int32_t decimals) : block_(block), decimals_(decimals) {
        state_.pending_header = block.header;
    }
    // Ending the scope is what closes the table, so a message or another block must wait until the
    // Rows before it is gone. A block that opened no table sends no END_TABLE.
    ~Rows() {
        if (state_.table_open) {
            host::END_TABLE();
        }
    }
    // A copy would carry table_open along, and its destructor would close the same table a second
    // time.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    void Row(int32_t label, double v1, double v2, double v3, bool third) {
        StatisticRowRecord r;
        r.value1 = v1;
        r.value2 = v2;
        r.value3 = v3;
        r.label = label;
        r.columns = block_.columns;
        r.positions = block_.positions;
        // Only the last switch varies: it is set when the row has a third value. Measure leaves it
        // at 0 and passes 0.0 merely as filler.
        r.switches = {0, 1, 1, third ? 1 : 0};
        r.decimals = decimals_;
        // The test layout is recognized by its address, not its contents, so a caller has to pass
        // kTestBlock itself; a copy would keep the record's default formats.
        if (&block_ == &kTestBlock) {
            r.formats = {ValueFormat::Plain, ValueFormat::Plain, ValueFormat::Whole,
                         ValueFormat::Probability};
        }
        StatisticRow(r, state_);
    }
    // An empty estimate prints nothing, so callers can pass every measure without testing it
    // first.
    void Measure(int32_t label, const std::optional<Estimate>& e) {
        if (e) {
            Row(label, e->value, e->ase, 0.0, false);
        }
    }

  private:
    // Held by reference, so the layout must outlive the object; the layouts passed here are
    // constants at namespace scope.
    const BlockLayout& block_;
    int32_t decimals_;
    StatisticsTableState state_;
};

int32_t Percent(double level) {
    // The cast truncates, hence the half: 0.29 * 100 comes out just under 29 in binary and would
    // otherwise show as 28.
    return static_cast<int32_t>(level * 100.0 + 0.5);
}

//! The Wald interval of e cut to [low, high], as a row of the interval block.
void WaldRow(Rows& rows, int32_t label, const std::optional<Estimate>& e, double z, double low, double high) {
    if (!e) {
        return;
    }
    const Interval w = WaldInterval(e->value, e->ase, z);
    // Only the limits are cut, never the value: 0.9 with standard error 0.1 and z = 1.96 gives
    // 0.704 to 1.096, printed as 0.704 to 1.
    rows.Row(label, e->value, std::max(low, w.lower), std::min(high, w.upper), true);
}

//! The weighted kappas of t (WKAP), with the number of levels of their scale.
struct WeightedKappas {
    std::optional<Estimate> linear;
    std::optional<Estimate> quadratic;
    int32_t levels = 0;
};

//! What the extensions compute beyond the statistics of the table.
struct Extensions {
    DirectionalMeasures directional;
    WeightedKappas weighted_kappa; //!< when WKAP is asked for
};

void PrintIntervals(const TwoWayTable& t, const TwoWayStatistics& m, const Extensions& e,
                    const AssociationOptions& o, double z, bool with_directional, int32_t decimals) {
    StatisticsMessage(kMsgIntervals, Percent(o.Level));
    Rows rows(kIntervalBlock, decimals);
    const bool two_by_two = t.R == 2 && t.C == 2;
    const double df = (t.R - 1.0) * (t.C - 1.0);
    // V's limits are derived from the Pearson chi-square and its degrees of freedom rather than
    // from a standard error, so they do not pass through WaldRow.
    const std::optional<Interval> v = CramersVInterval(m.chi.pearson, df, t.N, t.m(), o.Level);
    if (v) {
        // Phi is V in a 2 x 2 table (beyond it, phi is not bounded by 1 and gets no row); a negative phi
        // takes V's interval on its side of 0.
        if (two_by_two) {
            const bool negative = m.phi.phi < 0.0;
            // Changing sign also swaps the limits: V from 0.12 to 0.45 with a phi of -0.3 prints
            // -0.45 to -0.12, which keeps lower below upper.
            rows.Row(kPhi, m.phi.phi, negative ? -v->upper : v->lower, negative ? -v->lower : v->upper, true);
        }
        rows.Row(kCramer, m.phi.cramers_v, v->lower, v->upper, true);
    }
    // This interval is on the log scale and has no natural bounds, so it is printed uncut, and
    // only when both the log ratio and its standard error exist.
    if (two_by_two && m.odds.log_ratio && m.odds.log_se) {
        const Interval w = WaldInterval(*m.odds.log_ratio, *m.odds.log_se, z);
        rows.Row(kLogOdds, *m.odds.log_ratio, w.lower, w.upper, true);
    }
    WaldRow(rows, kGamma, m.ordinal.gamma, z, -1.0, 1.0);
    WaldRow(rows, kTauB, m.ordinal.tau_b, z, -1.0, 1.0);
    WaldRow(rows, kTauC, m.ordinal.tau_c, z, -1.0, 1.0);
    if (two_by_two && m.ordinal.tau_b) {
        WaldRow(rows, kYuleQ, m.yule.q, z, -1.0, 1.0);
        WaldRow(rows, kYuleY, m.yule.y, z, -1.0, 1.0);
    }
    WaldRow(rows, kKappa, m.kappa, z, -1.0, 1.0);
    WaldRow(rows, kRho, m.rho, z, -1.0, 1.0);
    if (m.predictive) {
        WaldRow(rows, kSomers, m.ordinal.somers_d, z, -1.0, 1.0);
        // Lambda and the uncertainty coefficient cannot be negative, so their lower limit is cut
        // at 0, where the signed measures are cut at -1.
        WaldRow(rows, kLambda, m.lambda, z, 0.0, 1.0);
        WaldRow(rows, kUncertainty, m.uncertainty, z, 0.0, 1.0);
    }
    // Without WKAP both estimates are still empty and these two calls print nothing.
    WaldRow(rows, kKappaLinear, e.weighted_kappa.linear, z, -1.0, 1.0);
    WaldRow(rows, kKappaQuadratic, e.weighted_kappa.quadratic, z, -1.0, 1.0);
    // These rows need DIRS as well as CINT.
    if (with_directional) {
        const DirectionalMeasures& d = e.directional;
        WaldRow(rows, kSomersRow, d.somers_row, z, -1.0, 1.0);
        WaldRow(rows, kSomersSym, d.somers_sym, z, -1.0, 1.0);
        WaldRow(rows, kLambdaRow, d.lambda_row, z, 0.0, 1.0);
        WaldRow(rows, kLambdaSym, d.lambda_sym, z, 0.0, 1.0);
        WaldRow(rows, kUncertaintyRow, d.uncertainty_row, z, 0.0, 1.0);
        WaldRow(rows, kUncertaintySym, d.uncertainty_sym, z, 0.0, 1.0);
    }
}

void PrintRisks(const TwoWayTable& t, const AssociationOptions& o, double z, int32_t decimals) {
    const TwoByTwo q = TwoByTwo::Of(t);
    const std::optional<RelativeRisk> rr1 = RelativeRiskOf(q, 1, z);
    const std::optional<RelativeRisk> rr2 = RelativeRiskOf(q, 2, z);
    const std::optional<RiskDifference> rd = RiskDifferenceOf(q, z);
    // Leaving before the message keeps a heading from standing over an empty block; any one of the
    // three results is enough to go on.
    if (!rr1 && !rr2 && !rd) {
        return;
    }
    StatisticsMessage(kMsgRisks, Percent(o.Level));
    // Said once even when both ratios had the half added, and before the table opens.
    if ((rr1 && rr1->half_added) || (rr2 && rr2->half_added)) {
        StatisticsMessage(kMsgHalfAdded);
    }
    Rows rows(kIntervalBlock, decimals);
    // The pairs hold pointers to the optionals, so *rr is the optional itself: it is tested first,
    // and (*rr)-> then reads the ratio inside.
    for (const auto& [label, rr] : {std::pair{kRiskColumn1, &rr1}, std::pair{kRiskColumn2, &rr2}}) {
        if (*rr) {
            rows.Row(label, (*rr)->ratio, (*rr)->interval.lower, (*rr)->interval.upper, true);
        }
    }
    if (rd) {
        rows.Row(kRiskDifference, rd->difference, rd->interval.lower, rd->interval.upper, true);
    }
}

WeightedKappas ComputeWeightedKappa(const TwoWayTable& t, const CellStore& store, std::span<double> work) {
    const int32_t nf = store.NumFactors;
    const ColMajor<int32_t> codes = store.Codes();
    // The last two factors are the table's rows and columns. Codes are stored by column, so one
    // factor's level codes lie side by side and a span over them needs no copy.
    const std::span<const int32_t> rows_codes{&codes(1, nf - 1), static_cast<std::size_t>(t.R)};
    const std::span<const int32_t> col_codes{&codes(1, nf), static_cast<std::size_t>(t.C)};
    // The two pieces take R + C of the R x C doubles in work. That fits because R and C are at
    // least 2: a 2 x 2 table uses exactly its 4, a 2 x 3 table 5 of 6.
    const std::span<double> rp = work.first(static_cast<std::size_t>(t.R));
    const std::span<double> cp = work.subspan(static_cast<std::size_t>(t.R), static_cast<std::size_t>(t.C));
    WeightedKappas out;
    out.linear = WeightedKappa(t, rows_codes, col_codes, KappaWeights::Linear, rp, cp);
    if (out.linear) {
        out.quadratic = WeightedKappa(t, rows_codes, col_codes, KappaWeights::Quadratic, rp, cp);
        // WeightedKappa leaves the levels' scale positions, counted from 0, in rp and cp. The
        // larger last position plus 1 is the number of levels: last positions 2 and 3 give 4.
        // Without a linear kappa they are not read.
        out.levels = static_cast<int32_t>(std::max(rp[rp.size() - 1], cp[cp.size() - 1]) + 1.0);
    }
    return out;
}

void PrintWeightedKappa(const WeightedKappas& k, int32_t decimals) {
    if (!k.linear) {
        return;
    }
    StatisticsMessage(kMsgKappaScale, k.levels);
    Rows rows(kMeasureBlock, decimals);
    rows.Measure(kKappaLinear, k.linear);
    rows.Measure(kKappaQuadratic, k.quadratic);
}

} // namespace

void AssociationTwoWay(const TwoWayTable& t, const TwoWayStatistics& m, const CellStore& store,
                       const AssociationOptions& options, const char* print_items, int32_t decimals,
                       std::span<double> work) {
    const bool intervals = host::LPRINT(print_items, "CINT");
    const bool directional = host::LPRINT(print_items, "DIRS");
    // RISK is passed over without a note in a table that is not 2 x 2.
    const bool risks = host::LPRINT(print_items, "RISK") && t.R == 2 && t.C == 2;
    const bool weighted_kappa = host::LPRINT(print_items, "WKAP");
    if (!intervals && !directional && !risks && !weighted_kappa) {
        return;
    }
    // Without a quantile for the level, the CINT and RISK blocks are skipped, while DIRS and WKAP,
    // which show no intervals, still print.
    const std::optional<double> z = NormalQuantileOfLevel(options.Level);
    Extensions e;
    if (directional || intervals) {
        // Directional and the weighted kappa use the same work space in turn, so nothing the first
        // leaves in it may be relied on after the second has run.
        e.directional = Directional(t, m.margins, m.ordinal, work);
    }
    if (directional) {
        Rows rows(kMeasureBlock, decimals);
        const DirectionalMeasures& d = e.directional;
        rows.Measure(kSomersRow, d.somers_row);
        rows.Measure(kSomersSym, d.somers_sym);
        rows.Measure(kLambdaRow, d.lambda_row);
        rows.Measure(kLambdaSym, d.lambda_sym);
        rows.Measure(kUncertaintyRow, d.uncertainty_row);
        rows.Measure(kUncertaintySym, d.uncertainty_sym);
    }
    if (weighted_kappa) {
        e.weighted_kappa = ComputeWeightedKappa(t, store, work);
        PrintWeightedKappa(e.weighted_kappa, decimals);
        // The note needs the item to pass ItemNamed as well as LPRINT; the linear kappa alone
        // decides, since the quadratic one is tried only after it.
        if (!e.weighted_kappa.linear && ItemNamed(print_items, "WKAP")) {
            NoteItem("WKAP", ItemNote::NotComputable);
        }
    }
    // This comes after the weighted kappa because the interval block also prints rows from
    // e.weighted_kappa.
    if (z && intervals) {
        PrintIntervals(t, m, e, options, *z, directional, decimals);
    }
    if (z && risks) {
        PrintRisks(t, options, *z, decimals);
    }
}

void AssociationStrata(const CellStore& store, const AssociationOptions& options, const char* print_items,
                       int32_t decimals) {
    if (!host::LPRINT(print_items, "BRES")) {
        return;
    }
    const int32_t K = store.LevelCount[0];
    const auto stratum = [&store](int32_t k) {
        // Each stratum is four consecutive cells with the column factor running fastest, so k = 2
        // starts at cell 8. The table must be complete: one absent cell would shift all strata
        // after it.
        const double* c = store.CellFreq + 4 * static_cast<std::ptrdiff_t>(k);
        return Stratum{c[0], c[1], c[2], c[3]};
    };
    const std::optional<BreslowDayResult> bd = BreslowDay(stratum, K);
    if (bd) {
        Rows rows(kTestBlock, decimals);
        // Both statistics are tested on the same degrees of freedom, the strata used less 1: of 5
        // strata, one with an empty margin, 4 are used and df is 3.
        for (const auto& [label, x] :
             {std::pair{kBreslowDay, bd->statistic}, std::pair{kTarone, bd->tarone}}) {
            const double p = host::CDF_EX(x, bd->df, kChiSquareUpperCode);
            rows.Row(label, x, bd->df, p, true);
        }
    }
    const std::optional<double> z = NormalQuantileOfLevel(options.Level);
    // The interval does not depend on the test: a single stratum can give a common odds ratio,
    // whereas BreslowDay needs at least two.
    const std::optional<CommonOddsInterval> ci = z ? CommonOddsRatioInterval(stratum, K, *z) : std::nullopt;
    if (ci) {
        StatisticsMessage(kMsgCommonOdds, Percent(options.Level));
        Rows rows(kIntervalBlock, decimals);
        rows.Row(kCommonOdds, ci->ratio, ci->interval.lower, ci->interval.upper, true);
    }
    // The note appears only when neither the test nor the interval could be formed; either one
    // alone counts as output for BRES.
    if (!bd && !ci && ItemNamed(print_items, "BRES")) {
        NoteItem("BRES", ItemNote::NotComputable);
    }
}

} // namespace korva::stats
