// Recognition of frequency-table blocks and grouping of the items for the HTML page.
#include "output/html_shape.hpp"

#include "catalogue_numbers.hpp"
#include "missing.hpp"
#include "output/text_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace hostk::out::html {

namespace {

// Numbers of messages in the module's list, by which GroupItems recognizes the parts of a figure.
// They must agree with the message catalogue, and the title ranges also with the order of
// DisplayKind, because kinds are computed from the numbers.
constexpr int32_t kMsgOneName = 5;
constexpr int32_t kMsgTwoNames = 6;
constexpr int32_t kMsgFirstTitle = 8;
constexpr int32_t kMsgLastTitle = 15;
constexpr int32_t kMsgAdjustedTitle = 175;
constexpr int32_t kMsgProbabilityTitle = 176;
constexpr int32_t kMsgWilsonTitle = 180; // 180 to 182

//! The display kind of an association extension's title message, None for any other message.
DisplayKind ExtensionKind(int32_t number) {
    if (number == kMsgAdjustedTitle) {
        return DisplayKind::Adjusted;
    }
    if (number == kMsgProbabilityTitle) {
        return DisplayKind::AdjustedProbability;
    }
    if (number >= kMsgWilsonTitle && number <= kMsgWilsonTitle + 2) {
        // Messages 180, 181 and 182 map to WilsonPercent and the two values after it, so these
        // three enumerators must stay consecutive and in message order.
        return static_cast<DisplayKind>(static_cast<int32_t>(DisplayKind::WilsonPercent) + number -
                                        kMsgWilsonTitle);
    }
    return DisplayKind::None;
}
constexpr int32_t kMsgEmptyLayer = 16;
constexpr int32_t kMsgLayerHeading = 56;
constexpr int32_t kMsgLayerStart = 61;

bool Is(const Element& e, ElementKind kind) {
    // The kind of a numeric element is not consulted, so a number never passes as a separator,
    // rule or text.
    return !e.is_number && e.kind == static_cast<int32_t>(kind);
}

double CellValue(const Element& e) {
    if (e.is_number) {
        // Missing values become NaN, which the charts reject, instead of being drawn as if they
        // were counts.
        return IsMissing(e.value) ? std::numeric_limits<double>::quiet_NaN() : e.value;
    }
    return NumberFromCellText(e.text);
}

bool ModuleMessage(const Item& item, int32_t number) {
    // The number alone is not enough, as another message list may use the same one.
    return item.kind == ItemKind::Message && item.list == catalogue::kModuleList && item.number == number;
}

} // namespace

