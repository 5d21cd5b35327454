// The tables of the output as data (see json_tables.hpp).
// The factors of a table and their levels are json_factors.cpp.
#include "output/json_tables.hpp"

#include "catalogue_numbers.hpp"
#include "missing.hpp"
#include "output/html_shape.hpp"
#include "output/json_factors.hpp"
#include "output/text_format.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace hostk::out {

namespace {

using nlohmann::json;
using records::CodeJson;
using records::Factor;
using records::FactorJson;
using records::LevelIndex;
using records::MakeFactor;

// Indexed by the integer value of html::DisplayKind, so the order must follow that enum: Freq is 1
// and gives "frequencies", Intervals is 8 and gives "confidence_intervals". The empty text at 0
// stands for None, a kind that ForEachTableResult skips. A new enum value needs its name at the
// same place here.
constexpr const char* kDisplayKinds[] = {"",
                                         "frequencies",
                                         "percentages",
                                         "row_percentages",
                                         "column_percentages",
                                         "expected",
                                         "residuals",
                                         "standardized_residuals",
                                         "confidence_intervals",
                                         "adjusted_residuals",
                                         "adjusted_probabilities",
                                         "wilson_percentages",
                                         "wilson_row_percentages",
                                         "wilson_column_percentages"};

// The kind of a number element is not looked at, so a number fails this test whatever its kind
// field holds.
bool IsKind(const Element& e, ElementKind kind) {
    return !e.is_number && e.kind == static_cast<int32_t>(kind);
}

//! A cell's number: the element's double, or its text read back; nullopt for the missing value or a
//! text that is no number.
//! Set when a cell of the table being read was a formatted text (its value rounded to its decimals).
thread_local bool g_rounded = false;
//! The most decimals of a number of the table being read (its printed precision).
thread_local int32_t g_decimals = 0;

std::optional<double> NumberOf(const Element& e) {
    // The decimals count even when the cell turns out to have no value. This and g_rounded build
    // up over a whole table, so Header must have reset them before the first cell is read, and the
    // caller must take them before the next table starts.
    g_decimals = std::max(g_decimals, e.decimals);
    if (e.is_number) {
        // JSON has no NaN or infinity, so these become nullopt here and null in the record, as the
        // missing value does.
        if (IsMissing(e.value) || !std::isfinite(e.value)) {
            return std::nullopt;
        }
        return e.value;
    }
    if (e.kind != static_cast<int32_t>(ElementKind::Text)) {
        return std::nullopt;
    }
    // An adjusted residual beyond its |z| is its formatted value with a trailing sign.
    std::string_view text = Trim(e.text);
    // The sign goes only when something stands before it: "2.31+" is read as 2.31, while a lone
    // "-" is left as it is and gives nullopt because it is no number. A leading minus is
    // untouched.
    if (text.size() > 1 && (text.back() == '+' || text.back() == '-')) {
        text.remove_suffix(1);
    }
    const double v = html::NumberFromCellText(text);
    if (std::isnan(v)) {
        return std::nullopt;
    }
    // Reached only once a text has given a number, so blank or wordy cells do not mark the table
    // as rounded.
    g_rounded = true;
    return v;
}

json NumberJson(std::optional<double> v) {
    // A cell without a value keeps its "value" key with null, so readers can tell it from a cell
    // that was not printed.
    return v ? json(*v) : json(nullptr);
}

//! "Cum freq" -> "cum_freq", "Std. error" -> "std_error", "Cum %" -> "cum_pct".
std::string Key(std::string_view heading) {
    std::string key;
    // A run of other characters gives a single underscore, because one is added only when the key
    // does not already end in one: in "Std. error" the point adds it and the blank adds nothing.
    // Leading ones are dropped while the key is empty. The casts to unsigned char are needed
    // because the cctype functions are undefined for negative char values.
    for (char c : Trim(heading)) {
        if (c == '%') {
            key += "pct";
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!key.empty() && key.back() != '_') {
            key += '_';
        }
    }
    while (!key.empty() && key.back() == '_') {
        key.pop_back();
    }
    return key;
}

//! The factor names of a figure's name message: "Variable: a" or "Rows: a   Columns: b".
std::vector<std::string> NamesOf(const Item* names) {
    if (names == nullptr) {
        return {};
    }
    const std::string& t = names->text;
    // The one-way message: the name is everything after the first colon. Without a colon, npos + 1
    // wraps to 0 and the whole text is taken as the name.
    if (names->number == 5) {
        return {std::string(Trim(t.substr(std::min(t.size(), t.find(':') + 1))))};
    }
    const std::string rows = "Rows: ";
    const std::string columns = "   Columns: ";
    // In "Rows: a   Columns: b" the divider is found at 7, so the row name is the one character
    // from 6 and the column name starts at 7 + 12 = 19. A text of another form gives no names, and
    // FigureJson then writes no cells for the figure.
    const auto c = t.find(columns);
    if (t.rfind(rows, 0) != 0 || c == std::string::npos) {
        return {};
    }
    return {t.substr(rows.size(), c - rows.size()), t.substr(c + columns.size())};
}

//! "Layer: name = label" as (name, label).
std::pair<std::string, std::string> LayerOf(const Item& heading) {
    const std::string& t = heading.text;
    // Both searches take the first match, so a label may itself contain " = ". For "Layer: sex =
    // Male" the colon is at 5 and the equals group at 10, which gives "sex" and, from 13 on,
    // "Male". When either mark is absent both parts come back empty.
    const auto colon = t.find(':');
    const auto eq = t.find(" = ");
    if (colon == std::string::npos || eq == std::string::npos) {
        return {};
    }
    return {std::string(Trim(t.substr(colon + 1, eq - colon - 1))), t.substr(eq + 3)};
}

// ---- reading a frequency-table block ----

struct Row {
    std::string label;
    bool body = false;                     //!< between two separators
    std::map<int32_t, const Element*> in;  //!< body: the cells; totals line: every value
    std::map<int32_t, const Element*> out; //!< body: the values after the second separator
};

// The rows point at elements of the table that was read, so a block must not outlive its Item.
struct Block {
    std::map<int32_t, std::string> header; //!< column -> heading (level label, "Total", "Count")
    std::vector<Row> rows;
};

Block ReadBlock(const Item& table) {
    Block b;
    // Grouping by row number first means the elements may arrive in any order; the map then yields
    // the rows from top to bottom, which the level matching in ReadLayer relies on.
    std::map<int32_t, std::vector<const Element*>> rows;
    for (const Element& e : table.elements) {
        rows[e.row].push_back(&e);
    }
    for (const auto& [r, elements] : rows) {
        if (r == 0) {
            for (const Element* e : elements) {
                if (IsKind(*e, ElementKind::Text) || IsKind(*e, ElementKind::Heading)) {
                    // emplace keeps the first text of a column; a later one in the header row is
                    // ignored.
                    b.header.emplace(e->column, std::string(Trim(e->text)));
                }
            }
            continue;
        }
        std::vector<int32_t> separators;
        for (const Element* e : elements) {
            if (IsKind(*e, ElementKind::Separator)) {
                separators.push_back(e->position);
            }
        }
        std::sort(separators.begin(), separators.end());
        Row row;
        // Exactly two separators make a body row. Any other count is read as a totals line, with
        // its label in column 0 and no split between cells and margins.
        row.body = separators.size() == 2;
        for (const Element* e : elements) {
            const bool value = e->is_number || IsKind(*e, ElementKind::Text);
            if (!value) {
                continue;
            }
            // Body rows are split by position against the sorted separators, totals lines by
            // column index. Only a text can be the label; a number on that side still goes to the
            // values below.
            const bool before = row.body ? e->position < separators[0] : e->column == 0;
            if (before && !e->is_number) {
                if (row.label.empty()) {
                    row.label = std::string(Trim(e->text));
                }
            } else if (!row.body || e->position < separators[1]) {
                row.in[e->column] = e;
            } else {
                row.out[e->column] = e;
            }
        }
        // A row with neither separators nor values, such as one holding just a rule, is dropped.
        // Body rows stay even when empty, because ReadLayer counts them to tell upper limits from
        // lower ones.
        if (row.body || !row.in.empty()) {
            b.rows.push_back(std::move(row));
        }
    }
    return b;
}

// ---- one figure ----

struct FigureContext {
    // Both pointers are borrowed from ForEachTableResult. facts is null for items outside a batch
    // or when no facts are known; by_group points at a string that changes as the items are
    // walked.
    const BatchFacts* facts = nullptr;
    const std::string* by_group = nullptr;
};

json Header(const char* kind, int32_t batch, const FigureContext& ctx) {
    // Starting a result resets the precision notes of the thread, so Header has to run before any
    // cell of the table goes through NumberOf.
    g_rounded = false;
    g_decimals = 0;
    json j = {{"type", "result"}, {"kind", kind}, {"batch", batch}};
    j["by_group"] = ctx.by_group != nullptr && !ctx.by_group->empty() ? json(*ctx.by_group) : json(nullptr);
    return j;
}

//! The cells and margins of one layer into records; layer holds the layer factors' codes already.
void ReadLayer(const html::Layer& layer, Factor* rows, Factor& columns, const json& layer_codes, bool bounds,
               json& cells, json& margins) {
    // Starts a record from the codes of the layer's factors, so cells and margins of different
    // layers stay distinguishable in the flat lists.
    const auto record = [&](json base) {
        for (const auto& [k, v] : layer_codes.items()) {
            base[k] = v;
        }
        return base;
    };
    // The column blocks are read one after the other into the same factors. A row label repeated
    // in the second block therefore finds its existing level, while new column headings extend the
    // column factor.
    for (const Item* table : layer.tables) {
        const Block b = ReadBlock(*table);
        std::vector<std::size_t> row_levels;
        // Filled by the body rows and consulted for the totals lines further down, which is why
        // the body pass must come first. It is kept per block, since the column indices belong to
        // one table.
        std::set<int32_t> cell_columns;
        std::size_t body_row = 0;
        for (const Row& r : b.rows) {
            if (!r.body) {
                continue;
            }
            // The interval table's two unlabelled rows: the upper limits, then the lower ones.
            const char* bound = body_row++ == 0 ? "upper" : "lower";
            // A one-way table or a row without a label gets no row key, rather than adding an
            // empty level to the row factor.
            const bool labelled = rows != nullptr && !r.label.empty();
            const std::optional<std::size_t> ri =
                labelled ? std::optional(LevelIndex(*rows, r.label)) : std::nullopt;
            for (const auto& [c, e] : r.in) {
                cell_columns.insert(c);
                const auto h = b.header.find(c);
                // Without a heading the cell is looked up under the empty text, so its value is
                // still recorded.
                const std::size_t ci = LevelIndex(columns, h == b.header.end() ? "" : h->second);
                json rec = record(json::object());
                if (ri) {
                    rec[rows->Name()] = CodeJson(*rows, *ri);
                }
                rec[columns.Name()] = CodeJson(columns, ci);
                if (bounds) {
                    rec["bound"] = bound;
                }
                rec["value"] = NumberJson(NumberOf(*e));
                cells.push_back(std::move(rec));
            }
            // Values right of the second separator summarise the row: the record carries the row
            // level and, as "margin", the heading of the column, but no column level.
            for (const auto& [c, e] : r.out) {
                const auto h = b.header.find(c);
                json rec = record(json::object());
                if (ri) {
                    rec[rows->Name()] = CodeJson(*rows, *ri);
                }
                rec["margin"] = h == b.header.end() ? "" : h->second;
                rec["value"] = NumberJson(NumberOf(*e));
                margins.push_back(std::move(rec));
            }
        }
        // Totals lines come second, when cell_columns is complete for this block.
        for (const Row& r : b.rows) {
            if (r.body) {
                continue;
            }
            for (const auto& [c, e] : r.in) {
                json rec = record(json::object());
                // A value under a cell column is a total for that column level and is named by the
                // line's label. A value elsewhere belongs to no level.
                if (cell_columns.count(c) != 0) {
                    const auto h = b.header.find(c);
                    rec[columns.Name()] =
                        CodeJson(columns, LevelIndex(columns, h == b.header.end() ? "" : h->second));
                    rec["margin"] = r.label;
                } else {
                    const auto h = b.header.find(c);
                    const std::string across = h == b.header.end() ? "" : h->second;
                    // Names a corner value by line and column: line "Total" under "Count" gives
                    // "Total / Count", while "Total" under "Total", or under no heading, gives
                    // just "Total".
                    rec["margin"] = across == r.label || across.empty() ? r.label : r.label + " / " + across;
                }
                rec["value"] = NumberJson(NumberOf(*e));
                margins.push_back(std::move(rec));
            }
        }
    }
}

json FigureJson(const html::Figure& fig, const FigureContext& ctx, std::vector<Factor>& factors_out) {
    const int32_t batch = fig.title->batch;
    json j = Header(kDisplayKinds[static_cast<int32_t>(fig.kind)], batch, ctx);
    const std::vector<std::string> names = NamesOf(fig.names);
    // The factors live across all layers of the figure and collect levels as they are read, so
    // they can be turned into JSON only after the last layer.
    std::vector<Factor> layer_factors;
    std::vector<Factor> table_factors;
    for (const std::string& n : names) {
        table_factors.push_back(MakeFactor(n, ctx.facts));
    }
    json cells = json::array();
    json margins = json::array();
    json layers = json::array();
    for (const html::Layer& layer : fig.layers) {
        json codes = json::object();
        json heading = json::array();
        for (std::size_t h = 0; h < layer.headings.size(); ++h) {
            const auto [name, label] = LayerOf(*layer.headings[h]);
            // Layer factors are matched by the position of the heading, not by its name: the first
            // layer with a heading at h creates the factor, and later layers add levels to it.
            if (layer_factors.size() <= h) {
                layer_factors.push_back(MakeFactor(name, ctx.facts));
            }
            Factor& f = layer_factors[h];
            const std::size_t level = LevelIndex(f, label);
            codes[f.Name()] = CodeJson(f, level);
            heading.push_back({{"name", f.Name()}, {"code", CodeJson(f, level)}, {"label", label}});
        }
        // A table without layer headings gets no entry here, though its cells are read all the
        // same. A layer with headings but no table is listed with "empty" true.
        if (!layer.headings.empty()) {
            layers.push_back({{"levels", heading}, {"empty", layer.tables.empty()}});
        }
        if (table_factors.empty()) {
            continue;
        }
        // With two names the first is the row factor and the last the column factor. A one-way
        // table has just the column factor, and rows is null.
        Factor* rows = table_factors.size() > 1 ? &table_factors[0] : nullptr;
        ReadLayer(layer, rows, table_factors.back(), codes, html::TwoLineRows(fig.kind), cells, margins);
    }
    json factors = json::array();
    // Handed back to the caller as well, because the statistics tables that follow the figure
    // report the same factors. Layer factors come first, then rows, then columns.
    factors_out = layer_factors;
    factors_out.insert(factors_out.end(), table_factors.begin(), table_factors.end());
    for (const Factor& f : factors_out) {
        factors.push_back(FactorJson(f));
    }
    j["factors"] = std::move(factors);
    j["layers"] = std::move(layers);
    j["cells"] = std::move(cells);
    j["margins"] = std::move(margins);
    return j;
}

// ---- statistics tables and listings ----

bool HeadingIs(const Item& table, std::string_view text) {
    for (const Element& e : table.elements) {
        // Only the top left cell is compared, and the whole trimmed text must agree.
        if (e.row == 0 && e.column == 0 && !e.is_number && Trim(e.text) == text) {
            return true;
        }
    }
    return false;
}

bool IsListing(const Item& table) {
    for (const Element& e : table.elements) {
        // A listing is known by the title set in a rule of its header row, not by its column
        // headings.
        if (e.row == 0 && IsKind(e, ElementKind::Rule) && Trim(e.text).starts_with("Cell listing")) {
            return true;
        }
    }
    return false;
}

json FactorsJson(const std::vector<Factor>& factors) {
    json out = json::array();
    for (const Factor& f : factors) {
        out.push_back(FactorJson(f));
    }
    return out;
}

json StatisticsJson(const Item& table, const FigureContext& ctx, const std::vector<Factor>& factors) {
    // The factors come from the figure read before this table, since a statistics table does not
    // name them itself.
    json j = Header("statistics", table.batch, ctx);
    std::map<int32_t, std::string> header;
    std::map<int32_t, std::map<int32_t, const Element*>> rows;
    for (const Element& e : table.elements) {
        if (e.row == 0) {
            if (!e.is_number) {
                header[e.column] = Key(e.text);
            }
        } else {
            rows[e.row][e.column] = &e;
        }
    }
    json stats = json::array();
    for (const auto& [r, row] : rows) {
        json s = json::object();
        for (const auto& [c, e] : row) {
            // Column 0 goes under the fixed key "statistic", so records look alike whether its
            // heading is "Statistic" or "Measure". Other columns use their heading's key: "Std.
            // error" fills "std_error".
            const std::string key = header.count(c) != 0 && c != 0 ? header[c] : "statistic";
            // Text in column 0 is kept as the name of the statistic; elsewhere a text is read back
            // as a number and becomes null when it is none.
            s[key] = c == 0 && !e->is_number ? json(std::string(Trim(e->text))) : NumberJson(NumberOf(*e));
        }
        stats.push_back(std::move(s));
    }
    json columns = json::array();
    for (const auto& [c, key] : header) {
        if (c != 0) {
            columns.push_back(key);
        }
    }
    j["factors"] = FactorsJson(factors);
    j["columns"] = std::move(columns);
    j["statistics"] = std::move(stats);
    return j;
}

json ListingJson(const Item& table, const FigureContext& ctx) {
    json j = Header("listing", table.batch, ctx);
    std::map<int32_t, std::string> header;
    std::map<int32_t, std::map<int32_t, const Element*>> rows;
    for (const Element& e : table.elements) {
        if (e.row == 0) {
            // Only headings count, which keeps the title rule in the same row out of the column
            // names.
            if (IsKind(e, ElementKind::Heading)) {
                header[e.column] = std::string(Trim(e.text));
            }
        } else {
            rows[e.row][e.column] = &e;
        }
    }
    // One factor per text column, keyed by column index and made at its first text cell. It is
    // kept over all rows, so a label that comes back finds the level it had before.
    std::map<int32_t, Factor> factors;
    json cells = json::array();
    for (const auto& [r, row] : rows) {
        json rec = json::object();
        for (const auto& [c, e] : row) {
            // A column without a heading is known by its index written as text.
            const std::string heading = header.count(c) != 0 ? header[c] : std::to_string(c);
            if (e->is_number) {
                rec[Key(heading)] = NumberJson(NumberOf(*e));
                continue;
            }
            if (factors.count(c) == 0) {
                factors.emplace(c, MakeFactor(heading, ctx.facts));
            }
            Factor& f = factors.at(c);
            rec[f.Name()] = CodeJson(f, LevelIndex(f, e->text));
        }
        cells.push_back(std::move(rec));
    }
    // Copied after the last row, when the factors hold all their levels; the map gives them in
    // column order.
    std::vector<Factor> list;
    for (auto& [c, f] : factors) {
        list.push_back(f);
    }
    json columns = json::array();
    for (const auto& [c, heading] : header) {
        // Uses the same names as the keys in the cell records, so a reader can look up each column
        // in them.
        columns.push_back(factors.count(c) != 0 ? json(factors.at(c).Name()) : json(Key(heading)));
    }
    j["factors"] = FactorsJson(list);
    j["columns"] = std::move(columns);
    j["cells"] = std::move(cells);
    return j;
}

//! Every item of a figure, for finding the last one in the output.
std::vector<const Item*> ItemsOf(const html::Figure& fig) {
    // The title is taken without a test; the caller has already passed over figures that have
    // none. Items are grouped by type within a layer, so the last entry need not be the last one
    // in the output.
    std::vector<const Item*> all = {fig.title};
    if (fig.names != nullptr) {
        all.push_back(fig.names);
    }
    for (const html::Layer& layer : fig.layers) {
        for (const std::vector<const Item*>* list : {&layer.headings, &layer.tables, &layer.notes}) {
            all.insert(all.end(), list->begin(), list->end());
        }
    }
    return all;
}

} // namespace

