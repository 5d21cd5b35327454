// The HTML renderer: one self-contained page of the session. Tables become HTML tables; the messages that
// title a printed frequency table become its figure caption; two-way frequency tables get a mosaic and
// one-way frequency tables a bar chart beside them (html_chart.hpp). No script, no external request: the
// page's security policy forbids both.
#include "catalogue_numbers.hpp"
#include "missing.hpp"
#include "output/html_chart.hpp"
#include "output/html_shape.hpp"
#include "output/render.hpp"
#include "output/text_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace hostk::out {

namespace {

using html::EscapeHtml;

// Turns the held items into a single HTML page. RenderHtml groups the items into sections, counts
// the tables for the page header, then writes each entry either as a figure (WriteFigure) or as a
// plain item (WriteItem). Both paths end in WriteTable for tables, which rebuilds a grid from the
// elements' row and column indices and replaces character positions with CSS classes. Figures also
// get a chart from ChartOf, drawn from cells read back out of the same tables. The title and the
// data line come from the data files noted in the shared model, so that state must still be in
// place when the page is written.
constexpr int32_t kMaxPad = 12; //!< the largest alignment pad written as a class (p1 .. p12)

// Copied as it stands into the page's style element. The classes p1 to p12 must match kMaxPad:
// each adds its number of digit widths (ch) to the right padding. The up and down classes take one
// ch away instead, so that the trailing sign hangs to the right of the digits. The print rules
// undo content-visibility and start each command after the first on a new page.
constexpr const char* kStyle = R"CSS(
:root{--ink:#1d2430;--muted:#5b6475;--line:#c9ced8;--soft:#f4f6f9;--accent:#2c5d8f}
*{box-sizing:border-box}
body{margin:0;color:var(--ink);background:#fff;font:14px/1.45 "DejaVu Sans","Segoe UI",Helvetica,Arial,sans-serif}
header.page{padding:18px 28px 10px;border-bottom:2px solid var(--accent)}
header.page h1{margin:0;font-size:20px;letter-spacing:.02em}
header.page p{margin:2px 0 0;color:var(--muted);font-size:12.5px}
main{padding:6px 28px 40px;max-width:1500px}
section.command{padding:10px 0 6px;border-bottom:1px solid var(--line);content-visibility:auto;contain-intrinsic-size:auto 700px}
h2.group{font-size:15px;margin:14px 0 4px;color:var(--accent)}
p.message,p.note{margin:6px 0;color:var(--muted);font-size:13px}
p.error{margin:6px 0;padding:4px 8px;border-left:3px solid #b2182b;background:#fbeaea;color:#7a0f1c;font-family:"DejaVu Sans Mono",monospace;font-size:12.5px}
pre.line{margin:4px 0;font-size:12.5px}
figure.crosstab{margin:14px 0 10px}
figcaption h3{margin:0;font-size:15px}
figcaption .factors{margin:0;color:var(--muted);font-size:13px;white-space:pre-wrap}
.layer h4{margin:10px 0 2px;font-size:13.5px;font-weight:600}
.pair{display:flex;flex-wrap:wrap;align-items:flex-start;gap:10px 28px;margin-top:6px}
.tables{display:flex;flex-direction:column;gap:10px;max-width:100%;overflow-x:auto}
.chart{flex:1 1 340px;max-width:580px;min-width:0}
.chart svg{display:block;max-width:100%;height:auto;font:10.5px "DejaVu Sans",Helvetica,Arial,sans-serif}
table{border-collapse:collapse;font-size:13px;margin:6px 0;font-variant-numeric:tabular-nums}
caption{caption-side:top;text-align:left;font-weight:600;padding:0 0 4px;white-space:pre-wrap}
th,td{padding:2px 8px;text-align:left;white-space:nowrap;vertical-align:baseline}
thead th{border-bottom:1.5px solid var(--ink);font-weight:600}
tbody th{font-weight:normal;color:var(--ink)}
.n{text-align:right}
td.up,td.down{padding-right:calc(8px - 1ch)}td.up{background:#f4cccc}td.down{background:#cfe2f3}
.bar-left{border-left:1px solid var(--line)}
tr.first-total>*{border-top:1.5px solid var(--ink)}
tr.total>*{background:var(--soft)}
tbody tr:hover>*{background:#eaf1f8}
.p1{padding-right:calc(8px + 1ch)}.p2{padding-right:calc(8px + 2ch)}.p3{padding-right:calc(8px + 3ch)}
.p4{padding-right:calc(8px + 4ch)}.p5{padding-right:calc(8px + 5ch)}.p6{padding-right:calc(8px + 6ch)}
.p7{padding-right:calc(8px + 7ch)}.p8{padding-right:calc(8px + 8ch)}.p9{padding-right:calc(8px + 9ch)}
.p10{padding-right:calc(8px + 10ch)}.p11{padding-right:calc(8px + 11ch)}.p12{padding-right:calc(8px + 12ch)}
svg .row-label,svg .tick,svg .bar-label,svg .legend text,svg .note{fill:var(--ink)}
svg .pct{font-size:9.5px}
svg .grid{stroke:#e3e6ec;stroke-width:1}
svg .axis{stroke:var(--ink);stroke-width:1}
svg .bar{fill:#4a7ab5}
svg .interval{stroke:#1d2430;stroke-width:1.4;fill:none}
@media print{
 body{font-size:10.5pt}
 header.page{padding:0 0 6pt}
 main{padding:0;max-width:none}
 section.command{content-visibility:visible;border-bottom:none}
 figure.crosstab,table,.pair{break-inside:avoid}
 h2,h3,h4,figcaption{break-after:avoid}
 tbody tr:hover>*{background:none}
 *{-webkit-print-color-adjust:exact;print-color-adjust:exact}
 section.command~section.command{break-before:page}
 .chart{max-width:60%}
}
@page{margin:14mm 12mm}
)CSS";

bool HasLetter(std::string_view text) {
    // The cast matters: isalpha is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

bool IsKind(const Element& e, ElementKind kind) {
    // A number element never matches, whatever its kind field says, so the rule and separator
    // tests can't swallow a numeric cell.
    return !e.is_number && e.kind == static_cast<int32_t>(kind);
}

std::string CellText(const Element& e) {
    if (e.is_number) {
        // The blanks that pad a number to its width are cut, because in HTML they would not align
        // anything; WriteTable restores the alignment with a padding class.
        return std::string(Trim(NumberText(e.value, e.width, e.decimals, e.text)));
    }
    return std::string(Trim(e.text));
}

//! A number, a formatted number, the missing value or an overflow of stars.
bool IsNumeric(const Element& e) {
    if (e.is_number) {
        return true;
    }
    const std::string_view t = Trim(e.text);
    if (t.empty()) {
        return false;
    }
    // A lone "." is the missing value and a run of stars a number too wide for its field; both
    // belong in a numeric column although neither can be read as a number.
    return !std::isnan(html::NumberFromCellText(t)) || t == "." ||
           t.find_first_not_of('*') == std::string_view::npos;
}

//! The class of a value marked by a trailing sign (an adjusted residual beyond its |z|): "up" for "+",
//! "down" for "-", empty for any other text.
std::string MarkClass(std::string_view t) {
    // At least two characters are needed, so a lone "-" is not a mark. For "2.5+" the part before
    // the sign reads as 2.5, which gives "up"; "n+" has no number before the sign and gives
    // nothing.
    if (t.size() < 2 || (t.back() != '+' && t.back() != '-') ||
        std::isnan(html::NumberFromCellText(t.substr(0, t.size() - 1)))) {
        return {};
    }
    return t.back() == '+' ? "up" : "down";
}

//! One host table as an HTML table. Rows and columns are the elements' indices; separators become
//! column borders, the rules the borders of the header and of the totals lines, a whole line with letters
//! the caption.
void WriteTable(std::ostream& out, const Item& table) {
    std::vector<std::string> captions;
    std::set<int32_t> rule_rows;
    std::set<int32_t> bar_columns;
    // Ordered maps let elements arrive in any order and still come out by ascending row and
    // column. The cells hold pointers into table.elements, so the table must not change while it
    // is being written.
    std::map<int32_t, std::map<int32_t, std::vector<const Element*>>> grid;
    std::set<int32_t> column_set;
    for (const Element& e : table.elements) {
        if (IsKind(e, ElementKind::Rule)) {
            if (HasLetter(e.text)) {
                captions.emplace_back(Trim(e.text));
            } else {
                rule_rows.insert(e.row);
            }
            continue;
        }
        if (IsKind(e, ElementKind::Separator)) {
            bar_columns.insert(e.column);
            continue;
        }
        grid[e.row][e.column].push_back(&e);
        column_set.insert(e.column);
    }
    const std::vector<int32_t> columns(column_set.begin(), column_set.end());
    // Row 0 counts as a header only if other rows follow and none of its elements is a number. A
    // table that starts at a later row, or has a number in row 0, is written as body rows
    // throughout.
    const bool has_header =
        grid.size() > 1 && grid.begin()->first == 0 &&
        std::none_of(grid.begin()->second.begin(), grid.begin()->second.end(), [](const auto& c) {
            return std::any_of(c.second.begin(), c.second.end(),
                               [](const Element* e) { return e->is_number; });
        });
    // Rows after the last rule below the header are totals lines.
    int32_t bottom_rule = -1;
    // Rules at row 0 and at the last row are passed over, as they only frame the table. With rows
    // 0 to 6 and rules at 0, 5 and 6, bottom_rule becomes 5 and row 6 alone is a totals line. If
    // no rule qualifies it stays -1 and no row is marked.
    for (int32_t r : rule_rows) {
        if (r > 0 && !grid.empty() && r < grid.rbegin()->first) { // a table of rules alone has no grid
            bottom_rule = r;
        }
    }
    // The right end of each column's numbers, to keep their decimal points under each other.
    std::map<int32_t, int32_t> number_end;
    std::map<int32_t, int32_t> numeric_cells;
    std::map<int32_t, int32_t> body_cells;
    for (const auto& [row, cells] : grid) {
        if (has_header && row == 0) {
            continue;
        }
        for (const auto& [column, elements] : cells) {
            ++body_cells[column];
            // A cell built from several elements has no single right end, so it counts as a body
            // cell but not as a numeric one.
            if (elements.size() == 1 && IsNumeric(*elements.front())) {
                ++numeric_cells[column];
                const Element& e = *elements.front();
                number_end[column] = std::max(number_end[column], e.position + e.width);
            }
        }
    }
    const auto numeric_column = [&](int32_t column) {
        // At least half of the column's body cells must be numeric: 3 of 6 is enough, 2 of 5 is
        // not. A column without body cells fails the first test.
        return numeric_cells[column] > 0 && 2 * numeric_cells[column] >= body_cells[column];
    };

    out << "<table>\n";
    if (!captions.empty()) {
        out << "<caption>";
        for (std::size_t i = 0; i < captions.size(); ++i) {
            out << (i > 0 ? "\n" : "") << EscapeHtml(captions[i]);
        }
        out << "</caption>\n";
    }
    bool first_total = true;
    bool body_open = false;
    for (const auto& [row, cells] : grid) {
        const bool header = has_header && row == 0;
        if (header) {
            out << "<thead>";
        } else if (!body_open) {
            // Opened at the first body row, so a table made of rules or captions alone gets no
            // empty body.
            out << "<tbody>\n";
            body_open = true;
        }
        std::string row_class;
        if (!header && bottom_rule >= 0 && row > bottom_rule) {
            // Only the first totals line gets the class that draws the line above the totals; the
            // others share just the background.
            row_class = first_total ? "total first-total" : "total";
            first_total = false;
        }
        out << (row_class.empty() ? "<tr>" : "<tr class=\"" + row_class + "\">");
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int32_t column = columns[i];
            // The loop runs over all columns of the table, not just those of this row. A missing
            // cell is written empty, which keeps later cells under their own headings.
            const auto it = cells.find(column);
            std::string text;
            bool numeric = false;
            int32_t pad = 0;
            if (it != cells.end()) {
                for (const Element* e : it->second) {
                    const std::string t = CellText(*e);
                    // Elements that share a cell are joined with one blank, and empty ones add
                    // none.
                    text += (text.empty() || t.empty()) ? t : " " + t;
                }
                if (it->second.size() == 1 && IsNumeric(*it->second.front())) {
                    numeric = true;
                    const Element& e = *it->second.front();
                    // The distance from this number's right end to the furthest one in its column.
                    // If the column ends at 20 and this element has position 8 and width 10, it
                    // ends at 18, so the pad is 2 and the cell gets class p2.
                    pad = number_end[column] - (e.position + e.width);
                }
            }
            std::vector<std::string> classes;
            const std::string mark = header ? std::string{} : MarkClass(text);
            // A heading follows its column as a whole, while a body cell is judged by its own
            // content. A marked value is right-aligned even when its trailing sign keeps it from
            // counting as numeric.
            if (header ? numeric_column(column) : numeric || !mark.empty()) {
                classes.emplace_back("n");
            }
            if (!mark.empty()) {
                classes.push_back(mark);
            }
            // A pad beyond kMaxPad has no class in the style sheet, so such a cell is
            // right-aligned without one.
            if (!header && numeric && pad > 0 && pad <= kMaxPad) {
                classes.push_back("p" + std::to_string(pad));
            }
            // A separator becomes the left border of the column it was sent with. The first column
            // gets none, since nothing stands to its left.
            if (bar_columns.count(column) != 0 && i > 0) {
                classes.emplace_back("bar-left");
            }
            // Only a first cell with letters becomes a row heading; a level shown as a bare number
            // stays a data cell.
            const bool row_label = !header && i == 0 && !numeric && HasLetter(text);
            const char* tag = header ? "th" : row_label ? "th" : "td";
            out << '<' << tag;
            if (header) {
                out << " scope=\"col\"";
            } else if (row_label) {
                out << " scope=\"row\"";
            }
            if (!classes.empty()) {
                out << " class=\"";
                for (std::size_t c = 0; c < classes.size(); ++c) {
                    out << (c > 0 ? " " : "") << classes[c];
                }
                out << '"';
            }
            out << '>' << EscapeHtml(text) << "</" << tag << '>';
        }
        out << "</tr>";
        out << (header ? "</thead>\n" : "\n");
    }
    if (body_open) {
        out << "</tbody>\n";
    }
    out << "</table>\n";
}

void WriteItem(std::ostream& out, const Item& item) {
    switch (item.kind) {
    case ItemKind::Error:
        out << "<p class=\"error\">" << EscapeHtml(ErrorLine(item)) << "</p>\n";
        break;
    case ItemKind::Message:
        // The message that opens a BY group becomes a heading of the page; the other messages are
        // paragraphs, and blank ones are left out.
        if (item.list == catalogue::kHostList && item.number == catalogue::kMsgByGroup) {
            out << "<h2 class=\"group\">" << EscapeHtml(item.text) << "</h2>\n";
        } else if (!Trim(item.text).empty()) {
            out << "<p class=\"message\">" << EscapeHtml(item.text) << "</p>\n";
        }
        break;
    case ItemKind::Note:
        out << "<p class=\"note\">" << EscapeHtml(item.text) << "</p>\n";
        break;
    case ItemKind::Line:
        // Leading blanks are kept because the pre element shows them; only trailing ones are cut.
        out << "<pre class=\"line\">" << EscapeHtml(TrimRight(item.text)) << "</pre>\n";
        break;
    case ItemKind::Table:
        WriteTable(out, item);
        break;
    }
}

std::optional<html::Crosstab> LayerCells(const html::Layer& layer) {
    std::vector<html::Crosstab> blocks;
    for (const Item* table : layer.tables) {
        // A table that can't be read as a crosstab block is skipped rather than failing the layer;
        // the blocks that were read are then joined into one set of cells.
        if (auto block = html::ReadCrosstabBlock(*table)) {
            blocks.push_back(std::move(*block));
        }
    }
    return html::JoinBlocks(blocks);
}

//! The confidence intervals printed later in the same section for the same one-way table, if any.
const html::Figure* IntervalsFor(const html::Section& section, std::size_t index) {
    const html::Figure& freq = *section.entries[index].figure;
    for (std::size_t i = index + 1; i < section.entries.size(); ++i) {
        const auto& f = section.entries[i].figure;
        if (!f) {
            continue;
        }
        // The next frequency table ends the search, so intervals printed after it are not tied to
        // this one.
        if (f->kind == html::DisplayKind::Freq) {
            return nullptr;
        }
        // Both figures must name their variable with the same text. The returned pointer refers
        // into the section and is good only as long as the section is.
        if (f->kind == html::DisplayKind::Intervals && f->factors == 1 && f->names != nullptr &&
            freq.names != nullptr && f->names->text == freq.names->text) {
            return &*f;
        }
    }
    return nullptr;
}

std::string ChartOf(const html::Figure& figure, const html::Layer& layer, const html::Figure* intervals) {
    if (figure.kind != html::DisplayKind::Freq) {
        return {};
    }
    // Without readable cells there is no chart, and the empty string tells WriteFigure to leave
    // out the chart's box.
    const std::optional<html::Crosstab> cells = LayerCells(layer);
    if (!cells) {
        return {};
    }
    if (figure.factors >= 2) {
        return html::MosaicSvg(*cells);
    }
    // Kept in a local because BarSvg gets a pointer to it. It stays empty when there are no
    // intervals or their first layer can't be read, and the bars are then drawn with a null
    // pointer for the limits.
    std::optional<html::Crosstab> limits;
    if (intervals != nullptr && !intervals->layers.empty()) {
        limits = LayerCells(intervals->layers.front());
    }
    return html::BarSvg(*cells, limits ? &*limits : nullptr,
                        intervals != nullptr ? intervals->title->text : "");
}

void WriteFigure(std::ostream& out, const html::Figure& figure, const html::Figure* intervals) {
    // The title must be present, as it is read without a test; the names line is optional.
    out << "<figure class=\"crosstab\">\n<figcaption><h3>" << EscapeHtml(figure.title->text) << "</h3>";
    if (figure.names != nullptr) {
        out << "<p class=\"factors\">" << EscapeHtml(figure.names->text) << "</p>";
    }
    out << "</figcaption>\n";
    for (const html::Layer& layer : figure.layers) {
        out << "<div class=\"layer\">\n";
        for (const Item* heading : layer.headings) {
            out << "<h4>" << EscapeHtml(heading->text) << "</h4>\n";
        }
        for (const Item* note : layer.notes) {
            out << "<p class=\"message\">" << EscapeHtml(note->text) << "</p>\n";
        }
        // A layer may hold only headings and notes; it then gets neither the table box nor a
        // chart.
        if (!layer.tables.empty()) {
            out << "<div class=\"pair\">\n<div class=\"tables\">\n";
            // The column blocks of a text page are one table here.
            if (const std::optional<Item> merged = html::MergeBlocks(layer.tables)) {
                WriteTable(out, *merged);
            } else {
                // Blocks that can't be merged are written one under another, so no table is lost.
                for (const Item* table : layer.tables) {
                    WriteTable(out, *table);
                }
            }
            out << "</div>\n";
            const std::string chart = ChartOf(figure, layer, intervals);
            if (!chart.empty()) {
                out << "<div class=\"chart\">\n" << chart << "</div>\n";
            }
            out << "</div>\n";
        }
        out << "</div>\n";
    }
    out << "</figure>\n";
}

//! "korva report: survey.csv" (the data files' names), or "korva report" when none was used.
std::string ReportTitle() {
    std::string names;
    for (const std::string& path : Model().DataFiles()) {
        // The title shows file names without their directories; ReportLine gives the paths in
        // full.
        names += (names.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
    }
    return names.empty() ? "korva report" : "korva report: " + names;
}

//! "Data: /path/survey.csv · 2027-01-01 03:10 UTC · 4 tables". The time is now, or SOURCE_DATE_EPOCH's
//! when set (for reproducible pages).
std::string ReportLine(std::size_t tables) {
    std::string line;
    for (const std::string& path : Model().DataFiles()) {
        line += (line.empty() ? "Data: " : ", ") + path;
    }
    std::time_t now = std::time(nullptr);
    // An empty SOURCE_DATE_EPOCH counts as unset. Otherwise its decimal seconds replace the clock,
    // so repeated runs print the same time.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    }
    std::tm utc{};
    // UTC keeps the line independent of the machine's time zone, which a reproducible page needs.
    gmtime_r(&now, &utc);
    std::array<char, 32> when{};
    std::strftime(when.data(), when.size(), "%Y-%m-%d %H:%M UTC", &utc);
    // The separating dot comes before the time only if data files were listed; without any, the
    // line begins with the time.
    line += (line.empty() ? "" : " \u00b7 ") + std::string(when.data()) + " \u00b7 " +
            std::to_string(tables) + (tables == 1 ? " table" : " tables");
    return line;
}

} // namespace

void RenderHtml(std::ostream& out, const std::deque<Item>& items) {
    const std::vector<html::Section> sections = html::GroupItems(items);
    // Counted in a pass of its own because the page header, which shows the number, is written
    // before any section.
    std::size_t tables = 0; // as the page shows them: a table's column blocks are one
    for (const html::Section& section : sections) {
        for (const html::Entry& entry : section.entries) {
            if (!entry.figure) {
                tables += entry.item->kind == ItemKind::Table ? 1 : 0;
                continue;
            }
            for (const html::Layer& layer : entry.figure->layers) {
                // This must follow the same choice as WriteFigure: three blocks that merge count
                // as 1 table, three that don't count as 3. Otherwise the header would disagree
                // with the page.
                tables += html::MergeBlocks(layer.tables) ? 1 : layer.tables.size();
            }
        }
    }
    // The policy blocks every source by default, so the inline style permission is what lets the
    // sheet below take effect.
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
           "'unsafe-inline'; img-src data:\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>"
        << EscapeHtml(ReportTitle()) << "</title>\n<style>" << kStyle
        << "</style>\n</head>\n<body>\n<header class=\"page\"><h1>" << EscapeHtml(ReportTitle()) << "</h1><p>"
        << EscapeHtml(ReportLine(tables)) << "</p></header>\n<main>\n";
    for (const html::Section& section : sections) {
        // Items outside a batch get their own class, which spares them the page break and deferred
        // layout that the style sheet gives to commands.
        out << (section.batch != 0 ? "<section class=\"command\">\n" : "<section class=\"session\">\n");
        for (std::size_t i = 0; i < section.entries.size(); ++i) {
            const html::Entry& entry = section.entries[i];
            if (entry.figure) {
                // Intervals are looked up only for one-way frequency tables, since the mosaic
                // drawn for more factors has no use for them.
                const bool one_way =
                    entry.figure->kind == html::DisplayKind::Freq && entry.figure->factors == 1;
                WriteFigure(out, *entry.figure, one_way ? IntervalsFor(section, i) : nullptr);
            } else {
                WriteItem(out, *entry.item);
            }
        }
        out << "</section>\n";
    }
    out << "</main>\n</body>\n</html>\n";
    out.flush();
}

} // namespace hostk::out
