// The plain-text renderer.
#include "catalogue_numbers.hpp"
#include "output/render.hpp"
#include "output/text_format.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <map>
#include <ostream>
#include <span>

namespace hostk::out {

namespace {

bool HasLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

int32_t Length(std::string_view text) {
    return DisplayWidth(text);
}

//! What the data rows tell about one column index.
struct ColumnInfo {
    bool has_number = false;
    int32_t number_end = 0; //!< largest position + width of its numbers
    bool has_text = false;
    int32_t text_start = INT_MAX;       //!< smallest position of its texts
    int32_t text_end = INT_MIN;         //!< largest position of its texts
    int32_t text_rows = 0;              //!< its texts outside the first row
    std::vector<const Element*> labels; //!< its texts
};

//! One output line under construction, one entry per terminal column (a letter, a blank, or the empty
//! second column of a wide letter), so that texts of any script line up as a terminal shows them.
class Line {
  public:
    //! Puts text with its first character at start (leading blanks of text count), shifted right when it
    //! would overlap or touch what is already on the line: two texts keep a blank between them.
    void Put(int32_t start, std::string_view text) {
        const auto lead = text.find_first_not_of(' ');
        if (lead == std::string_view::npos) {
            return;
        }
        const std::vector<std::string> glyphs = SplitGlyphs(TrimRight(text.substr(lead)));
        int32_t at = std::max(0, start + static_cast<int32_t>(lead));
        const int32_t used = Used();
        if (used > 0 && at <= used) {
            at = used + 1;
        }
        const auto end = static_cast<std::size_t>(at) + glyphs.size();
        if (columns_.size() < end) {
            columns_.resize(end, " ");
        }
        std::copy(glyphs.begin(), glyphs.end(), columns_.begin() + at);
    }
    bool Empty() const { return columns_.empty(); }
    std::string Take() {
        columns_.resize(static_cast<std::size_t>(Used()));
        std::string text;
        for (const std::string& c : columns_) {
            text += c;
        }
        columns_.clear();
        return text;
    }

  private:
    //! Columns up to the last one that is not blank.
    int32_t Used() const {
        auto n = static_cast<int32_t>(columns_.size());
        while (n > 0 && columns_[static_cast<std::size_t>(n - 1)] == " ") {
            --n;
        }
        return n;
    }