double NumberFromCellText(std::string_view text) {
    const std::string_view t = Trim(text);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text has to be a number: "12.5" gives 12.5, but "12.5%" stops at the
    // percent sign and gives NaN. from_chars ignores the locale, so the decimal sign is always a
    // point.
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

// The elements are grouped by row, with row 0 as the header and rows with exactly two separators
// as the body. What lies left of the first separator labels the row, and what lies between the two
// is its cells. A result has at least one row and one column, equal columns in each row, and one
// label, possibly empty, per row and column; JoinBlocks and the charts build on this.
std::optional<Crosstab> ReadCrosstabBlock(const Item& table) {
    if (table.kind != ItemKind::Table) {
        return std::nullopt;
    }
    std::map<int32_t, std::vector<const Element*>> rows;
    bool has_rule = false;
    for (const Element& e : table.elements) {
        has_rule = has_rule || Is(e, ElementKind::Rule);
        rows[e.row].push_back(&e);
    }
    Crosstab result;
    std::vector<int32_t> columns;
    for (const auto& [row, elements] : rows) {
        if (row == 0) {
            continue;
        }
        std::vector<int32_t> separators;
        for (const Element* e : elements) {
            if (Is(*e, ElementKind::Separator)) {
                separators.push_back(e->position);
            }
        }
        if (separators.size() != 2) {
            continue; // a totals line
        }
        // Elements may come in any order, so the separators are sorted before they serve as the
        // left and right bounds.
        std::sort(separators.begin(), separators.end());
        std::string label;
        std::vector<const Element*> cells;
        for (const Element* e : elements) {
            const bool value = e->is_number || e->kind == static_cast<int32_t>(ElementKind::Text);
            if (!value) {
                continue;
            }
            if (e->position < separators[0] && !e->is_number && label.empty()) {
                label = std::string(Trim(e->text));
            } else if (e->position > separators[0] && e->position < separators[1]) {
                cells.push_back(e);
            }
        }
        // Position decides whether an element is a cell, column decides its place. Sorting by
        // column makes the column lists of two rows comparable.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Element* a, const Element* b) { return a->column < b->column; });
        std::vector<int32_t> these;
        std::vector<double> values;
        for (const Element* e : cells) {
            these.push_back(e->column);
            values.push_back(CellValue(*e));
        }
        // The first body row sets the columns. A later row with a gap or an extra cell rejects the
        // block, since its values would slip under the wrong headers.
        if (result.values.empty()) {
            columns = these;
        } else if (these != columns) {
            return std::nullopt;
        }
        result.row_labels.push_back(std::move(label));
        result.values.push_back(std::move(values));
    }
    if (!has_rule || result.values.empty() || columns.empty()) {
        return std::nullopt;
    }
    std::map<int32_t, std::string> header;
    if (const auto it = rows.find(0); it != rows.end()) {
        for (const Element* e : it->second) {
            if (!e->is_number && (e->kind == static_cast<int32_t>(ElementKind::Text) ||
                                  e->kind == static_cast<int32_t>(ElementKind::Heading))) {
                // emplace keeps the first text of a column, so a further header text in the same
                // column does not replace it.
                header.emplace(e->column, std::string(Trim(e->text)));
            }
        }
    }
    for (int32_t c : columns) {
        const auto it = header.find(c);
        result.column_labels.push_back(it == header.end() ? std::string{} : it->second);
    }
    return result;
}

// Blocks are placed side by side: columns A and B followed by a block with C give rows of A, B and
// C. The row labels must agree in text and order, which also guarantees that next has a row for
// each index used below. A single block is returned as a copy.
std::optional<Crosstab> JoinBlocks(const std::vector<Crosstab>& blocks) {
    if (blocks.empty()) {
        return std::nullopt;
    }
    Crosstab joined = blocks.front();
    for (std::size_t b = 1; b < blocks.size(); ++b) {
        const Crosstab& next = blocks[b];
        if (next.row_labels != joined.row_labels) {
            return std::nullopt;
        }
        joined.column_labels.insert(joined.column_labels.end(), next.column_labels.begin(),
                                    next.column_labels.end());
        for (std::size_t r = 0; r < joined.values.size(); ++r) {
            joined.values[r].insert(joined.values[r].end(), next.values[r].begin(), next.values[r].end());
        }
    }
    return joined;
}

namespace {

//! The columns of a block's cells (between the separators of its body rows): first and last.
std::pair<int32_t, int32_t> CellColumns(const Item& table) {
    std::map<int32_t, std::vector<const Element*>> rows;
    for (const Element& e : table.elements) {
        rows[e.row].push_back(&e);
    }
    int32_t low = std::numeric_limits<int32_t>::max();
    int32_t high = std::numeric_limits<int32_t>::min();
    for (const auto& [row, elements] : rows) {
        std::vector<int32_t> separators;
        for (const Element* e : elements) {
            if (Is(*e, ElementKind::Separator)) {
                separators.push_back(e->position);
            }
        }
        if (row == 0 || separators.size() != 2) {
            continue;
        }
        std::sort(separators.begin(), separators.end());
        for (const Element* e : elements) {
            if (!Is(*e, ElementKind::Separator) && e->position > separators[0] &&
                e->position < separators[1]) {
                low = std::min(low, e->column);
                high = std::max(high, e->column);
            }
        }
    }
    return {low, high};
}

//! True when e is the left separator of its row (the one at the smallest position).
bool LeftSeparator(const Item& table, const Element& e) {
    // A separator that stands alone in its row counts as the left one.
    for (const Element& other : table.elements) {
        if (other.row == e.row && Is(other, ElementKind::Separator) && other.position < e.position) {
            return false;
        }
    }
    return true;
}

} // namespace

// Makes one printable table of blocks that continue each other to the right. Row labels, rules and
// left border come from the first block, cells from each, right border and margins from the last.
std::optional<Item> MergeBlocks(const std::vector<const Item*>& blocks) {
    if (blocks.size() < 2) {
        return std::nullopt;
    }
    std::vector<Crosstab> read;
    for (const Item* b : blocks) {
        auto c = ReadCrosstabBlock(*b);
        if (!c) {
            return std::nullopt;
        }
        read.push_back(std::move(*c));
    }
    // The joined numbers are not used; the call only checks that the blocks have the same row
    // labels.
    if (!JoinBlocks(read)) {
        return std::nullopt;
    }
    Item merged = *blocks.front();
    merged.elements.clear();
    int32_t next = CellColumns(*blocks.front()).first;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const bool first = b == 0;
        const bool last = b + 1 == blocks.size();
        const auto [low, high] = CellColumns(*blocks[b]);
        // The shift moves the cells of a block to the next free column. If the first block has
        // cells in columns 2 to 4 and the second in 2 to 3, next goes from 2 to 5, the second
        // shift is 3, and its cells land in 5 and 6.
        const int32_t shift = next - low;
        for (const Element& e : blocks[b]->elements) {
            Element x = e;
            x.column += shift;
            const bool separator = Is(e, ElementKind::Separator);
            // The test goes by column, so header texts above the cells travel with them. The left
            // border needs its own test because its column need not lie below low; the right
            // border falls through to the last branch.
            if (Is(e, ElementKind::Rule) || e.column < low || (separator && LeftSeparator(*blocks[b], e))) {
                if (first) {
                    merged.elements.push_back(e); // row labels, rules, the left border
                }
            } else if (e.column <= high && !separator) {
                merged.elements.push_back(x);
            } else if (last) {
                merged.elements.push_back(x); // the right border and the margins
            }
        }
        next += high - low + 1;
    }
    return merged;
}

