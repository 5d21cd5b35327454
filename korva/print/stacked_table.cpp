// The table of stacked cell contents (see stacked_table.hpp).
#include "korva/print/stacked_table.hpp"

#include "korva/hostapi/host.hpp"
#include "korva/module/item_notes.hpp"
#include "korva/print/layout.hpp"
#include "korva/print/table_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace korva {

namespace {

constexpr int32_t kMsgTitle = 111;     // "Cell contents: Count, Row %, ..."
constexpr int32_t kMsgEmptyLayer = 16; // "This layer is empty."
constexpr int32_t kMsgLayerStart = 61; // an empty line before a layer's tables
constexpr int32_t kTextTotal = 21;     // "Total"
constexpr int32_t kErrUserStop = 21;   // of the host
constexpr int32_t kTableKind = 3;
constexpr int32_t kNameWidth = 13;  // the widest content name ("Std. residual")
constexpr int32_t kLabelChars = 12; // the labels' characters counted for the column width
constexpr double kHundred = 100.0;
constexpr int32_t kNarrowPage = 80;
constexpr int32_t kWidePage = 125;

// The values double as indexes into kContents, where Name looks up the text, so both lists must
// keep the same order.
enum class Content { Count, RowPercent, ColumnPercent, TotalPercent, Expected, Residual, Standardized };

struct ContentChoice {
    Content content;
    const char* item;
    int32_t text; //!< the module text of its name
    int32_t min_factors;
    int32_t max_factors;
};

// The order here fixes the order of the lines within a cell and of the names in the title,
// whatever the order of the print items. Expected counts and residuals are held to exactly two
// factors, row and column percentages to two or more.
constexpr std::array<ContentChoice, 7> kContents{{
    {Content::Count, "FREQ", 127, 1, INT32_MAX},
    {Content::RowPercent, "ROWP", 128, 2, INT32_MAX},
    {Content::ColumnPercent, "COLP", 129, 2, INT32_MAX},
    {Content::TotalPercent, "PERC", 130, 1, INT32_MAX},
    {Content::Expected, "EXPE", 131, 2, 2},
    {Content::Residual, "DEVI", 132, 2, 2},
    {Content::Standardized, "STAN", 133, 2, 2},
}};

const char* Text(int32_t number) {
    const char* t = host::getcstr_ex(kModuleNumber, number);
    return t != nullptr ? t : "";
}

//! The sums of one layer: rows[1..R], columns[1..C] and the total.
struct LayerSums {
    Vec1<double> rows;
    Vec1<double> columns;
    double total = 0.0;
};

// Settings takes the table's shape and fixes the column width in a first pass over the layers; Run
// then sums each layer again and sends it in blocks of columns. CellValue, RowMargin and
// ColumnTotal read sums_, so Sum must have run for the same layer before them. The print positions
// depend on L_, which must not change once a block is begun.
class StackedPrinter {
  public:
    // The sums live in the caller's w2 and w3, which are overwritten layer by layer; the store and
    // both columns must outlive the printer.
    StackedPrinter(const CellStore& s, std::vector<ContentChoice> contents, double* w2, double* w3)
        : s_(s), contents_(std::move(contents)), sums_{Vec1<double>{w2}, Vec1<double>{w3}, 0.0} {}

    bool Run();

  private:
    void Settings();
    void Sum(int32_t first_cell);
    //! The value of content c in cell (r, j) of the layer that starts at first_cell; the missing value
    //! where it cannot be computed.
    double CellValue(Content c, int32_t first_cell, int32_t r, int32_t j) const;
    //! The row margin of content c for row r; false when the content has none.
    bool RowMargin(Content c, int32_t r, double& value) const;
    //! The totals line of content c for column j (0: the corner); false when it has none.
    bool ColumnTotal(Content c, int32_t j, double& value) const;
    int32_t Decimals(Content c) const { return c == Content::Count ? count_decimals_ : decimals_; }
    int32_t ValueWidth(double value, int32_t decimals) const;
    void Widen(double value, int32_t decimals);

    void LayerHeadings(int64_t layer);
    [[nodiscard]] bool Block(int32_t first_cell, int32_t first_column, int32_t columns, bool last);
    void Header(int32_t first_column, int32_t columns, bool last);
    void Rule(int32_t row, int32_t columns);
    void RowLabel(int32_t row, const std::string& label);
    void Name(int32_t row, Content c);
    void Separators(int32_t row, int32_t columns);
    void Value(int32_t row, int32_t column, int32_t slot, double value, int32_t decimals);

