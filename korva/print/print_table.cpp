// The table printer's frame: host settings, column width, page columns, captions, title and factor
// names, layers with their headings and sums, column blocks with header row, rules, body lines, margins
// and totals lines. What the cells hold comes from table_bodies.cpp.
#include "korva/print/print_table.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/print/cell_probabilities.hpp"
#include "korva/print/column_letters.hpp"
#include "korva/print/layout.hpp"
#include "korva/print/table_frame.hpp"
#include "korva/print/variable_labels.hpp"
#include "korva/stats/intervals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace korva {

namespace {

using print::BodyContext;
using print::DecimalTail;
using print::MarginMode;
using print::Slots;

// Numbers of the module's texts and messages, and of the host's error.
constexpr int32_t kTextTotalCaption = 21;
constexpr int32_t kTextCountCaption = 22;
constexpr int32_t kTextUpperLimits = 141; // the row labels of a one-way table's confidence intervals
constexpr int32_t kTextLowerLimits = 142;
constexpr int32_t kMsgOneFactorName = 5;
constexpr int32_t kMsgTwoFactorNames = 6;
constexpr int32_t kMsgFirstTitle = 8; // kinds 1 to 7: 8 + kind - 1
constexpr int32_t kMsgIntervalsTitle = 15;
constexpr int32_t kMsgAdjustedTitle = 175;    // adjusted residuals, with the |z| of the marks
constexpr int32_t kMsgProbabilityTitle = 176; // their probabilities: the adjustment, the cells
constexpr int32_t kMsgWilsonTitle = 180;      // 180 to 182: Wilson limits of PERC, ROWP, COLP
constexpr int32_t kMsgLettersTitle = 177;     // column letters: the adjustment
constexpr int32_t kMsgLettersBase = 178;      // columns below the base are not tested
constexpr int32_t kMsgLettersWeights = 179;   // weights taken as counts
constexpr int32_t kMsgLettersDesign = 183;    // design-based variances
constexpr int32_t kMsgEmptyLayer = 16;
constexpr int32_t kMsgLayerHeading = 56;
constexpr int32_t kMsgLayerStart = 61;
constexpr int32_t kErrUserStop = 21;
constexpr int32_t kErrorMemory = 5; // of the module: its memory cannot be had

// Limits names and level labels that go through fixed buffers; those buffers are declared one byte
// longer, for the NUL.
constexpr int32_t kNameWidth = 12;
constexpr int32_t kCaptionChars = 5;
constexpr int32_t kMessageChars = 200;
// Must be no smaller than the widest L_, because BodyRows has up to L_ label characters written
// into a buffer of this size plus one.
constexpr int32_t kRowLabelChars = 20;
constexpr int32_t kTableKind = 3;

constexpr int32_t kElementText = 0;
constexpr int32_t kElementRule = 3;
constexpr int32_t kElementSeparator = 4;

//! Polls the user's stop request; on a stop closes the open host table and reports error 21.
bool StopRequested() {
    if (!host::INTCHK()) {
        return false;
    }
    // Polling happens in HeaderRow and BodyRows, both between Block's BEGIN_TABLE and its
    // END_TABLE, so a host table is open here and has to be closed before the error is reported.
    host::END_TABLE();
    host::PRTERR_EX(kHostList, kErrUserStop, 0, nullptr);
    host::SETERR_EX(1);
    return true;
}

//! The label of a line of interval limits, cut to the narrowest column.
std::string LimitsLabel(int32_t number) {
    // A null text becomes an empty label, for which SendLine sends no label element.
    const char* text = host::getcstr_ex(kModuleNumber, number);
    std::string label = text != nullptr ? text : "";
    constexpr auto kMost = static_cast<std::size_t>(print::kMinColumnWidth);
    if (label.size() > kMost) {
        label.resize(kMost);
    }
    return label;
}

// Fetches a text of the module and cuts it to kCaptionChars, because the total caption is sent
// with that fixed width and the header positions are worked out from it. A null text gives an
// empty caption.
std::string Caption(int32_t number) {
    const char* text = host::getcstr_ex(kModuleNumber, number);
    std::string caption = text != nullptr ? text : "";
    if (caption.size() > kCaptionChars) {
        caption.resize(kCaptionChars);
    }
    return caption;
}

// Sends one text to the host table. row and column are the grid indices that the printer keeps in
// N_ and O_; position is the character position in the line, kept in S by the callers.
void Element(const std::string& text, int32_t kind, int32_t width, int32_t decimals, int32_t row,
             int32_t column, int32_t position) {
    host::TABLE_ELEMENT(text.c_str(), kind, width, decimals, row, column, position);
}

//! A slot sent with width L - pad: its value as a number (which the host formats to the slot's text), or
//! its text cut at L when it holds no value.
void SlotElement(const Slots& slots, int32_t slot, int32_t cut, int32_t width, int32_t row, int32_t column,
                 int32_t position) {
    // With L = 8 and 2 decimals, "12.34" has pad 0 and goes out with width 8, while "12" has pad 3
    // and width 5, so both end their whole digits at the same place. The lower bound of 1 covers a
    // pad that uses up the width.
    const int32_t padded = std::max(width - slots.Pad(slot), 1);
    if (slots.HasValue(slot)) {
        host::TABLE_ELEMENT(slots.Value(slot), padded, slots.Decimals(slot), row, column, position);
        return;
    }
    // Without a value the decimals are read back from the cut text itself, so they agree with what
    // is really sent.
    const std::string text = slots.Cut(slot, cut);
    Element(text, kElementText, padded, DecimalTail(text), row, column, position);
}

//! The smallest and largest of the values one column format shows, the missing value left out.
class ValueRange {
  public:
    explicit ValueRange(double missing) : missing_(missing) {}
    void Add(double v) {
        // The isfinite test is needed besides the comparison: a NaN equals nothing, the missing
        // value included, and an infinity would take over one end of the range for good.
        if (v == missing_ || !std::isfinite(v)) {
            return;
        }
        any_ = true;
        low_ = std::min(low_, v);
        high_ = std::max(high_, v);
    }
    //! Characters of the widest text of the range in fixed notation with the given decimals (-1: a whole
    //! number): the text of a value grows with its magnitude, so the two ends are the widest.
    int32_t Width(int32_t decimals) const {
        // An empty range asks for one character, the least width, so it does not decide the
        // maximum in FittingWidth.
        if (!any_) {
            return 1;
        }
        return std::max(TextWidth(low_, decimals), TextWidth(high_, decimals));
    }