// One pass with a small state: a title opens a figure, names and layers fill it, and any other
// item that is not blank closes it and becomes an entry of its own. The result points into items,
// so the deque must outlive the sections.
std::vector<Section> GroupItems(const std::deque<Item>& items) {
    std::vector<Section> sections;
    Figure* figure = nullptr;         // the open figure, if any
    bool in_layer = false;            // a layer start has been seen and tables may follow
    std::vector<const Item*> pending; // layer headings waiting for their layer start
    // Pending headings have to be stored before figure is reset. figure points into a vector of
    // entries, so call this before anything is added to sections or entries; growth could leave
    // the pointer dangling.
    const auto close = [&] {
        if (figure != nullptr && !pending.empty()) {
            // Headings without a layer start: keep them visible as a layer of their own.
            figure->layers.push_back(Layer{pending, {}, {}});
        }
        figure = nullptr;
        in_layer = false;
        pending.clear();
    };
    const auto single = [&](const Item& item) {
        close();
        sections.back().entries.push_back(Entry{&item, std::nullopt});
    };
    for (const Item& item : items) {
        // Only the previous section is compared, so a batch number that returns later starts a new
        // section.
        if (sections.empty() || sections.back().batch != item.batch) {
            close();
            sections.push_back(Section{item.batch, {}});
        }
        const bool module_message = item.kind == ItemKind::Message && item.list == catalogue::kModuleList;
        const DisplayKind extension = module_message ? ExtensionKind(item.number) : DisplayKind::None;
        if ((module_message && item.number >= kMsgFirstTitle && item.number <= kMsgLastTitle) ||
            extension != DisplayKind::None) {
            close();
            Figure f;
            // Titles 8 to 15 map to the DisplayKind values 1 to 8, so that enumeration must keep
            // the order of the messages.
            f.kind = extension != DisplayKind::None
                         ? extension
                         : static_cast<DisplayKind>(item.number - kMsgFirstTitle + 1);
            f.title = &item;
            sections.back().entries.push_back(Entry{nullptr, std::move(f)});
            figure = &*sections.back().entries.back().figure;
            continue;
        }
        if (figure != nullptr) {
            // Names are accepted once and only before the first layer. A second names message
            // falls through to single and ends the figure.
            if ((ModuleMessage(item, kMsgOneName) || ModuleMessage(item, kMsgTwoNames)) &&
                figure->names == nullptr && figure->layers.empty()) {
                figure->names = &item;
                figure->factors = item.number == kMsgOneName ? 1 : 2;
                continue;
            }
            if (ModuleMessage(item, kMsgLayerHeading)) {
                // A heading ends the current layer, so a table that follows without a new layer
                // start is not added to the layer before. Several headings may gather in pending
                // and go together to the next layer.
                if (in_layer) {
                    in_layer = false;
                }
                pending.push_back(&item);
                figure->factors = std::max<int32_t>(figure->factors, 3);
                continue;
            }
            if (ModuleMessage(item, kMsgLayerStart)) {
                figure->layers.push_back(Layer{pending, {}, {}});
                pending.clear();
                in_layer = true;
                continue;
            }
            if (in_layer && ModuleMessage(item, kMsgEmptyLayer)) {
                figure->layers.back().notes.push_back(&item);
                continue;
            }
            // The reader serves as a test here. A table that is not a frequency block ends the
            // figure and is shown on its own.
            if (in_layer && item.kind == ItemKind::Table && ReadCrosstabBlock(item)) {
                figure->layers.back().tables.push_back(&item);
                continue;
            }
        }
        // Blank lines are dropped without closing the figure, so they may stand between its
        // tables.
        if (item.kind == ItemKind::Line && Trim(item.text).empty()) {
            continue;
        }
        if (ModuleMessage(item, kMsgLayerStart)) {
            continue; // an empty text that only starts a layer
        }
        single(item);
    }
    // The last figure has no following item to close it; without this call its waiting headings
    // would be lost.
    close();
    return sections;
}

} // namespace hostk::out::html
