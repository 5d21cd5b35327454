// The statistics pass (see statistics_pass.hpp): guards and sizes, the margins, the computations of the
// statistic families and the rows of the statistics table in their fixed order.
//
// Storage: the three lent work columns hold the row totals (column 1), the column totals (column 2) and
// one R x C array of per-cell work (column 3: the column suffix maxima of lambda, then the cumulative
// sums of the concordance arrays). Nothing is allocated.
#include "korva/stats/statistics_pass.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/module/module_state.hpp"
#include "korva/module/numbers.hpp"
#include "korva/stats/association_pass.hpp"
#include "korva/stats/chi_square.hpp"
#include "korva/stats/exact_tests.hpp"
#include "korva/stats/fisher_exact.hpp"
#include "korva/stats/layer_tables.hpp"
#include "korva/stats/mantel_haenszel.hpp"
#include "korva/stats/nominal.hpp"
#include "korva/stats/ordinal.hpp"
#include "korva/stats/probability_text.hpp"
#include "korva/stats/statistic_labels.hpp"
#include "korva/stats/statistic_notes.hpp"
#include "korva/stats/statistic_row.hpp"

#include <cstring>
#include <optional>
#include <string>

namespace korva {

namespace {

using stats::Estimate;
using stats::StatisticRowRecord;
using stats::StatisticsTableState;
using namespace stats::label;

constexpr int32_t kMsgLayerWithoutStatistics = 122; // a layer of one row or one column of cases
constexpr int32_t kErrWorkSpace = 4;                // more cells than the work columns hold
constexpr int32_t kMsgLowExpected = 25;             // more than a fifth of the expected counts below 5
constexpr int32_t kMsgMantelChi = 46;               // Mantel-Haenszel chi-square and probability
constexpr int32_t kMsgMantelOdds = 57;              // Mantel-Haenszel common odds ratio
constexpr int32_t kChiSquareUpperCode = 6;          // CDF_EX: chi-square upper tail

//! Upper-tail probability of a chi-square statistic, or the missing value as the host gives it. The host
//! computes the tail itself, so a small probability keeps its digits (1 - F would round it to 0).
double UpperTail(double statistic, double df) {
    return host::CDF_EX(statistic, df, kChiSquareUpperCode);
}

class RowPrinter {
  public:
    RowPrinter(const char* items, int32_t decimals, stats::PrintedStatistics& printed)
        : items_(items), decimals_(decimals), printed_(&printed) {
        all_ = Requested("STAT");
    }
    ~RowPrinter() {
        if (state_.table_open) {
            host::END_TABLE();
        }
    }
    RowPrinter(const RowPrinter&) = delete;
    RowPrinter& operator=(const RowPrinter&) = delete;

    bool Requested(const char* keyword) const { return host::LPRINT(items_, keyword); }
    //! The catch-all "STAT" or the statistic's own keyword; a wanted statistic is printed, and marked so.
    bool Wanted(const char* keyword) const {
        const bool wanted = all_ || Requested(keyword);
        if (wanted) {
            printed_->Mark(keyword);
        }
        return wanted;
    }
    void Mark(const char* keyword) const { printed_->Mark(keyword); }
    bool All() const { return all_; }
    int32_t Decimals() const { return decimals_; }

    void StartBlock(const stats::BlockLayout& block) {
        state_.pending_header = block.header;
        block_ = &block;
    }
    //! A row of the current block; switches of value columns 1, 2, 3.
    void Row(int32_t label, double v1, double v2, double v3, bool s1, bool s2, bool s3) {
        StatisticRowRecord r;
        r.value1 = v1;
        r.value2 = v2;
        r.value3 = v3;
        r.label = label;
        r.columns = block_->columns;
        r.positions = block_->positions;
        r.switches = {0, s1 ? 1 : 0, s2 ? 1 : 0, s3 ? 1 : 0};
        r.decimals = decimals_;
        if (block_ == &stats::kTestBlock) {
            r.formats = {stats::ValueFormat::Plain, stats::ValueFormat::Plain, stats::ValueFormat::Whole,
                         stats::ValueFormat::Probability};
        }
        stats::StatisticRow(r, state_);
    }
    void Test(const char* keyword, int32_t label, double statistic, double df, double p) {
        if (Wanted(keyword)) {
            Row(label, statistic, df, p, true, true, true);
        }
    }
    void Measure(const char* keyword, int32_t label, double value) {
        if (Wanted(keyword)) {
            Row(label, value, 0.0, 0.0, true, false, false);
        }
    }
    void Measure(const char* keyword, int32_t label, const Estimate& e) {
        if (Wanted(keyword)) {
            Row(label, e.value, e.ase, 0.0, true, true, false);
        }
    }
    //! Ends the open table; a later row of the same block opens a new one under the block's heading.
    void CloseTable() {
        if (state_.table_open) {
            host::END_TABLE();
            state_.table_open = false;
            state_.pending_header = block_->header;
        }
    }