const BatchFacts* ModelFacts(int32_t batch) {
    return Model().Facts(batch);
}

std::vector<TableResult> TableResults(const std::deque<Item>& items,
                                      const BatchFacts* (*facts)(int32_t batch)) {
    std::vector<TableResult> results;
    ForEachTableResult(items, facts, [&](TableResult&& r) { results.push_back(std::move(r)); });
    return results;
}

void ForEachTableResult(const std::deque<Item>& items, const BatchFacts* (*facts)(int32_t batch),
                        const std::function<void(TableResult&&)>& sink) {
    // Turns an item's address back into its place in the output. It holds as long as items is not
    // changed during the walk, and the lookups with at throw for a pointer that is not from items.
    std::map<const Item*, std::size_t> index;
    for (std::size_t i = 0; i < items.size(); ++i) {
        index[&items[i]] = i;
    }
    for (const html::Section& section : html::GroupItems(items)) {
        FigureContext ctx;
        ctx.facts = facts != nullptr && section.batch != 0 ? facts(section.batch) : nullptr;
        // The group and the last factors belong to one section, so nothing carries over from one
        // command to the next.
        std::string by_group;
        std::vector<Factor> last_factors;
        for (const html::Entry& entry : section.entries) {
            ctx.by_group = &by_group;
            if (entry.figure) {
                const html::Figure& fig = *entry.figure;
                if (fig.kind == html::DisplayKind::None || fig.title == nullptr) {
                    continue;
                }
                json j = FigureJson(fig, ctx, last_factors);
                // Read straight after the figure is built: the next Header call clears both notes.
                j["rounded"] = g_rounded;
                j["decimals"] = g_decimals;
                TableResult r;
                for (const Item* i : ItemsOf(fig)) {
                    r.covers.push_back(index.at(i));
                    // The result stands after the last of its items, found as the largest index:
                    // items 3, 4 and 7 give after = 7.
                    r.after = std::max(r.after, index.at(i));
                }
                r.object = std::move(j);
                sink(std::move(r));
                continue;
            }
            const Item& item = *entry.item;
            if (item.kind == ItemKind::Message && item.list == catalogue::kHostList &&
                item.number == catalogue::kMsgByGroup) {
                // Skips the colon and the blank behind it: "Group: north" has the colon at 5, so
                // the text from 7, "north", is kept. min keeps substr in range when the colon ends
                // the text.
                by_group = item.text.substr(std::min(item.text.size(), item.text.find(':') + 2));
                // A statistics table printed before the first figure of the new group must not
                // report the factors of the old one.
                last_factors.clear();
            } else if (item.kind == ItemKind::Table && IsListing(item)) {
                json j = ListingJson(item, ctx);
                j["rounded"] = g_rounded;
                j["decimals"] = g_decimals;
                sink(TableResult{index.at(&item), std::move(j), {index.at(&item)}});
            } else if (item.kind == ItemKind::Table &&
                       (HeadingIs(item, "Statistic") || HeadingIs(item, "Measure"))) {
                // Reports the factors of the latest figure in this section and group, or an empty
                // list when there was none.
                json j = StatisticsJson(item, ctx, last_factors);
                j["rounded"] = g_rounded;
                j["decimals"] = g_decimals;
                sink(TableResult{index.at(&item), std::move(j), {index.at(&item)}});
            }
        }
    }
}

} // namespace hostk::out
