// Hand-built items shaped like the module's printed tables, for the HTML renderer's tests.
#pragma once

#include "output/model.hpp"

#include <string>
#include <vector>

namespace hostk::testing::html {

// Builds output items in memory, element by element, so that a test can hand them to a renderer
// without running a command. Text and Number make single elements that carry their own row, column
// and character position, and FreqBlock and StatisticsTable assemble these into whole tables.
// Message and Line make items without elements. Nothing is shared between calls: each result is
// returned by value, and InBatch can set the batch of a finished item.
inline out::Element Text(std::string text, int32_t kind, int32_t row, int32_t column, int32_t position,
                         int32_t width = 5) {
    out::Element e;
    e.kind = kind;
    e.text = std::move(text);
    e.row = row;
    e.column = column;
    e.position = position;
    e.width = width;
    return e;
}

// Width and decimals are fixed at 12 and 2, so a number at position 59 spans positions 59 to 70.
inline out::Element Number(double value, int32_t row, int32_t column, int32_t position) {
    out::Element e;
    e.kind = 1;
    e.is_number = true;
    e.value = value;
    e.width = 12;
    e.decimals = 2;
    e.row = row;
    e.column = column;
    e.position = position;
    return e;
}

// FreqBlock reads one cell per column label by unchecked index, so cells must be at least as long
// as labels; further cells are ignored.
struct BodyRow {
    std::string label; //!< empty in a one-way table
    std::vector<std::string> cells;
    std::string total;
};

//! One column block of a FREQ table with column width 5, as the table printer lays it out: header row,
//! top rule, body rows between separators with the row total, bottom rule, and (two-way) a totals line.
inline out::Item FreqBlock(const std::vector<std::string>& labels, const std::vector<BodyRow>& rows,
                           bool one_way) {
    out::Item item;
    item.kind = out::ItemKind::Table;
    item.table_kind = 3;
    // A two-way table keeps column 0 for the row labels, which moves the counts one column to the
    // right.
    const int32_t first = one_way ? 0 : 1;
    const auto n = static_cast<int32_t>(labels.size());
    // With two labels this gives 7 blanks, a plus, 13 dashes and a plus: 22 characters, which is
    // also the width passed with the rule.
    const std::string rule = "       +" + std::string(static_cast<std::size_t>(6 * n + 1), '-') + "+";
    for (int32_t c = 0; c < n; ++c) {
        item.elements.push_back(Text(labels[static_cast<std::size_t>(c)], 0, 0, first + c, 8 + 6 * c));
    }
    item.elements.push_back(Text("Total", 0, 0, first + n, 14 + 6 * n));
    item.elements.push_back(Text(rule, 3, 0, first + n + 1, 0, static_cast<int32_t>(rule.size())));
    int32_t row = 1;
    for (const BodyRow& r : rows) {
        if (!one_way) {
            item.elements.push_back(Text(r.label, 0, row, 0, 1));
        }
        item.elements.push_back(Text("|", 4, row, first, 7, 1));
        for (int32_t c = 0; c < n; ++c) {
            item.elements.push_back(Text(r.cells[static_cast<std::size_t>(c)], 0, row, first + c, 8 + 6 * c));
        }
        item.elements.push_back(Text("|", 4, row, first + n, 8 + 6 * n, 1));
        item.elements.push_back(Text(r.total, 0, row, first + n, 10 + 6 * n));
        ++row;
    }
    // The loop has already moved row past the last body row, so row - 1 puts the bottom rule on
    // that row and leaves row itself for the totals line.
    item.elements.push_back(Text(rule, 3, row - 1, first + n + 1, 0, static_cast<int32_t>(rule.size())));
    if (!one_way) {
        item.elements.push_back(Text("Total", 0, row, 0, 1));
        for (int32_t c = 0; c < n; ++c) {
            item.elements.push_back(Text("99", 0, row, first + c, 8 + 6 * c));
        }
    }
    return item;
}

//! A statistics table: heading row and one row of label and three numbers.
inline out::Item StatisticsTable() {
    out::Item item;
    item.kind = out::ItemKind::Table;
    item.table_kind = 3;
    // A heading and the value below it share column and position; the label in row 1 is given its
    // own 18 characters instead of 12.
    item.elements = {Text("Statistic", 0, 0, 0, 2, 12),
                     Text("Value", 0, 0, 1, 32, 12),
                     Text("df", 0, 0, 2, 44, 12),
                     Text("Probability", 0, 0, 3, 59, 12),
                     Text("Pearson chi-square", 0, 1, 0, 2, 18),
                     Number(3.0, 1, 1, 32),
                     Number(2.0, 1, 2, 44),
                     Number(0.22, 1, 3, 59)};
    return item;
}

inline out::Item Message(int32_t list, int32_t number, std::string text, int32_t batch = 1) {
    out::Item item;
    item.kind = out::ItemKind::Message;
    item.list = list;
    item.number = number;
    item.text = std::move(text);
    item.batch = batch;
    return item;
}

inline out::Item Line(std::string text, int32_t batch = 1) {
    out::Item item;
    item.kind = out::ItemKind::Line;
    item.text = std::move(text);
    item.batch = batch;
    return item;
}

// Works on its own copy of the item, so the one passed by the caller keeps its batch.
inline out::Item InBatch(out::Item item, int32_t batch = 1) {
    item.batch = batch;
    return item;
}

} // namespace hostk::testing::html