    std::vector<std::string> columns_;
};

//! True when heading, a text of the first row, heads a column of labels: every element of its column in
//! the other rows is a text with letters, left-aligned (as wide as its text) at the heading's position.
//! Only a text with a letter heads a column of labels; a formatted number stays right-aligned. The module
//! gives a label's width in bytes, as long as its text.
bool IsLabelColumn(const ColumnInfo& info, const Element& heading) {
    if (info.has_number || heading.row != 0 || !HasLetter(heading.text)) {
        return false;
    }
    bool any = false;
    for (const Element* e : info.labels) {
        if (e->row == heading.row) {
            continue;
        }
        if (e->position != heading.position || e->width != static_cast<int32_t>(e->text.size()) ||
            !HasLetter(e->text)) {
            return false;
        }
        any = true;
    }
    return any;
}

struct Placed {
    int32_t start;
    std::string text;
};

//! The terminal columns a placed text covers, its blanks at either end left out: [first, end).
std::pair<int32_t, int32_t> Extent(const Placed& p) {
    const auto lead = p.text.find_first_not_of(' ');
    if (lead == std::string::npos) {
        return {p.start, p.start};
    }
    const auto first = p.start + static_cast<int32_t>(lead);
    return {first, first + Length(TrimRight(std::string_view(p.text).substr(lead)))};
}

//! True when the texts of more can go on the line of placed: each keeps a blank to every text there.
bool Free(const std::vector<Placed>& placed, const std::vector<Placed>& more) {
    for (const Placed& m : more) {
        const auto [m_first, m_end] = Extent(m);
        for (const Placed& p : placed) {
            const auto [p_first, p_end] = Extent(p);
            if (p_first < p_end && m_first < p_end + 1 && p_first < m_end + 1) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

void ForEachTableLine(const Item& table, const std::function<void(std::string&&)>& sink) {
    std::map<int32_t, ColumnInfo> columns;
    // The elements by row, in the order they came within a row: a sorted list rather than a map of rows,
    // so that a table of millions of rows takes a pointer an element.
    std::vector<const Element*> by_row;
    by_row.reserve(table.elements.size());
    for (const Element& e : table.elements) {
        by_row.push_back(&e);
        ColumnInfo& info = columns[e.column];
        if (e.is_number) {
            info.has_number = true;
            info.number_end = std::max(info.number_end, e.position + e.width);
        } else if (e.kind == static_cast<int32_t>(ElementKind::Text) && !Trim(e.text).empty()) {
            info.has_text = true;
            info.text_start = std::min(info.text_start, e.position);
            info.labels.push_back(&e);
            if (e.row != 0) {
                info.text_end = std::max(info.text_end, e.position);
                info.text_rows += 1;
            }
        }
    }

    const auto by_start = [](const Placed& a, const Placed& b) { return a.start < b.start; };
    // The further lines of the last row's wrapped labels, not yet printed, with that row's separators.
    // Each goes into the next row's line where that line leaves its place free (the stacked contents of
    // a row), else onto a line of its own before it.
    std::vector<std::vector<Placed>> carry;
    std::vector<Placed> carry_separators;
    const auto flush = [&] {
        Line line;
        for (std::vector<Placed>& more : carry) {
            more.insert(more.end(), carry_separators.begin(), carry_separators.end());
            std::stable_sort(more.begin(), more.end(), by_start);
            for (const Placed& p : more) {
                line.Put(p.start, p.text);
            }
            sink(line.Take());
        }
        carry.clear();
    };
    std::stable_sort(by_row.begin(), by_row.end(),
                     [](const Element* a, const Element* b) { return a->row < b->row; });
    for (auto first = by_row.begin(); first != by_row.end();) {
        const auto last =
            std::find_if(first, by_row.end(), [&](const Element* e) { return e->row != (*first)->row; });
        const std::span<const Element* const> elements(first, last);
        first = last;
        std::vector<std::string> titles;
        std::vector<std::string> after;
        std::vector<Placed> placed;
        std::vector<const Element*> headings_without_column;
        // The further lines of the row's wrapped labels; each also shows the row's separators.
        std::vector<std::vector<Placed>> wrapped;
        std::vector<Placed> separators;
        for (const Element* e : elements) {
            const auto kind = static_cast<ElementKind>(e->kind);
            if (!e->is_number && e->wrap != Wrap::None) {
                const std::vector<std::string> parts = WrapLabel(e->text, e->width);
                for (std::size_t i = 0; i < parts.size(); ++i) {
                    const int32_t start =
                        e->wrap == Wrap::Left ? e->position : e->position + e->width - Length(parts[i]);
                    if (i == 0) {
                        placed.push_back({start, parts[i]});
                        continue;
                    }
                    if (wrapped.size() < i) {
                        wrapped.resize(i);
                    }
                    wrapped[i - 1].push_back({start, parts[i]});
                }
                continue;
            }
            if (!e->is_number && kind == ElementKind::Rule) {
                Line line;
                line.Put(e->position, e->text);
                if (HasLetter(e->text)) {
                    titles.push_back(line.Take());
                } else {
                    after.push_back(line.Take());
                }
                continue;
            }
            std::string text = e->is_number ? NumberText(e->value, e->width, e->decimals, e->text) : e->text;
            const ColumnInfo& info = columns[e->column];
            int32_t start = 0;
            if (!e->is_number && kind == ElementKind::Heading && e->position == 0) {
                if (info.has_number) {
                    start = info.number_end - Length(text);
                } else if (info.has_text) {
                    start = info.text_start;
                } else {
                    headings_without_column.push_back(e);
                    continue;
                }
            } else if (!e->is_number && kind == ElementKind::Text && IsLabelColumn(info, *e)) {
                start = e->position;
            } else if (!e->is_number && kind == ElementKind::Text && e->row != 0 && info.text_rows > 1 &&
                       info.text_start == info.text_end && e->width == static_cast<int32_t>(e->text.size())) {
                // A column of texts at one position, each as wide as its bytes: left-aligned there (a
                // label of letters beyond ASCII takes fewer columns than bytes).
                start = e->position;
            } else {
                // Right-aligned within the width; a text longer than its width reaches to the left, and
                // the line moves it right of what is already there.
                start = e->position + e->width - Length(text);
            }
            if (!e->is_number && kind == ElementKind::Separator) {
                separators.push_back({start, text});
            }
            placed.push_back({start, std::move(text)});
        }
        if (!carry.empty()) {
            if (titles.empty() && wrapped.empty() && headings_without_column.empty() &&
                Free(placed, carry.front())) {
                placed.insert(placed.end(), carry.front().begin(), carry.front().end());
                carry.erase(carry.begin());
            } else {
                flush();
            }
        }
        for (std::string& title : titles) {
            sink(std::move(title));
        }
        std::stable_sort(placed.begin(), placed.end(), by_start);
        Line line;
        for (const Placed& p : placed) {
            line.Put(p.start, p.text);
        }
        for (const Element* e : headings_without_column) {
            line.Put(0, e->text);
        }
        if (!placed.empty() || !headings_without_column.empty()) {
            sink(line.Take());
        }
        if (!wrapped.empty()) {
            carry = std::move(wrapped);
            carry_separators = std::move(separators);
        }
        if (!after.empty()) {
            flush();
        }
        for (std::string& rule : after) {
            sink(std::move(rule));
        }
    }
    flush();
}

std::vector<std::string> RenderTableLines(const Item& table) {
    std::vector<std::string> lines;
    ForEachTableLine(table, [&](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

std::string ErrorLine(const Item& error) {
    if (error.list == kApplicationList) {
        return EscapeControls("korva: " + error.text);
    }
    if (error.list == catalogue::kModuleList) {
        return EscapeControls("korva: " + error.location + "TABULATE error " + std::to_string(error.number) +
                              ": " + error.text);
    }
    return EscapeControls("korva: " + error.location + "error " + std::to_string(error.number) + ": " +
                          error.text);
}

void RenderText(std::ostream& out, std::ostream& err, const std::deque<Item>& items, std::size_t first,
                std::size_t last) {
    bool blank_pending = false;
    RenderText(out, err, items, first, last, blank_pending);
}

void RenderText(std::ostream& out, std::ostream& err, const std::deque<Item>& items, std::size_t first,
                std::size_t last, bool& blank_pending) {
    last = std::min(last, items.size());
    // A table stands apart from what follows it on the output: one empty line before the next output
    // line, unless that line is empty itself. Errors go to the error stream and do not count.
    const auto write_line = [&](std::string_view line) {
        if (blank_pending && !line.empty()) {
            out << '\n';
        }
        blank_pending = false;
        out << EscapeControls(line) << '\n';
    };
    for (std::size_t i = first; i < last; ++i) {
        const Item& item = items[i];
        switch (item.kind) {
        case ItemKind::Error:
            out.flush();
            err << ErrorLine(item) << '\n';
            err.flush();
            break;
        case ItemKind::Message:
        case ItemKind::Note:
        case ItemKind::Line:
            write_line(TrimRight(item.text));
            break;
        case ItemKind::Table: {
            // Written as they are laid out: a table of millions of rows is not held as text too.
            bool any = false;
            ForEachTableLine(item, [&](std::string&& line) {
                write_line(line);
                any = true;
            });
            blank_pending = blank_pending || any;
            break;
        }
        }
    }
    out.flush();
}

} // namespace hostk::out
