// The per-table output sequence (see output_sequence.hpp).
#include "korva/cells/output_sequence.hpp"

#include "korva/cells/lattice.hpp"
#include "korva/export/list_cells.hpp"
#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/print/case_summary.hpp"
#include "korva/print/print_table.hpp"
#include "korva/print/stacked_table.hpp"
#include "korva/print/vertical_table.hpp"
#include "korva/stats/statistics_pass.hpp"
#include "korva/stats/survey_pass.hpp"
#include "korva/stats/table_heading.hpp"

#include <array>

namespace korva {

namespace {

struct DisplayChoice {
    DisplayKind kind;
    const char* item;
    int32_t min_factors;
    int32_t max_factors;
};

constexpr std::array<DisplayChoice, 13> kDisplays{{
    {DisplayKind::Freq, "FREQ", 1, INT32_MAX},
    {DisplayKind::Perc, "PERC", 1, INT32_MAX},
    {DisplayKind::RowPercent, "ROWP", 2, INT32_MAX},
    {DisplayKind::ColumnPercent, "COLP", 2, INT32_MAX},
    {DisplayKind::Expected, "EXPE", 2, 2},
    {DisplayKind::Residual, "DEVI", 2, 2},
    {DisplayKind::Standardized, "STAN", 2, 2},
    {DisplayKind::Adjusted, "ADJR", 2, 2},
    {DisplayKind::AdjustedProbability, "ADJP", 2, 2},
    {DisplayKind::WilsonPercent, "PERI", 1, INT32_MAX},
    {DisplayKind::WilsonRow, "ROWI", 2, INT32_MAX},
    {DisplayKind::WilsonColumn, "COLI", 2, INT32_MAX},
    {DisplayKind::ColumnLetters, "CLET", 2, INT32_MAX},
}};

//! The note for each display the user named that does not apply to a table of this many factors.
void NoteDisplaysNotShown(const CellStore& s, const CasePassInputs& in) {
    for (const DisplayChoice& d : kDisplays) {
        if ((s.NumFactors < d.min_factors || s.NumFactors > d.max_factors) &&
            ItemNamed(in.PrintItemList, d.item)) {
            NoteItem(d.item, s.NumFactors == 1 ? ItemNote::OneWay : ItemNote::TwoWayOnly);
        }
    }
}

//! Shows the printed displays, the statistics and the intervals; false when a part stopped the table.
//! frequencies_shown: the table's one-way frequency table was printed just before.
bool ShowDisplays(CellStore& s, const CasePassInputs& in, bool frequencies_shown) {
    SortLevelCodes(s);
    const ColMajor<double> work = s.Work();
    double* w1 = work.Column(1).base;
    double* w2 = work.Column(2).base;
    double* w3 = work.Column(3).base;
    NoteDisplaysNotShown(s, in);
    bool displayed = frequencies_shown;
    // Stacked cells: the contents asked for in one table, each not printed as a table of its own.
    const bool stacked = StackedCellsRequested(in.PrintItemList);
    if (stacked) {
        host::SETERR_EX(0);
        if (!PrintStackedTable(s, in.PrintItemList, w2, w3) || host::INQERR_EX()) {
            return false;
        }
    }
    for (const DisplayChoice& d : kDisplays) {
        host::SETERR_EX(0);
        if (s.NumFactors >= d.min_factors && s.NumFactors <= d.max_factors &&
            host::LPRINT(in.PrintItemList, d.item)) {
            if (!(stacked && StackedKind(d.kind))) { // else a content of the stacked table
                PrintTable(w1, w2, w3, s, d.kind, in.ConfidenceLevel, in.Association, in.Design);
            }
            displayed = true;
        }
        if (host::INQERR_EX()) {
            return false;
        }
    }
    // Statistics after the table's displays belong to them; without them a line names the table first.
    const stats::TableHeadingScope heading(s, !displayed);
    host::SETERR_EX(0);
    StatisticsPass(work.Column(1).base, work.Column(2).base, work.Column(3).base, s, in.PrintItemList,
                   in.Association);
    if (host::INQERR_EX()) {
        return false;
    }
    stats::SurveyStatistics(s, in.PrintItemList, in.Association, host::INQFLD_EX(), in.Design);
    if (host::INQERR_EX()) {
        return false;
    }
    if (in.ConfidenceLevel != 0.0f) {
        for (int32_t k = 1; k <= s.NumCells; ++k) {
            work(k, 1) = s.CellFreq[k - 1];
        }
        PrintTable(w1, w2, w3, s, DisplayKind::Intervals, in.ConfidenceLevel);
    }
    return true;
}

} // namespace

void RunOutputSequence(CellStore& s, const CasePassInputs& in) {
    if (in.Missing != nullptr && CaseSummaryRequested(in.PrintItemList)) {
        PrintCaseSummary(s, *in.Missing);
    }
    bool frequencies_shown = false;
    if (in.Missing != nullptr && VerticalTableRequested(in.PrintItemList)) {
        if (s.NumFactors == 1) {
            SortLevelCodes(s); // the levels in the order of their codes, the cells with them
            PrintVerticalTable(s, *in.Missing);
            frequencies_shown = true;
        } else if (ItemNamed(in.PrintItemList, "VERT")) {
            NoteItem("VERT", ItemNote::OneWayOnly);
        }
    }
    const bool listing = host::LPRINT(in.PrintItemList, "LIST") || in.ListOption != 0;
    if (listing) {
        ListCells(in.LabelSlots, s, in.NameWidth);
    } else if (!ShowDisplays(s, in, frequencies_shown)) {
        return;
    }
    SortLevelCodes(s);
}

} // namespace korva