    // The row label ends at L_, the name takes kNameWidth characters from L_ + 2, and one blank
    // follows. With L_ = 8 the name has 10 to 22 and the separator stands at 24.
    int32_t First() const { return L_ + 2 + kNameWidth + 1; } //!< the first separator's position
    // A column takes L_ characters and one blank: with L_ = 8, slot 0 begins at 25 and slot 1 at
    // 34.
    int32_t CellPosition(int32_t slot) const { return First() + 1 + slot * (L_ + 1); }

    const CellStore& s_;
    std::vector<ContentChoice> contents_;
    LayerSums sums_;
    int32_t handle_ = 0;
    int32_t nf_ = 1;
    int32_t nrows_ = 1;
    int32_t ncols_ = 1;
    int32_t L_ = print::kMinColumnWidth;
    int32_t decimals_ = 0;
    int32_t count_decimals_ = -1;
    double missing_ = 0.0;
};

// Cells lie row by row with the column index fastest, so a running cell number is enough. The sums
// are cleared first because the work columns still hold earlier contents.
void StackedPrinter::Sum(int32_t first_cell) {
    for (int32_t r = 1; r <= nrows_; ++r) {
        sums_.rows[r] = 0.0;
    }
    for (int32_t j = 1; j <= ncols_; ++j) {
        sums_.columns[j] = 0.0;
    }
    sums_.total = 0.0;
    int32_t cell = first_cell;
    for (int32_t r = 1; r <= nrows_; ++r) {
        for (int32_t j = 1; j <= ncols_; ++j, ++cell) {
            const double x = s_.Freq()[cell];
            sums_.rows[r] += x;
            sums_.columns[j] += x;
            sums_.total += x;
        }
    }
}

// first_cell is a 1-based cell number: with 3 columns and first_cell 7, row 2, column 3 is cell 7
// + 3 + 2 = 12. The total percentage divides by the layer total, so callers skip layers whose
// total is 0.
double StackedPrinter::CellValue(Content c, int32_t first_cell, int32_t r, int32_t j) const {
    const double x = s_.Freq()[first_cell + (r - 1) * ncols_ + (j - 1)];
    const double row = sums_.rows[r];
    const double column = sums_.columns[j];
    const double total = sums_.total;
    switch (c) {
    case Content::Count:
        return x;
    case Content::RowPercent:
        return print::PercentValue(DisplayKind::RowPercent, x, row, column, total);
    case Content::ColumnPercent:
        return print::PercentValue(DisplayKind::ColumnPercent, x, row, column, total);
    case Content::TotalPercent:
        return print::PercentValue(DisplayKind::Perc, x, row, column, total);
    case Content::Expected:
        return print::ResidualValue(DisplayKind::Expected, x, row, column, total);
    case Content::Residual:
        return print::ResidualValue(DisplayKind::Residual, x, row, column, total);
    case Content::Standardized:
        return print::ResidualValue(DisplayKind::Standardized, x, row, column, total);
    }
    return missing_;
}

bool StackedPrinter::RowMargin(Content c, int32_t r, double& value) const {
    const double row = sums_.rows[r];
    switch (c) {
    // The expected counts of a row add up to the row's sum, so both contents share this margin.
    case Content::Count:
    case Content::Expected:
        value = row;
        return true;
    case Content::RowPercent:
        value = kHundred;
        return true;
    case Content::ColumnPercent:
    case Content::TotalPercent:
        value = kHundred * row / sums_.total;
        return true;
    default:
        return false;
    }
}

bool StackedPrinter::ColumnTotal(Content c, int32_t j, double& value) const {
    // Taking the total as the corner's column makes the percentages there come out as 100.
    const double column = j == 0 ? sums_.total : sums_.columns[j];
    switch (c) {
    case Content::Count:
    case Content::Expected:
        value = column;
        return true;
    case Content::RowPercent:
    case Content::TotalPercent:
        value = kHundred * column / sums_.total;
        return true;
    case Content::ColumnPercent:
        value = kHundred;
        return true;
    default:
        return false;
    }
}

int32_t StackedPrinter::ValueWidth(double value, int32_t decimals) const {
    // The missing value and non-finite ones are not measured, so that they cannot stretch the
    // column.
    if (value == missing_ || !std::isfinite(value)) {
        return 1;
    }
    std::array<char, print::kSlotChars + 1> text{};
    host::choll(value, print::kSlotChars - 1, decimals, text.data());
    return host::sys_strlen_ex(text.data());
}

void StackedPrinter::Widen(double value, int32_t decimals) {
    L_ = std::max(L_, ValueWidth(value, decimals));
}

// The order matters: labels set a first width, capped at kMaxColumnWidth; the decimals follow from
// that width; the values, formatted with those decimals, may then widen the column past that cap.
void StackedPrinter::Settings() {
    handle_ = host::INQKS_EX();
    missing_ = host::DMIS_EX();
    nf_ = s_.NumFactors;
    // The last factor gives the columns and the one before it the rows; a one-way table is a
    // single row.
    ncols_ = s_.Levels()[nf_];
    nrows_ = nf_ > 1 ? s_.Levels()[nf_ - 1] : 1;
    std::array<char, kLabelChars + 1> label{};
    for (int32_t f = std::max(nf_ - 1, 1); f <= nf_; ++f) {
        for (int32_t j = 1; j <= s_.Levels()[f]; ++j) {
            host::ITOLAB_EX(s_.Factors()[f], s_.Codes()(j, f), label.data(), kLabelChars, handle_);
            L_ = std::max(L_, host::NBLANK_EX(label.data(), kLabelChars));
        }
    }
    L_ = std::min(L_, print::kMaxColumnWidth);
    decimals_ = print::ValueDecimals(host::INQFLD_EX(), L_);
    count_decimals_ = host::INQIWT_EX(handle_) != 0 ? decimals_ : -1;
    // Every value the table shows fits its column.
    const int32_t layer_cells = nrows_ * ncols_;
    // Without the test of layer_cells, a factor with no levels would make the step 0 and the loop
    // endless.
    for (int32_t first = 1; layer_cells > 0 && first <= s_.NumCells; first += layer_cells) {
        Sum(first);
        if (sums_.total == 0.0) {
            continue;
        }
        for (const ContentChoice& c : contents_) {
            double v = 0.0;
            for (int32_t r = 1; r <= nrows_; ++r) {
                for (int32_t j = 1; j <= ncols_; ++j) {
                    Widen(CellValue(c.content, first, r, j), Decimals(c.content));
                }
                if (RowMargin(c.content, r, v)) {
                    Widen(v, Decimals(c.content));
                }
            }
            for (int32_t j = 0; j <= ncols_; ++j) {
                if (ColumnTotal(c.content, j, v)) {
                    Widen(v, Decimals(c.content));
                }
            }
        }
    }
    L_ = std::min(L_, print::kSlotChars - 1);
}

// layer counts from 0 and is split like a number with mixed bases. With outer factors of 2 and 3
// levels, layer 4 gives 4 % 3 + 1 = 2 for the second factor, then 1 % 2 + 1 = 2 for the first. The
// levels are kept in between because they are found last to first but printed first to last.
void StackedPrinter::LayerHeadings(int64_t layer) {
    const int32_t outer = nf_ - 2;
    std::vector<int32_t> level(static_cast<std::size_t>(std::max(outer, 0)), 1);
    for (int32_t f = outer; f >= 1; --f) { // the last outer factor varies fastest
        const int32_t n = s_.Levels()[f];
        level[static_cast<std::size_t>(f - 1)] = static_cast<int32_t>(layer % n) + 1;
        layer /= n;
    }
    for (int32_t f = 1; f <= outer; ++f) {
        PrintLayerHeading(s_, f, level[static_cast<std::size_t>(f - 1)], handle_);
    }
}

void StackedPrinter::RowLabel(int32_t row, const std::string& label) {
    const auto l = static_cast<int32_t>(label.size());
    // A label too long for the column goes to TABLE_LABEL with width L_. A shorter one is set to
    // the right: with L_ = 8, "Total" starts at 4 and ends at 8. An empty one, as in a one-way
    // table, sends nothing.
    if (l > L_) {
        host::TABLE_LABEL(label.c_str(), L_, row, 0, 1, false);
    } else if (l > 0) {
        host::TABLE_ELEMENT(label.c_str(), 0, l, 0, row, 0, L_ + 1 - l);
    }
}

void StackedPrinter::Name(int32_t row, Content c) {
    const char* name = Text(kContents[static_cast<std::size_t>(c)].text);
    host::TABLE_ELEMENT(name, 0, host::sys_strlen_ex(name), 0, row, 1, L_ + 2);
}

// The bars must stand where Rule puts its plus signs: with L_ = 8 and 3 columns, both use 24 and
// 53.
void StackedPrinter::Separators(int32_t row, int32_t columns) {
    host::TABLE_ELEMENT("|", 4, 1, 0, row, 2, First());
    host::TABLE_ELEMENT("|", 4, 1, 0, row, 2 + columns, CellPosition(columns) + 1);
}

void StackedPrinter::Value(int32_t row, int32_t column, int32_t slot, double value, int32_t decimals) {
    // A negative slot means the margin, whose table column is 2 + n for n block columns. The 3
    // moves it beyond the closing separator and the blank after that.
    const int32_t position = slot < 0 ? CellPosition(column - 2) + 3 : CellPosition(slot);
    host::TABLE_ELEMENT(value, L_, decimals, row, column, position);
}

void StackedPrinter::Rule(int32_t row, int32_t columns) {
    const std::string rule = std::string(static_cast<std::size_t>(First()), ' ') + "+" +
                             std::string(static_cast<std::size_t>(columns * (L_ + 1) + 1), '-') + "+";
    host::TABLE_ELEMENT(rule.c_str(), 3, static_cast<int32_t>(rule.size()), 0, row, 0, 0);
}

void StackedPrinter::Header(int32_t first_column, int32_t columns, bool last) {
    std::array<char, print::kFullLabelBytes + 1> label{};
    for (int32_t slot = 0; slot < columns; ++slot) {
        host::ITOLABX_EX(s_.Factors()[nf_], s_.Codes()(first_column + slot, nf_), label.data(),
                         static_cast<int32_t>(label.size()), handle_);
        const std::string text = print::Trimmed(label.data());
        if (static_cast<int32_t>(text.size()) > L_) {
            host::TABLE_LABEL(text.c_str(), L_, 0, 2 + slot, CellPosition(slot), false);
        } else {
            host::TABLE_ELEMENT(text.c_str(), 0, L_, 0, 0, 2 + slot, CellPosition(slot));
        }
    }
    if (last) {
        host::TABLE_ELEMENT(Text(kTextTotal), 0, L_, 0, 0, 2 + columns, CellPosition(columns) + 3);
    }
}

// first_cell is the layer's first cell, not the block's, because CellValue adds the column offset
// itself. row counts the printed lines, with the header as 0.
bool StackedPrinter::Block(int32_t first_cell, int32_t first_column, int32_t columns, bool last) {
    host::BEGIN_TABLE(kTableKind);
    Header(first_column, columns, last);
    Rule(0, columns);
    int32_t row = 1;
    std::array<char, print::kFullLabelBytes + 1> label{};
    for (int32_t r = 1; r <= nrows_; ++r) {
        if (host::INTCHK()) {
            // The table begun above is closed before the stop is reported, so that it does not
            // stay open.
            host::END_TABLE();
            host::PRTERR_EX(kHostList, kErrUserStop, 0, nullptr);
            host::SETERR_EX(1);
            return false;
        }
        std::string text;
        if (nf_ > 1) {
            host::ITOLABX_EX(s_.Factors()[nf_ - 1], s_.Codes()(r, nf_ - 1), label.data(),
                             static_cast<int32_t>(label.size()), handle_);
            text = print::Trimmed(label.data());
        }
        for (std::size_t k = 0; k < contents_.size(); ++k, ++row) {
            const Content c = contents_[k].content;
            if (k == 0) {
                RowLabel(row, text);
            }
            Name(row, c);
            Separators(row, columns);
            for (int32_t slot = 0; slot < columns; ++slot) {
                Value(row, 2 + slot, slot, CellValue(c, first_cell, r, first_column + slot), Decimals(c));
            }
            double margin = 0.0;
            if (last && RowMargin(c, r, margin)) {
                Value(row, 2 + columns, -1, margin, Decimals(c));
            }
        }
        Rule(row - 1, columns); // after each row's contents: the rows stand apart
    }
    // In a one-way table the column sums are the cells themselves, so a totals line would repeat
    // them.
    if (nf_ > 1) {
        bool first_line = true;
        for (const ContentChoice& choice : contents_) {
            const Content c = choice.content;
            double v = 0.0;
            // Whether a content has a totals line does not depend on the column, so the corner
            // serves as the probe and the later calls need no test.
            if (!ColumnTotal(c, 0, v)) {
                continue;
            }
            if (first_line) {
                RowLabel(row, Text(kTextTotal));
                first_line = false;
            }
            Name(row, c);
            for (int32_t slot = 0; slot < columns; ++slot) {
                ColumnTotal(c, first_column + slot, v);
                Value(row, 2 + slot, slot, v, Decimals(c));
            }
            if (last) {
                ColumnTotal(c, 0, v);
                Value(row, 2 + columns, -1, v, Decimals(c));
            }
            ++row;
        }
    }
    host::END_TABLE();
    host::WRTOUT("  ");
    return true;
}

bool StackedPrinter::Run() {
    Settings();
    std::string names;
    for (const ContentChoice& c : contents_) {
        names += (names.empty() ? "" : ", ") + std::string(Text(c.text));
    }
    host::PRTMSG_EX(kModuleNumber, kMsgTitle, 0, 0, names.c_str());
    PrintFactorNames(s_, handle_);
    // As many columns as the page holds after the labels, the contents' names and the margin.
    const int32_t width = host::INQTER_EX() > 0 ? kNarrowPage : kWidePage;
    // Room for the margin is kept free in each block. With L_ = 8 on the narrow page, (80 - 25 -
    // 11) / 9 gives 4 columns. With L_ = 40 the quotient is 0, and the lower bound of 1 keeps the
    // block loop moving.
    const int32_t page = std::max((width - CellPosition(0) - (L_ + 3)) / (L_ + 1), 1);
    const int32_t layer_cells = nrows_ * ncols_;
    int64_t layer = 0;
    for (int32_t first = 1; layer_cells > 0 && first <= s_.NumCells; first += layer_cells, ++layer) {
        // The headings come before the test for an empty layer, so that its message stands under
        // the layer it is about.
        if (nf_ > 2) {
            LayerHeadings(layer);
        }
        host::PRTMSG_EX(kModuleNumber, kMsgLayerStart, 0, 0, nullptr);
        Sum(first);
        if (sums_.total == 0.0) {
            host::PRTMSG_EX(kModuleNumber, kMsgEmptyLayer, 0, 0, nullptr);
            continue;
        }
        for (int32_t a = 1; a <= ncols_; a += page) {
            const int32_t columns = std::min(page, ncols_ - a + 1);
            // With 10 columns and 4 to a page, blocks start at 1, 5 and 9; 9 + 2 > 10 marks the
            // last, which carries the margins.
            if (!Block(first, a, columns, a + columns > ncols_)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool StackedCellsRequested(const char* print_items) {
    return host::LPRINT(print_items, "STAC");
}

// These kinds mirror the entries of kContents; a content added there needs its kind here as well.
bool StackedKind(DisplayKind kind) {
    switch (kind) {
    case DisplayKind::Freq:
    case DisplayKind::Perc:
    case DisplayKind::RowPercent:
    case DisplayKind::ColumnPercent:
    case DisplayKind::Expected:
    case DisplayKind::Residual:
    case DisplayKind::Standardized:
        return true;
    default:
        return false;
    }
}

bool PrintStackedTable(const CellStore& store, const char* print_items, double* w2, double* w3) {
    std::vector<ContentChoice> contents;
    for (const ContentChoice& c : kContents) {
        // Contents that do not suit the number of factors drop out: FREQ and EXPE on a three-way
        // table leave the count alone.
        if (store.NumFactors >= c.min_factors && store.NumFactors <= c.max_factors &&
            host::LPRINT(print_items, c.item)) {
            contents.push_back(c);
        }
    }
    if (contents.empty()) {
        // Having nothing to print is no user stop, hence the result true.
        if (ItemNamed(print_items, "STAC")) {
            NoteItem("STAC", ItemNote::NoContents);
        }
        return true;
    }
    return StackedPrinter(store, std::move(contents), w2, w3).Run();
}

} // namespace korva
