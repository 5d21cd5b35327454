// The statistics pass (see statistics_pass.hpp): guards and sizes, the margins, then for a two-way table
// (or each layer) its statistics computed at once and shown after: the statistics table and the
// association extensions; for a 2 x 2 x K table the Mantel-Haenszel messages and the strata's extensions.
//
// Storage: the three lent work columns hold the row totals (column 1), the column totals (column 2) and
// one R x C array of per-cell work (column 3: the cumulative sums of the concordance arrays, then the
// counts of the exact runs). The sweeps over the cells take 4 C + 3 R doubles of the host's memory.
#include "korva/stats/statistics_pass.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/host_array.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/module/module_state.hpp"
#include "korva/module/numbers.hpp"
#include "korva/stats/association_pass.hpp"
#include "korva/stats/cell_sweep.hpp"
#include "korva/stats/layer_tables.hpp"
#include "korva/stats/mantel_haenszel.hpp"
#include "korva/stats/probability_text.hpp"
#include "korva/stats/statistic_notes.hpp"
#include "korva/stats/statistics_table.hpp"
#include "korva/stats/table_heading.hpp"
#include "korva/stats/two_way_statistics.hpp"

#include <cstring>
#include <optional>
#include <string>

namespace korva {

namespace {

constexpr int32_t kMsgLayerWithoutStatistics = 122; // a layer of one row or one column of cases
constexpr int32_t kErrWorkSpace = 4;                // more cells than the work columns hold
constexpr int32_t kMsgMantelChi = 46;               // Mantel-Haenszel chi-square and probability
constexpr int32_t kMsgMantelOdds = 57;              // Mantel-Haenszel common odds ratio
constexpr int32_t kChiSquareUpperCode = 6;          // CDF_EX: chi-square upper tail

//! Upper-tail probability of a chi-square statistic, or the missing value as the host gives it. The host
//! computes the tail itself, so a small probability keeps its digits (1 - F would round it to 0).
double UpperTail(double statistic, double df) {
    return host::CDF_EX(statistic, df, kChiSquareUpperCode);
}

double OrMissing(const std::optional<double>& v) {
    return v ? *v : host::DMIS_EX();
}

// Writes value as 12 characters at field and ends the field with a NUL.
void Field(double value, int32_t decimals, char* field) {
    host::HOLL_EX(value, 12, decimals, field);
    field[12] = '\0';
}

void MantelHaenszelPath(const CellStore& store, const char* print_items, int32_t decimals,
                        stats::PrintedStatistics& printed) {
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
    if (!host::LPRINT(print_items, "STAT") && !host::LPRINT(print_items, "MANT")) {
        return;
    }
    printed.Mark("MANT");
    char buffer[32];
    std::memset(buffer, ' ', sizeof buffer);
    Field(OrMissing(result->odds_ratio), decimals, buffer);
    stats::StatisticsMessage(kMsgMantelOdds, 0, buffer);
    Field(result->chi_square, decimals, buffer);
    if (const std::string below = stats::ProbabilityBelow(p, decimals); !below.empty()) {
        std::memcpy(buffer + 13, below.c_str(), below.size() + 1);
    } else {
        Field(p, stats::ProbabilityDecimals(decimals), buffer + 13);
    }
    stats::StatisticsMessage(kMsgMantelChi, 0, buffer);
}

//! The statistics of t, then its statistics table; empty (with the memory error) when the host has no
//! memory for the sweeps' scratch. cells: the table's cells as the note on low expected counts counts them.
std::optional<stats::TwoWayStatistics> TwoWayPath(const stats::TwoWayTable& t, int32_t cells, double* work,
                                                  HostArray<double>& scratch, const char* print_items,
                                                  int32_t decimals, stats::PrintedStatistics& printed) {
    if (!scratch.Grow(static_cast<int64_t>(stats::SweepScratchSize(t)))) {
        host::PRTERR_EX(kModuleNumber, number::kErrorMemory);
        return std::nullopt;
    }
    const std::span<double> cell_work{work, static_cast<std::size_t>(t.R) * static_cast<std::size_t>(t.C)};
    const stats::TwoWayRequests requests{t.R >= 2 && host::LPRINT(print_items, "EXAC"),
                                         t.R >= 2 && host::LPRINT(print_items, "MONT"),
                                         stats::FamiliesAsked(print_items)};
    const stats::TwoWayStatistics s = stats::ComputeTwoWayStatistics(t, requests, cell_work, scratch.span());
    stats::ShowStatisticsTable(s, cells, print_items, decimals, printed);
    return s;
}

//! Statistics of each layer (TABULATE option LAYERS): the two-way tests and measures of every layer's
//! table, its empty rows and columns left out, each after a heading that names the layer.
void LayerPaths(const CellStore& store, const char* print_items, stats::PrintedStatistics& printed) {
    const int32_t decimals = host::INQFLD_EX();
    stats::LayerTable layer;
    HostArray<double> scratch;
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
            stats::StatisticsMessage(kMsgLayerWithoutStatistics);
            continue;
        }
        if (!TwoWayPath(layer.Table(), R * C, layer.Work(), scratch, print_items, decimals, printed)) {
            return;
        }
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
    if (nf == 3) {
        MantelHaenszelPath(store, print_items, decimals, printed);
        if (store.LevelCount[1] == 2 && store.LevelCount[2] == 2 &&
            4 * static_cast<int64_t>(store.LevelCount[0]) <= store.NumCells) {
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
    HostArray<double> scratch;
    const std::optional<stats::TwoWayStatistics> s =
        TwoWayPath(t, store.NumCells, work3, scratch, print_items, decimals, printed);
    if (!s) {
        return false;
    }
    if (R >= 2) {
        stats::AssociationTwoWay(t, *s, store, options, print_items, decimals,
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