  private:
    static int32_t TextWidth(double value, int32_t decimals) {
        // The value is formatted and its text measured, so sign, point and decimals are counted
        // without a separate formula.
        std::array<char, print::kSlotChars + 1> text{};
        host::choll(value, print::kSlotChars - 1, decimals, text.data());
        return host::sys_strlen_ex(text.data());
    }

    double missing_;
    bool any_ = false;
    // Both ends start at 0, so the range includes 0 even when no cell is 0. That is harmless, as
    // the text of 0 is no wider than another value's with the same decimals: counts of 5 to 120
    // give the ends 0 and 120 and a width of 3.
    double low_ = 0.0;
    double high_ = 0.0;
};

// Prints one table per object. Settings must run first, since it fixes the widths, the table's
// shape and the table-wide part of ctx_ that the other methods read; Run then sends the title and
// walks the layers, and each layer is cut into column blocks. The store and the work arrays are
// borrowed and must outlive the object.
class Printer {
  public:
    Printer(double* w1, double* w2, double* w3, CellStore& store, DisplayKind kind, float level,
            const AssociationOptions& options, const DesignCovariance* design)
        : store_(store), kind_(kind), w1_(w1), w2_(w2), w3_(w3), level_(level), mark_z_(options.MarkZ),
          method_(options.Method), interval_level_(options.Level), base_(options.Base), design_(design) {}

    void Run();

  private:
    void Settings();
    int32_t FittingWidth();
    //! Sums the rows, the columns and the whole of the layer that starts at first_cell into W2, W3 and
    //! the returned total.
    double LayerSums(int32_t first_cell);
    void Title();
    void LayerHeadings();
    // For the methods marked nodiscard, false means that printing has to end and the error is
    // already reported; callers pass it straight up until Run returns.
    [[nodiscard]] bool Layer(int32_t first_cell);
    [[nodiscard]] bool Block(int32_t first_column, int32_t block_start);
    [[nodiscard]] bool HeaderRow();
    //! Display ColumnLetters: the line of the columns' letters under the header, "*" after a column
    //! below the base.
    void LetterHeader();
    //! Display ColumnLetters: fills the slots with the letters of body row r's cells.
    [[nodiscard]] bool CellLetterLine(int32_t r);
    //! The current layer as a two-way table (its sums in W2 and W3).
    stats::TwoWayTable LayerTable() const;
    [[nodiscard]] bool BodyRows(int32_t block_start);
    void SendLine(const std::string& label, MarginMode mode);
    void TotalsLines();
    void SecondTotalsLine();

    //! Body lines start with a label column: the row's label, or a one-way table's interval limits.
    bool RowLabels() const { return nf_ != 1 || kind_ == DisplayKind::Intervals; }

    int32_t Label(int32_t factor, int32_t level, char* out, int32_t length) {
        // Labels are looked up by code, so the level, counted from 1, is first turned into its
        // code through Codes(). out must have room for length characters.
        host::ITOLAB_EX(store_.Factors()[factor], store_.Codes()(level, factor), out, length, handle_);
        return length;
    }
    //! The level's label in full, without leading and trailing blanks.
    std::string FullLabel(int32_t factor, int32_t level) const {
        std::array<char, print::kFullLabelBytes + 1> text{};
        host::ITOLABX_EX(store_.Factors()[factor], store_.Codes()(level, factor), text.data(),
                         static_cast<int32_t>(text.size()), handle_);
        return print::Trimmed(text.data());
    }

    CellStore& store_;
    DisplayKind kind_;
    double* w1_;
    double* w2_;
    double* w3_;
    float level_;
    double mark_z_;
    stats::Adjustment method_;
    double interval_level_;
    double base_;
    print::ColumnLetterTests letters_;
    const DesignCovariance* design_;
    print::CellProbabilities probabilities_;