  private:
    const char* items_;
    int32_t decimals_;
    bool all_ = false;
    stats::PrintedStatistics* printed_;
    StatisticsTableState state_;
    const stats::BlockLayout* block_ = &stats::kTestBlock;
};

double OrMissing(const std::optional<double>& v) {
    return v ? *v : host::DMIS_EX();
}

// Writes value as 12 characters at field and ends the field with a NUL.
void Field(double value, int32_t decimals, char* field) {
    host::HOLL_EX(value, 12, decimals, field);
    field[12] = '\0';
}

void MantelHaenszelPath(const CellStore& store, int32_t decimals, RowPrinter& rows) {
    if (store.LevelCount[1] != 2 || store.LevelCount[2] != 2) {
        return;
    }
    const int32_t K = store.LevelCount[0];
    if (static_cast<int64_t>(4) * K > store.NumCells) {
        return;
    }
    const auto result = stats::MantelHaenszel({store.CellFreq, static_cast<std::size_t>(store.NumCells)}, K);
    if (!result) {
        return;
    }
    const double p = UpperTail(result->chi_square, 1.0);
    if (!rows.Wanted("MANT")) {
        return;
    }
    rows.CloseTable();
    char buffer[32];
    std::memset(buffer, ' ', sizeof buffer);
    Field(OrMissing(result->odds_ratio), decimals, buffer);
    host::PRTMSG_EX(kModuleNumber, kMsgMantelOdds, 0, 0, buffer);
    Field(result->chi_square, decimals, buffer);
    if (const std::string below = stats::ProbabilityBelow(p, decimals); !below.empty()) {
        std::memcpy(buffer + 13, below.c_str(), below.size() + 1);
    } else {
        Field(p, stats::ProbabilityDecimals(decimals), buffer + 13);
    }
    host::PRTMSG_EX(kModuleNumber, kMsgMantelChi, 0, 0, buffer);
}

//! The rows of one run of the exact tests (EXAC: exact, past the budget Monte Carlo; MONT: Monte Carlo),
//! then its messages after the table.
void ExactRun(const stats::TwoWayTable& t, const stats::ChiSquareResult& chi, double df,
              stats::ExactMethod method, std::span<double> counts, int32_t decimals, RowPrinter& rows) {
    const stats::ExactOptions& options = State().ExactTests;
    const stats::ExactTestsResult r = stats::ExactTests(t, method, options, counts);
    if (r.status == stats::ExactStatus::Answered) {
        const ExactTestRecord& a = r.record;
        rows.Row(r.estimated(0) ? kFisherMonteCarlo : kFisherExactRxC, a.p[0], a.p[0], a.p[0], false, false,
                 true);
        rows.Row(r.estimated(1) ? kPearsonMonteCarlo : kPearsonExact, chi.pearson, df, a.p[1], true, true,
                 true);
        rows.Row(r.estimated(2) ? kLikelihoodMonteCarlo : kLikelihoodExact, chi.likelihood, df, a.p[2], true,
                 true, true);
    }
    if (r.status != stats::ExactStatus::Answered || r.monte_carlo()) {
        rows.CloseTable();
        stats::ExactMessages(r, options, decimals);
    }
}

void TwoWayPath(const stats::TwoWayTable& t, int32_t df, double df_real, int32_t num_cells, double* work3,
                RowPrinter& rows) {
    const int32_t R = t.R;
    const int32_t C = t.C;
    const std::span<double> cell_work{work3, static_cast<std::size_t>(R) * static_cast<std::size_t>(C)};
    const double m = t.m();

    // Computations, in the order in which they always ran.
    std::optional<double> cochran;
    if (R == 2) {
        cochran = stats::CochranTrend(t);
    }
    const stats::ChiSquareResult chi = stats::ChiSquare(t);
    if (chi.low_expected > num_cells / 5) {
        host::PRTMSG_EX(kModuleNumber, kMsgLowExpected);
    }

    // Test block.
    rows.StartBlock(stats::kTestBlock);
    rows.Test("CHIS", kPearson, chi.pearson, static_cast<double>(df), UpperTail(chi.pearson, df_real));
    if (R == 1) {
        return;
    }
    const stats::MarginSummary margins = stats::SummariseMargins(t);
    const std::optional<Estimate> lambda = stats::Lambda(t, margins, cell_work);
    const std::optional<Estimate> kappa = R == C ? stats::Kappa(t) : std::nullopt;
    const std::optional<Estimate> uncertainty = stats::Uncertainty(t);
    const stats::OrdinalResult ordinal = stats::OrdinalMeasures(t, margins, cell_work);
    const std::optional<Estimate> rho = stats::Spearman(t);
    const stats::PhiFamily phi = stats::PhiMeasures(t, chi.pearson);
    const bool two_by_two = df == 1;
    const stats::TwoByTwo q = two_by_two ? stats::TwoByTwo::Of(t) : stats::TwoByTwo{0.0, 0.0, 0.0, 0.0};
    const bool margins_positive = two_by_two && q.margins() > 0.0;

    rows.Test("LRCH", kLikelihood, chi.likelihood, static_cast<double>(df),
              UpperTail(chi.likelihood, df_real));
    if (R == C) {
        const double sdf = m * (m - 1.0) / 2.0;
        rows.Test("MCNE", kSymmetry, chi.symmetry, sdf, UpperTail(chi.symmetry, sdf));
    }
    if (margins_positive) {
        const double yates = stats::YatesChiSquare(q, t.N);
        rows.Test("YATE", kYates, yates, static_cast<double>(df), UpperTail(yates, df_real));
        const double fisher = stats::FisherExact(q.a, q.b, q.c, q.d);
        if (rows.Wanted("FISH")) {
            rows.Row(kFisher, fisher, fisher, fisher, false, false, true);
        }
    }
    if (R == 2 && C > 2 && cochran) {
        const double p = UpperTail(*cochran, 1.0);
        if (!host::MISD_EX(p)) {
            rows.Test("COCH", kCochran, *cochran, 1.0, p);
        }
    }
    // Not part of STAT: asked for by name only. The lambda and ordinal work columns are free by now.
    if (rows.Requested("EXAC")) {
        ExactRun(t, chi, static_cast<double>(df), stats::ExactMethod::Exact, cell_work, rows.Decimals(),
                 rows);
    }
    if (rows.Requested("MONT")) {
        ExactRun(t, chi, static_cast<double>(df), stats::ExactMethod::MonteCarlo, cell_work, rows.Decimals(),
                 rows);
    }

    // Measure block.
    rows.StartBlock(stats::kMeasureBlock);
    if (two_by_two) {
        const stats::OddsRatioResult odds = stats::OddsRatio(q);
        if (rows.Wanted("ODDS")) {
            const double ratio = OrMissing(odds.ratio);
            const double log_ratio = OrMissing(odds.log_ratio);
            const double log_se = OrMissing(odds.log_se);
            rows.Row(kOddsRatio, ratio, log_ratio, log_se, true, false, false);
            rows.Row(kLogOdds, log_ratio, log_se, ratio, true, true, false);
        }
    }
    rows.Measure("PHI ", kPhi, phi.phi);
    // Under its own keyword V is shown only where it differs from phi: tables beyond 2 x 2.
    if (rows.All() || (rows.Requested("CRAM") && df > 1)) {
        rows.Mark("CRAM");
        rows.Row(kCramer, phi.cramers_v, 0.0, 0.0, true, false, false);
    }
    rows.Measure("CONT", kContingency, phi.contingency);
    if (ordinal.gamma) {
        rows.Measure("GAMM", kGamma, *ordinal.gamma);
    }
    if (ordinal.tau_b) {
        rows.Measure("TAUB", kTauB, *ordinal.tau_b);
        rows.Measure("TAUC", kTauC, *ordinal.tau_c);
        if (two_by_two) {
            const stats::YuleResult yule = stats::Yule(q);
            if (yule.q) {
                rows.Measure("YULE", kYuleQ, *yule.q);
                if (yule.y) {
                    rows.Measure("YULE", kYuleY, *yule.y);
                }
            }
        }
    }
    if (kappa) {
        rows.Measure("KAPP", kKappa, *kappa);
    }
    if (rho) {
        rows.Measure("RHO ", kRho, *rho);
    }
    if (margins.w_r == 0.0 || t.N == margins.col_max) {
        return;
    }
    if (ordinal.somers_d) {
        rows.Measure("SOME", kSomers, *ordinal.somers_d);
    }
    // A lambda without a usable variance term leaves only its own row out.
    if (lambda) {
        rows.Measure("LAMB", kLambda, *lambda);
    }
    if (uncertainty) {
        rows.Measure("UNCE", kUncertainty, *uncertainty);
    }
}

} // namespace

namespace {

//! Statistics of each layer (TABULATE option LAYERS): the two-way tests and measures of every layer's
//! table, its empty rows and columns left out, each after a heading that names the layer.
void LayerPaths(const CellStore& store, const char* print_items, stats::PrintedStatistics& printed) {
    const int32_t decimals = host::INQFLD_EX();
    stats::LayerTable layer;
    const int64_t layers = stats::LayerCount(store);
    for (int64_t k = 0; k < layers; ++k) {
        if (!layer.Take(store, k)) {
            host::PRTERR_EX(kModuleNumber, number::kErrorMemory);
            return;
        }
        stats::LayerHeading(store, k);
        const int32_t R = layer.R();
        const int32_t C = layer.C();
        const double df_real = R == 1 ? C - 1.0 : (R - 1.0) * (C - 1.0);
        const auto df = static_cast<int32_t>(df_real);
        if (R < 1 || df <= 0) {
            host::PRTMSG_EX(kModuleNumber, kMsgLayerWithoutStatistics);
            continue;
        }
        RowPrinter rows(print_items, decimals, printed);
        TwoWayPath(layer.Table(), df, df_real, R * C, layer.Work(), rows);
    }
}

//! The pass proper; false when the table had no usable case or the work space was too small (no notes
//! on unprinted items then).
bool RunPass(double* work1, double* work2, double* work3, const CellStore& store, const char* print_items,
             const AssociationOptions& options, stats::PrintedStatistics& printed) {
    const int32_t nf = store.NumFactors;
    if (stats::LayerStatisticsOn()) {
        if (nf >= 3 && store.NumCells <= store.MaxCells) {
            LayerPaths(store, print_items, printed);
        } else if (nf < 3) {
            NoteItem("LAYERS", ItemNote::MultiwayOnly);
        }
    }
    if (nf > 3 || nf < 1) {
        return true;
    }
    if (store.NumCells > store.MaxCells) {
        host::PRTERR_EX(kModuleNumber, kErrWorkSpace);
        return false;
    }
    const int32_t decimals = host::INQFLD_EX();
    const int32_t C = store.LevelCount[nf - 1];
    const int32_t R = nf >= 2 ? store.LevelCount[nf - 2] : 1;
    const double df_real = R == 1 ? C - 1.0 : (R - 1.0) * (C - 1.0);
    const auto df = static_cast<int32_t>(df_real);
    if (df <= 0) {
        return true;
    }
    const int64_t rc = static_cast<int64_t>(R) * C;
    // The table must be complete: R x C cells for a one-way or two-way table, 4 per stratum otherwise.
    if (rc > store.NumCells || rc > store.MaxCells) {
        return true;
    }
    for (int64_t k = 0; k < rc; ++k) {
        work1[k] = 0.0;
        work2[k] = 0.0;
        work3[k] = 0.0;
    }
    RowPrinter rows(print_items, decimals, printed);
    if (nf == 3) {
        MantelHaenszelPath(store, decimals, rows);
        if (store.LevelCount[1] == 2 && store.LevelCount[2] == 2 &&
            4 * static_cast<int64_t>(store.LevelCount[0]) <= store.NumCells) {
            rows.CloseTable();
            stats::AssociationStrata(store, options, print_items, decimals);
        }
        return true;
    }
    const std::span<const double> cells{store.CellFreq, static_cast<std::size_t>(rc)};
    const std::span<double> row{work1, static_cast<std::size_t>(R)};
    const std::span<double> col{work2, static_cast<std::size_t>(C)};
    const double N = stats::SumMargins(cells, R, C, row, col);
    if (N == 0.0) {
        return false;
    }
    const stats::TwoWayTable t{cells, R, C, row, col, N};
    TwoWayPath(t, df, df_real, store.NumCells, work3, rows);
    if (R >= 2) {
        rows.CloseTable();
        stats::AssociationTwoWay(t, store, options, print_items, decimals,
                                 {work3, static_cast<std::size_t>(R) * static_cast<std::size_t>(C)});
    }
    return true;
}

} // namespace

void StatisticsPass(double* work1, double* work2, double* work3, const CellStore& store,
                    const char* print_items, const AssociationOptions& options) {
    stats::PrintedStatistics printed;
    if (RunPass(work1, work2, work3, store, print_items, options, printed)) {
        stats::NoteUnprintedStatistics(store, print_items, printed);
    }
}

} // namespace korva
