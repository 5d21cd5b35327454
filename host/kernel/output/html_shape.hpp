// Recognition of the shapes of the session's items for the HTML page: which host tables are blocks of a
// printed frequency table, what their cells hold, and how the messages that title a table group with it.
//
// Owner: host kernel output. Callers: render_html.cpp, html_chart.cpp and the tests. Nothing here knows
// statistics: it reads labels and values back from the elements, by the layout the module sends: a body
// row is a row with two separators (element kind 4); its cells lie between them, its label before the
// first; the header row (row 0) holds the column labels under the column indices of the cells.
#pragma once

#include "output/model.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace hostk::out::html {

//! The cells of a printed frequency table (or of one column block of it).
struct Crosstab {
    std::vector<std::string> row_labels;     //!< one per body row; empty texts for a one-way table
    std::vector<std::string> column_labels;  //!< one per cell column
    std::vector<std::vector<double>> values; //!< [body row][column]; NaN where a cell is not a number
};

//! The cells of one host table when it is a block of a printed frequency table (it has body rows between
//! separators and a rule); nullopt otherwise. Totals lines (rows without separators) are not read.
std::optional<Crosstab> ReadCrosstabBlock(const Item& table);

//! The column blocks of one layer side by side; nullopt when their rows do not agree.
std::optional<Crosstab> JoinBlocks(const std::vector<Crosstab>& blocks);

//! The column blocks of one layer as one host table, whatever the page width: the first block's row labels,
//! rules and left separators, every block's cells after the cells of the blocks before (their columns
//! shifted), and the last block's margins. nullopt when the blocks are not blocks of one table (fewer than
//! two, or their body rows do not agree).
std::optional<Item> MergeBlocks(const std::vector<const Item*>& blocks);

//! A number read back from a formatted text ("  12.50" gives 12.5); NaN for anything else.
double NumberFromCellText(std::string_view text);

//! The display kinds of the module's table titles (messages 8 to 15 of the module's list).
//! Adjusted to WilsonColumn: messages 175, 176 and 180 to 182, the displays of the association
//! extensions (adjusted residuals, their probabilities, the Wilson limits of PERC, ROWP and COLP).
enum class DisplayKind : int32_t {
    None = 0,
    Freq = 1,
    Perc,
    Rowp,
    Colp,
    Expe,
    Devi,
    Stan,
    Intervals,
    Adjusted,
    AdjustedProbability,
    WilsonPercent,
    WilsonRow,
    WilsonColumn
};

//! Whether a figure of this kind holds two lines a row, upper limits first.
inline bool TwoLineRows(DisplayKind kind) {
    return kind == DisplayKind::Intervals || kind == DisplayKind::WilsonPercent ||
           kind == DisplayKind::WilsonRow || kind == DisplayKind::WilsonColumn;
}

//! One layer of a printed table: its headings (messages 56) and its host tables (column blocks) in order.
struct Layer {
    std::vector<const Item*> headings;
    std::vector<const Item*> tables;
    std::vector<const Item*> notes; //!< messages inside the layer (an empty layer's message 16)
};

//! A printed table: its title message, the message that names its factors, and its layers.
struct Figure {
    DisplayKind kind = DisplayKind::None;
    int32_t factors = 0; //!< 1 after message 5, 2 or more after message 6
    const Item* title = nullptr;
    const Item* names = nullptr;
    std::vector<Layer> layers;
};

//! One entry of the page: a figure, or a single item outside any figure.
struct Entry {
    const Item* item = nullptr; //!< when not a figure
    std::optional<Figure> figure;
};

//! The items of one output batch (a command), or of the items outside any batch.
struct Section {
    int32_t batch = 0;
    std::vector<Entry> entries;
};

//! Groups the items into sections and figures. A title message starts a figure; the factor message,
//! layer headings and layer starts (message 61) after it belong to it, and so do the frequency-table
//! blocks that follow a layer start; anything else ends it. Lines of blanks are dropped.
std::vector<Section> GroupItems(const std::deque<Item>& items);

} // namespace hostk::out::html