    int32_t handle_ = 0;
    bool weighted_ = false;
    // Characters of a value column. Positions, rules and page columns are all derived from it, so
    // it must not change once Settings is done.
    int32_t L_ = print::kMinColumnWidth;
    // Decimals of percentages and residuals.
    int32_t D_ = 0;
    // Decimals of counts: -1 prints whole numbers, and a weighted table uses D_ because its counts
    // can be fractions.
    int32_t K_ = -1;
    // Most columns in one block, at least 1.
    int32_t P_ = 1;
    // Number of factors. The last one forms the columns, the one before it the rows, and those
    // before that the layers.
    int32_t nf_ = 1;
    int32_t nrows_ = 1;
    int32_t ncols_ = 1;
    std::string total_caption_;
    std::string count_caption_;

    // Carries the state over to the body functions: Settings fills what holds for the table, Layer
    // the total and the layer's start, Block the range of columns.
    BodyContext ctx_{};
    // Texts and values of the current line: slots 0 to columns - 1 are the block's cells, and the
    // slots at columns and columns + 1 serve the margins.
    Slots slots_;
    // Grid row and, in O_, grid column of the next element. Block resets both, and a line that is
    // finished moves N_ on and sets O_ back to 0.
    int32_t N_ = 0;
    int32_t O_ = 0;
    int32_t rule_row_ = 0;
    int32_t rule_column_ = 0;
    MarginMode header_mode_ = MarginMode::None;
};

// The order of the steps matters: the decimals follow from the first width, FittingWidth needs D_,
// K_ and the table's shape, and the page columns and ctx_ need the final width.
void Printer::Settings() {
    handle_ = host::INQKS_EX();
    weighted_ = host::INQIWT_EX(handle_) != 0;
    int32_t decimals = host::INQFLD_EX();
    nf_ = store_.NumFactors;

    // Starting at the minimum keeps short labels from narrowing the columns. The loop covers the
    // layer factors too, and the buffer limits a label to 12 counted characters.
    int32_t longest = print::kMinColumnWidth;
    std::array<char, kNameWidth + 1> label{};
    for (int32_t f = 1; f <= nf_; ++f) {
        for (int32_t j = 1; j <= store_.Levels()[f]; ++j) {
            Label(f, j, label.data(), kNameWidth);
            longest = std::max(longest, std::max(host::NBLANK_EX(label.data(), kNameWidth), 1));
        }
    }
    const bool wide = kind_ != DisplayKind::Freq || weighted_;
    L_ = print::ColumnWidth(longest, store_.CellFreq, store_.NumCells, wide, decimals);
    D_ = print::ValueDecimals(decimals, L_);
    K_ = weighted_ ? D_ : -1;
    ncols_ = store_.Levels()[nf_];
    // A one-way table is treated as a single row, so the loops over rows need no special case.
    nrows_ = nf_ > 1 ? store_.Levels()[nf_ - 1] : 1;
    // The upper bound leaves one of a slot's kSlotChars bytes for the NUL after a text of full
    // width.
    L_ = std::min(std::max(L_, FittingWidth()), print::kSlotChars - 1);
    // With L = 8 a block takes 125 / 8 - 4 = 11 columns, or 6 on the narrow page. With L = 20 the
    // narrow page's formula gives 0, and the lower bound of 1 is what keeps Layer's loop moving.
    P_ = std::max(print::PageColumns(L_, host::INQTER_EX() > 0), 1);

    const auto k = static_cast<int32_t>(kind_);
    // The numeric values of DisplayKind carry meaning here and in the methods below: kinds 1 to 4
    // have margins and need the total caption, and kinds 2 to 4 also show counts beside or below
    // their percentages.
    if (k <= 4) {
        total_caption_ = Caption(kTextTotalCaption);
    }
    if (k >= 2 && k <= 4) {
        count_caption_ = Caption(kTextCountCaption);
    }
    for (int32_t f = 1; f <= nf_; ++f) {
        // Sets the odometer of LayerHeadings to the first layer; a position left in the store
        // would put wrong headings over the layers.
        store_.Cursor()[f] = 1;
    }

    ctx_.kind = kind_;
    ctx_.width = L_;
    ctx_.decimals = D_;
    ctx_.count_decimals = K_;
    ctx_.freq = Vec1<const double>{store_.CellFreq};
    ctx_.ncells = store_.NumCells;
    ctx_.confidence_level = level_;
    ctx_.mark_z = mark_z_;
    // A level that yields no quantile leaves z at 0 and does not stop the table.
    ctx_.wilson_z = stats::NormalQuantileOfLevel(interval_level_).value_or(0.0);
    ctx_.row_sums = Vec1<double>{w2_};
    ctx_.column_sums = Vec1<double>{w3_};
    ctx_.w1 = Vec1<double>{w1_};
    // The limits share memory with the row and column sums, so the two cannot be held at the same
    // time. Layer gets its total as a return value, which survives the reuse.
    ctx_.lower = w2_;
    ctx_.upper = w3_;
}

void Printer::Title() {
    if (kind_ == DisplayKind::Intervals) {
        const auto percent = static_cast<int32_t>(level_ * 100.0f + 0.5f);
        host::PRTMSG_EX(kModuleNumber, kMsgIntervalsTitle, 0, percent, nullptr);
    } else if (kind_ == DisplayKind::Adjusted) {
        std::array<char, kNameWidth + 1> z{};
        // %g drops trailing zeros, so 1.96 stays "1.96" and 2.0 becomes "2"; snprintf ends the
        // text within the buffer.
        std::snprintf(z.data(), z.size(), "%g", mark_z_);
        host::PRTMSG_EX(kModuleNumber, kMsgAdjustedTitle, 0, 0, z.data());
    } else if (print::WilsonKind(kind_)) {
        // Adding 0.5 rounds to the nearest whole percent, as for the intervals above. The cast
        // alone would cut: 0.29 * 100.0 lies just below 29 and would give 28.
        const auto percent = static_cast<int32_t>(interval_level_ * 100.0 + 0.5);
        // The distance from WilsonPercent picks message 180, 181 or 182, so the three Wilson kinds
        // must stay consecutive and in the order of the messages.
        host::PRTMSG_EX(kModuleNumber,
                        kMsgWilsonTitle + static_cast<int32_t>(kind_) -
                            static_cast<int32_t>(DisplayKind::WilsonPercent),
                        0, percent, nullptr);
    } else if (kind_ == DisplayKind::ColumnLetters) {
        // Indexed by the value of stats::Adjustment, like kMethods below: a new adjustment needs
        // an entry in both lists, at its enumerator's place.
        static constexpr const char* kNames[] = {"no adjustment", "Bonferroni", "Holm"};
        const std::string tests =
            std::string(design_ != nullptr ? "design-based z-tests, " : "pooled z-tests, ") +
            kNames[static_cast<int32_t>(method_)];
        host::PRTMSG_EX(kModuleNumber, kMsgLettersTitle, 0, 0, tests.c_str());
        host::PRTMSG_EX(kModuleNumber, kMsgLettersBase, 0, static_cast<int32_t>(base_), nullptr);
        // The design note takes precedence: a weighted table with a design gets no note about
        // weights taken as counts.
        if (design_ != nullptr) {
            host::PRTMSG_EX(kModuleNumber, kMsgLettersDesign, 0, 0, nullptr);
        } else if (weighted_) {
            host::PRTMSG_EX(kModuleNumber, kMsgLettersWeights, 0, 0, nullptr);
        }
    } else if (kind_ == DisplayKind::AdjustedProbability) {
        static constexpr const char* kMethods[] = {"unadjusted", "Bonferroni-adjusted", "Holm-adjusted"};
        // The cells that have an adjusted residual, as the adjustment counts them (one layer: a two-way
        // table).
        int32_t cells = nrows_ * ncols_;
        // Has to come before Form, which reads the sums that this call leaves in w2_ and w3_. The
        // probabilities are formed here for the number in the title; Layer forms them again for
        // the body.
        const double total = LayerSums(1);
        // On failure the title keeps the full cell count. Nothing is reported here, because Layer
        // repeats the call and handles a failure there.
        if (probabilities_.Form(store_.CellFreq, w2_, w3_, nrows_, ncols_, total, method_)) {
            cells = probabilities_.Tested();
        }
        host::PRTMSG_EX(kModuleNumber, kMsgProbabilityTitle, 0, cells,
                        kMethods[static_cast<int32_t>(method_)]);
    } else {
        host::PRTMSG_EX(kModuleNumber, kMsgFirstTitle + static_cast<int32_t>(kind_) - 1, 0, 0, nullptr);
    }
    PrintFactorNames(store_, handle_);
}

// Prints the headings of the layer under the cursor, then advances the cursor, so it has to run
// exactly once per layer, empty ones included. With layer factors of 2 and 3 levels the cursor
// goes (1,1), (1,2), (1,3), (2,1) and so on, in step with the order of the cells.
void Printer::LayerHeadings() {
    for (int32_t f = 1; f <= nf_ - 2; ++f) {
        PrintLayerHeading(store_, f, store_.Cursor()[f], handle_);
    }
    // The odometer moves on to the next layer: the last layer factor varies fastest.
    for (int32_t f = nf_ - 2; f >= 1; --f) {
        int32_t& level = store_.Cursor()[f];
        if (++level <= store_.Levels()[f]) {
            break;
        }
        // A factor past its last level starts again at 1 and the loop carries on to the factor
        // before it; after the last layer every layer factor is back at 1.
        level = 1;
    }
}

void Printer::Run() {
    Settings();
    Title();
    const int32_t layer_cells = nrows_ * ncols_;
    // Cells are counted from 1. Factors with 2, 3 and 4 levels give 12 cells per layer and starts
    // at 1 and 13. The test of layer_cells prevents an endless loop when a factor has no levels,
    // as the step would be 0.
    for (int32_t i0 = 1; layer_cells > 0 && i0 <= store_.NumCells; i0 += layer_cells) {
        if (!Layer(i0)) {
            return;
        }
    }
}

// Prints one layer. The headings come first because they also move the odometer, which must happen
// even if the layer turns out empty.
bool Printer::Layer(int32_t first_cell) {
    if (nf_ > 2) {
        LayerHeadings();
    }
    host::PRTMSG_EX(kModuleNumber, kMsgLayerStart, 0, 0, nullptr);

    // Refreshes w2_ and w3_ for this layer; the probabilities, the letter tests and the body lines
    // below depend on them.
    const double total = LayerSums(first_cell);
    ctx_.total = total;
    if (kind_ == DisplayKind::AdjustedProbability) {
        if (!probabilities_.Form(store_.CellFreq + (first_cell - 1), w2_, w3_, nrows_, ncols_, total,
                                 method_)) {
            host::PRTERR_EX(kModuleNumber, kErrorMemory);
            host::SETERR_EX(1);
            return false;
        }
        ctx_.probabilities = &probabilities_;
    }
    // Must be set, like ctx_.total, before LayerTable is called below, which reads both.
    ctx_.layer_first = first_cell;
    if (kind_ == DisplayKind::ColumnLetters) {
        // The layer's number counted from 0: with 12 cells per layer, first cell 13 gives layer 1.
        const int32_t layer = (first_cell - 1) / (nrows_ * ncols_);
        if (!letters_.Prepare(LayerTable(), store_.CellCases + (first_cell - 1), design_, layer, base_,
                              method_)) {
            host::PRTERR_EX(kModuleNumber, kErrorMemory);
            host::SETERR_EX(1);
            return false;
        }
    }
    // The kinds with margins have nothing to show without cases, and their percentages would
    // divide by the zero total. Returning true lets the next layer follow.
    if (static_cast<int32_t>(kind_) <= 4 && total == 0.0) {
        host::PRTMSG_EX(kModuleNumber, kMsgEmptyLayer, 0, 0, nullptr);
        return true;
    }

    // Cell index of the block's first column in the layer's first row. With 10 columns and P_ = 4
    // the blocks start at columns 1, 5 and 9, and the cursor stands at first_cell, + 4 and + 8.
    int32_t layer_cursor = first_cell;
    for (int32_t a = 1; a <= ncols_; a += P_) {
        if (!Block(a, layer_cursor)) {
            return false;
        }
        // Block has just set ctx_.columns, so this adds the number of columns it really printed.
        layer_cursor += ctx_.columns;
    }
    return true;
}

// Goes through the cells row by row with the column running fastest. The sums are cleared first,
// since the same arrays serve one layer after another.
double Printer::LayerSums(int32_t first_cell) {
    Vec1<double> rows{w2_};
    Vec1<double> columns{w3_};
    for (int32_t r = 1; r <= nrows_; ++r) {
        rows[r] = 0.0;
    }
    for (int32_t c = 1; c <= ncols_; ++c) {
        columns[c] = 0.0;
    }
    double total = 0.0;
    int32_t cell = first_cell;
    for (int32_t r = 1; r <= nrows_; ++r) {
        for (int32_t c = 1; c <= ncols_; ++c, ++cell) {
            const double count = store_.Freq()[cell];
            rows[r] += count;
            columns[c] += count;
            total += count;
        }
    }
    return total;
}

//! The width that every value of the table in this kind needs: the cells, the row and column sums and the
//! totals of every layer, counts with K decimals and the other values with D.
int32_t Printer::FittingWidth() {
    // Every layer's sums pass through w2_ and w3_ here, which leaves the last layer's in them;
    // Layer therefore forms its own again.
    const auto k = static_cast<int32_t>(kind_);
    if (kind_ == DisplayKind::ColumnLetters) {
        // A cell can name at most the other columns, so 5 columns need room for 4 letters.
        return std::min(std::max(ncols_ - 1, 1), print::kSlotChars - 1); // room for a cell's letters
    }
    if (kind_ == DisplayKind::Intervals || kind_ == DisplayKind::AdjustedProbability ||
        print::WilsonKind(kind_)) {
        return 1; // percentages from 0 to 100 or probabilities, which the kind's minimum width holds
    }
    const double missing = host::DMIS_EX();
    ValueRange counts(missing);
    ValueRange values(missing);
    const Vec1<double> rows{w2_};
    const Vec1<double> columns{w3_};
    const Vec1<double> freq = store_.Freq();
    const int32_t layer_cells = nrows_ * ncols_;
    for (int32_t first = 1; layer_cells > 0 && first <= store_.NumCells; first += layer_cells) {
        const double total = LayerSums(first);
        if (k <= 4 && total == 0.0) {
            continue; // an empty layer prints a message instead
        }
        // Counts go through their own range because they are printed with K_ decimals, not D_; the
        // residual kinds show none, and their count range stays empty.
        if (k <= 4) {
            counts.Add(total);
            for (int32_t r = 1; r <= nrows_; ++r) {
                counts.Add(rows[r]);
            }
            for (int32_t c = 1; c <= ncols_; ++c) {
                counts.Add(columns[c]);
            }
        }
        int32_t cell = first;
        for (int32_t r = 1; r <= nrows_; ++r) {
            for (int32_t c = 1; c <= ncols_; ++c, ++cell) {
                if (kind_ == DisplayKind::Freq) {
                    counts.Add(freq[cell]);
                } else if (k <= 4) {
                    values.Add(print::PercentValue(kind_, freq[cell], rows[r], columns[c], total));
                } else {
                    values.Add(print::ResidualValue(kind_, freq[cell], rows[r], columns[c], total));
                }
            }
            // The percentage kinds also print each row's share of the total in the margin and 100
            // as the overall one, and both have to fit.
            if (k >= 2 && k <= 4) {
                values.Add(100.0 * rows[r] / total);
            }
        }
        if (k >= 2 && k <= 4) {
            values.Add(100.0);
        }
    }
    // An adjusted residual carries its mark (or a blank) after its digits.
    const int32_t mark = kind_ == DisplayKind::Adjusted ? 1 : 0;
    // With whole counts up to 12345 and percentages up to 100.00 the widths are 5 and 6, so 6 is
    // returned.
    return std::max(counts.Width(K_), values.Width(D_) + mark);
}

// Sends one host table with up to P_ columns. When a step returns false the table is already
// closed by StopRequested, so the early returns do not call END_TABLE.
bool Printer::Block(int32_t first_column, int32_t block_start) {
    // The last block may be shorter: with 10 columns and P_ = 4 the block that starts at 9 has 2
    // columns.
    const int32_t last_column = std::min(first_column + P_ - 1, ncols_);
    ctx_.first_column = first_column;
    ctx_.columns = last_column - first_column + 1;
    ctx_.last_block = last_column == ncols_;
    slots_.Blank();
    N_ = 0;
    O_ = 0;
    host::BEGIN_TABLE(kTableKind);

    if (!HeaderRow()) {
        return false;
    }
    if (kind_ == DisplayKind::ColumnLetters) {
        LetterHeader();
    }
    // With L_ = 8 and 3 columns this is 10 blanks, "+", 28 times "-" and "+". The plus signs stand
    // at positions 10 and 39, exactly where SendLine puts its two separators.
    const std::string rule = print::RuleText(L_, ctx_.columns);
    const auto rule_length = static_cast<int32_t>(rule.size());
    Element(rule, kElementRule, rule_length, 0, N_, O_, 0);
    // The rule uses the row index of the header line above it, so the index moves on only now.
    N_ += 1;
    O_ = 0;

    if (!BodyRows(block_start)) {
        return false;
    }
    // N_ already points past the body here, hence the saved indices of the last body line.
    Element(rule, kElementRule, rule_length, 0, rule_row_, rule_column_, 0);

    if (nf_ != 1) {
        TotalsLines();
    }
    host::END_TABLE();
    host::WRTOUT("  ");
    return true;
}

// Works in two passes: the first puts the labels, cut to the column, into the slots, and the
// second sends them with the margin captions.
bool Printer::HeaderRow() {
    const int32_t n = ctx_.columns;
    for (int32_t s = 0; s < n; ++s) {
        if (StopRequested()) {
            return false;
        }
        char* slot = slots_.At(s);
        Label(nf_, ctx_.first_column + s, slot, L_);
        host::LJSTR_EX(slot, L_);
        const int32_t m = host::NBLANK_EX(slot, kNameWidth);
        slot[m] = '\0';
        slots_.SetPad(s, 0);
    }

    const auto k = static_cast<int32_t>(kind_);
    header_mode_ = MarginMode::None;
    // Margins belong to the last block alone; the other blocks get no caption for them.
    if (k <= 4 && ctx_.last_block) {
        header_mode_ = k == 1 ? MarginMode::RowTotal : MarginMode::RowPercentWithCount;
    }

    // Grid column 0 is reserved for the row labels when there are any, as in SendLine, so a header
    // and its values share an index.
    O_ = RowLabels() ? 1 : 0;
    // Skips the label column and the separator at L_ + 2. With L_ = 8 the columns start at 11, 20
    // and 29.
    int32_t S = L_ + 3;
    for (int32_t s = 0; s < n; ++s) {
        // A label longer than the column is sent in full, for the renderers to wrap.
        const std::string full = FullLabel(nf_, ctx_.first_column + s);
        if (static_cast<int32_t>(full.size()) > L_) {
            host::TABLE_LABEL(full.c_str(), L_, N_, O_, S, false);
        } else {
            const std::string text = slots_.Cut(s, L_);
            Element(text, kElementText, L_, DecimalTail(text), N_, O_, S);
        }
        O_ += 1;
        S += L_ + 1;
    }
    if (header_mode_ != MarginMode::None) {
        // Ends the caption where the total column ends. With L_ = 8 and 3 columns S moves from 38
        // to 44, and the 5 characters fill 44 to 48, the end of the value that SendLine places at
        // 41 with width 8.
        S += L_ - 2;
        Element(total_caption_, kElementText, kCaptionChars, 0, N_, O_, S);
        O_ += 1;
        S += kCaptionChars;
        if (header_mode_ == MarginMode::RowPercentWithCount) {
            // Does the same for the counts: S goes from 49 to 53, and a caption of 5 characters
            // ends at 57, like the count placed at 50 with width 8.
            S += L_ - 4;
            Element(count_caption_, kElementText, static_cast<int32_t>(count_caption_.size()), 0, N_, O_, S);
            O_ += 1;
        }
    }
    return true;
}

// Valid once Layer has formed the sums and set ctx_.total and ctx_.layer_first; called earlier, it
// would describe another layer.
stats::TwoWayTable Printer::LayerTable() const {
    const auto cells = static_cast<std::size_t>(nrows_) * static_cast<std::size_t>(ncols_);
    return stats::TwoWayTable{{store_.CellFreq + (ctx_.layer_first - 1), cells},
                              nrows_,
                              ncols_,
                              {w2_, static_cast<std::size_t>(nrows_)},
                              {w3_, static_cast<std::size_t>(ncols_)},
                              ctx_.total};
}

void Printer::LetterHeader() {
    // HeaderRow leaves N_ on its own line, so the letters first move to a new one.
    N_ += 1;
    O_ = nf_ == 1 ? 0 : 1;
    int32_t S = L_ + 3;
    const stats::TwoWayTable t = LayerTable();
    for (int32_t s = 0; s < ctx_.columns; ++s) {
        const int32_t j = ctx_.first_column + s;
        std::string text;
        // A column without a letter still sends an empty element, which keeps the grid index and
        // the position of the columns after it.
        if (stats::ColumnLetter(j) != '\0') {
            text = std::string("(") + stats::ColumnLetter(j) + ")";
            if (!letters_.Tested(t, j)) {
                text += "*";
            }
        }
        Element(text, kElementText, L_, 0, N_, O_, S);
        O_ += 1;
        S += L_ + 1;
    }
}

bool Printer::CellLetterLine(int32_t r) {
    const stats::TwoWayTable t = LayerTable();
    // Prepares row r before the loop asks for the letters of its cells; the two calls must name
    // the same row.
    letters_.Row(t, r);
    std::array<char, print::kSlotChars> text{};
    for (int32_t s = 0; s < ctx_.columns; ++s) {
        // The size passed counts the NUL and is bounded by the local buffer as well as by the
        // column width.
        letters_.Letters(t, r, ctx_.first_column + s, text.data(), std::min(L_, print::kSlotChars - 1) + 1);
        slots_.PutText(s, text.data());
    }
    return true;
}

// Sends one line per row, or two for the interval, letter and Wilson kinds. Those fill and send
// their first line inside their branch, move N_ on and fill the second, which leaves through the
// common SendLine below; their mode stays None, so they get no margin columns.
bool Printer::BodyRows(int32_t block_start) {
    int32_t row_cursor = block_start;
    std::array<char, kRowLabelChars + 1> label{};
    for (int32_t r = 1; r <= nrows_; ++r) {
        if (StopRequested()) {
            return false;
        }
        std::fill(label.begin(), label.end() - 1, ' ');
        label.back() = '\0';
        std::string row_label;
        MarginMode mode = MarginMode::None;
        if (nf_ != 1) {
            Label(nf_ - 1, r, label.data(), L_);
            // Cuts the trailing blanks, since SendLine aligns the label by its length.
            const int32_t l = host::NBLANK_EX(label.data(), L_);
            row_label.assign(label.data(), static_cast<std::size_t>(l));
            // A label longer than the column goes in full to the row's first line.
            if (const std::string full = FullLabel(nf_ - 1, r); static_cast<int32_t>(full.size()) > L_) {
                row_label = full;
            }
            slots_.Blank();
        }
        if (kind_ == DisplayKind::Intervals) {
            print::FormIntervals(ctx_);
            print::FillIntervalLine(ctx_, row_cursor, true, slots_);
            SendLine(nf_ == 1 ? LimitsLabel(kTextUpperLimits) : row_label, MarginMode::None);
            N_ += 1;
            O_ = 0;
            print::FillIntervalLine(ctx_, row_cursor, false, slots_);
            if (nf_ == 1) {
                row_label = LimitsLabel(kTextLowerLimits);
            }
        } else if (kind_ == DisplayKind::ColumnLetters) {
            print::FillBodyRow(ctx_, r, row_cursor, slots_);
            SendLine(row_label, MarginMode::None);
            N_ += 1;
            O_ = 0;
            if (!CellLetterLine(r)) {
                return false;
            }
        } else if (print::WilsonKind(kind_)) {
            print::FillWilsonLine(ctx_, r, row_cursor, true, slots_);
            SendLine(row_label, MarginMode::None);
            N_ += 1;
            O_ = 0;
            print::FillWilsonLine(ctx_, r, row_cursor, false, slots_);
        } else {
            mode = print::FillBodyRow(ctx_, r, row_cursor, slots_);
        }
        SendLine(row_label, mode);
        N_ += 1;
        O_ = 0;
        // Steps a whole table row, not just the block's columns: in a table of 10 columns a block
        // starting at cell 5 has its second row at cell 15.
        row_cursor += ncols_;
    }
    return true;
}

// Sends the label, a separator, the block's slots, a second separator and the margins asked for by
// mode. The caller fills the slots beforehand and moves N_ afterwards.
void Printer::SendLine(const std::string& label, MarginMode mode) {
    const auto l = static_cast<int32_t>(label.size());
    if (l > L_) {
        host::TABLE_LABEL(label.c_str(), L_, N_, O_, 1, false);
    } else if (l > 0) {
        // Aligns the label to the right edge of its column: with L_ = 8 a label of 5 characters
        // starts at position 4 and ends at 8.
        Element(label, kElementText, l, 0, N_, O_, L_ + 1 - l);
    }
    // Counts the label column even if the label is empty, so the values keep the grid columns of
    // their headers.
    if (RowLabels()) {
        O_ += 1;
    }
    int32_t S = L_ + 2;
    Element("|", kElementSeparator, 1, 0, N_, O_, S);
    S += 1;
    for (int32_t s = 0; s < ctx_.columns; ++s) {
        SlotElement(slots_, s, L_, L_, N_, O_, S);
        O_ += 1;
        S += L_ + 1;
    }
    S += 1;
    Element("|", kElementSeparator, 1, 0, N_, O_, S);
    S += 1;

    if (mode == MarginMode::RowTotal) {
        S += 1;
        host::TABLE_ELEMENT(slots_.Value(ctx_.columns), L_, slots_.Decimals(ctx_.columns), N_, O_, S);
        O_ += 1;
    } else if (mode == MarginMode::RowPercentWithCount) {
        S += 1;
        // Slot columns holds the row's percentage and slot columns + 1 its count.
        for (int32_t slot = ctx_.columns; slot <= ctx_.columns + 1; ++slot) {
            SlotElement(slots_, slot, L_, L_, N_, O_, S);
            O_ += 1;
            S += L_ + 1;
        }
    }
    // The bottom rule takes the row and column index that the last body line ended with.
    rule_row_ = N_;
    rule_column_ = O_;
}

// Sends the column totals below the bottom rule and, for the percentage kinds, a second line with
// the counts. Kinds above 4 have no totals.
void Printer::TotalsLines() {
    slots_.Blank();
    const auto k = static_cast<int32_t>(kind_);
    if (k > 4) {
        return;
    }
    print::FillFirstTotals(ctx_, slots_);
    const int32_t n = ctx_.columns;
    Element(total_caption_, kElementText, kCaptionChars, 0, N_, O_, 1);
    O_ += 1;
    int32_t S = L_ + 3;
    for (int32_t s = 0; s < n; ++s) {
        SlotElement(slots_, s, L_, L_, N_, O_, S);
        O_ += 1;
        S += L_ + 1;
    }
    // Moves to the start of the margin's total column: with L_ = 8 and 3 columns from 38 to 41,
    // the same place as in SendLine.
    S += 3;
    // A blank total slot gives m = 0 and sends nothing.
    const int32_t m = host::NBLANK_EX(slots_.At(n), L_);
    if (m > 0) {
        SlotElement(slots_, n, m, L_, N_, O_, S);
    }
    N_ += 1;
    O_ = 0;
    if (k >= 2) {
        SecondTotalsLine();
    }
}

void Printer::SecondTotalsLine() {
    slots_.Blank();
    print::FillSecondTotals(ctx_, slots_);
    const int32_t n = ctx_.columns;
    Element(count_caption_, kElementText, static_cast<int32_t>(count_caption_.size()), 0, N_, 0, 1);
    O_ = 1;
    int32_t S = L_ + 3;
    for (int32_t s = 0; s < n; ++s) {
        SlotElement(slots_, s, L_, L_, N_, O_, S);
        O_ += 1;
        S += L_ + 1;
    }
    // Skips the total column and lands on the count column: from 38 to 50 with L_ = 8 and 3
    // columns.
    S += L_ + 4;
    // Sent in every block, blank outside the last: it carries the count column's index.
    SlotElement(slots_, n, L_, L_, N_, O_ + 1, S);
}

} // namespace

void PrintFactorNames(const CellStore& store, int32_t handle) {
    const int32_t nf = store.NumFactors;
    std::array<char, kMessageChars> message{};
    std::array<char, kNameWidth + 1> name{};
    // Both names go through the one buffer, so it is blanked on each call, and a returned pointer
    // is good only until the next call; CVNAME uses up the first name before the second is
    // fetched.
    auto name_of = [&](int32_t factor) {
        name.fill(' ');
        name[kNameWidth] = '\0';
        host::INQVARNAME_EX(store.Factors()[factor], name.data(), kNameWidth, handle);
        return name.data();
    };
    int32_t length = 0;
    const bool labels = VariableLabelsRequested();
    if (nf == 1) {
        host::CVNAME(name_of(1), message.data(), length);
        if (labels) {
            AppendVariableLabels(message.data(), length, kMessageChars, &store.Factors()[1], 1, handle);
        }
        host::PRTMSG_EX(kModuleNumber, kMsgOneFactorName, 0, 0, message.data());
    } else {
        // The last two factors are named, rows first and then columns; layer factors appear in the
        // layer headings instead.
        host::CVNAME(name_of(nf - 1), message.data(), length);
        int32_t second = 0;
        // The second name is written directly behind the first, so the text's full length is
        // length + second.
        host::CVNAME(name_of(nf), message.data() + length, second);
        if (labels) {
            AppendVariableLabels(message.data(), length + second, kMessageChars, &store.Factors()[nf - 1], 2,
                                 handle);
        }
        host::PRTMSG_EX(kModuleNumber, kMsgTwoFactorNames, 0, 0, message.data());
    }
}

void PrintLayerHeading(const CellStore& store, int32_t factor, int32_t level, int32_t handle) {
    std::array<char, kMessageChars> message{};
    // The factor's name takes the first 12 bytes and the label starts at byte 13, which leaves it
    // 187 of the 200.
    host::NULLIFY_EX(message.data(), kMessageChars);
    host::INQVARNAME_EX(store.Factors()[factor], message.data(), kNameWidth, handle);
    // The label in full after the name's field, up to the message's end.
    host::ITOLABX_EX(store.Factors()[factor], store.Codes()(level, factor), message.data() + kNameWidth + 1,
                     kMessageChars - kNameWidth - 1, handle);
    host::PRTMSG_EX(kModuleNumber, kMsgLayerHeading, 0, 0, message.data());
}

// Overwrites w2 and w3 with sums, and moves the store's cursor. w2 needs room for at least one
// value per row and w3 for one per column. No printer state survives the call.
void PrintTable(double* w1, double* w2, double* w3, CellStore& store, DisplayKind kind,
                float confidence_level, const AssociationOptions& options, const DesignCovariance* design) {
    Printer(w1, w2, w3, store, kind, confidence_level, options, design).Run();
}

} // namespace korva
