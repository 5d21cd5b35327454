// The plain-text renderer.
#include "catalogue_numbers.hpp"
#include "output/render.hpp"
#include "output/text_format.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <ostream>

namespace hostk::out {

namespace {

bool HasLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

int32_t Length(std::string_view text) {
    return static_cast<int32_t>(text.size());
}

//! What the data rows tell about one column index.
struct ColumnInfo {
    bool has_number = false;
    int32_t number_end = 0; //!< largest position + width of its numbers
    bool has_text = false;
    int32_t text_start = INT_MAX;                                 //!< smallest position of its texts
    std::map<int32_t, std::vector<const Element*>> labels_by_row; //!< its texts, by row
};

//! One output line under construction.
class Line {
  public:
    //! Puts text with its first character at start (leading blanks of text count), shifted right when it
    //! would overlap or touch what is already on the line: two texts keep a blank between them.
    void Put(int32_t start, std::string_view text) {
        const auto lead = text.find_first_not_of(' ');
        if (lead == std::string_view::npos) {
            return;
        }
        const std::string_view visible = TrimRight(text.substr(lead));
        int32_t at = std::max(0, start + static_cast<int32_t>(lead));
        const int32_t used = Length(TrimRight(text_));
        if (used > 0 && at <= used) {
            at = used + 1;
        }
        const auto end = static_cast<std::size_t>(at) + visible.size();
        if (text_.size() < end) {
            text_.resize(end, ' ');
        }
        text_.replace(static_cast<std::size_t>(at), visible.size(), visible);
    }
    bool Empty() const { return text_.empty(); }
    std::string Take() { return std::string(TrimRight(text_)); }

  private:
    std::string text_;
};

//! True when heading, a text of the first row, heads a column of labels: every element of its column in
//! the other rows is a text with letters, left-aligned (as wide as its text) at the heading's position.
//! Only a text with a letter heads a column of labels; a formatted number stays right-aligned.
bool IsLabelColumn(const ColumnInfo& info, const Element& heading) {
    if (info.has_number || heading.row != 0 || !HasLetter(heading.text)) {
        return false;
    }
    bool any = false;
    for (const auto& [row, elements] : info.labels_by_row) {
        if (row == heading.row) {
            continue;
        }
        for (const Element* e : elements) {
            if (e->position != heading.position || e->width != Length(e->text) || !HasLetter(e->text)) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

struct Placed {
    int32_t start;
    std::string text;
};

} // namespace

std::vector<std::string> RenderTableLines(const Item& table) {
    std::map<int32_t, ColumnInfo> columns;
    std::map<int32_t, std::vector<const Element*>> rows;
    for (const Element& e : table.elements) {
        rows[e.row].push_back(&e);
        ColumnInfo& info = columns[e.column];
        if (e.is_number) {
            info.has_number = true;
            info.number_end = std::max(info.number_end, e.position + e.width);
        } else if (e.kind == static_cast<int32_t>(ElementKind::Text) && !Trim(e.text).empty()) {
            info.has_text = true;
            info.text_start = std::min(info.text_start, e.position);
            info.labels_by_row[e.row].push_back(&e);
        }
    }

    std::vector<std::string> lines;
    for (const auto& [row, elements] : rows) {
        std::vector<std::string> after;
        std::vector<Placed> placed;
        std::vector<const Element*> headings_without_column;
        for (const Element* e : elements) {
            const auto kind = static_cast<ElementKind>(e->kind);
            if (!e->is_number && kind == ElementKind::Rule) {
                Line line;
                line.Put(e->position, e->text);
                if (HasLetter(e->text)) {
                    lines.push_back(line.Take());
                } else {
                    after.push_back(line.Take());
                }
                continue;
            }
            std::string text = e->is_number ? FormatValue(e->value, e->width, e->decimals) : e->text;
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
            } else {
                // Right-aligned within the width; a text longer than its width reaches to the left, and
                // the line moves it right of what is already there.
                start = e->position + e->width - Length(text);
            }
            placed.push_back({start, std::move(text)});
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.start < b.start; });
        Line line;
        for (const Placed& p : placed) {
            line.Put(p.start, p.text);
        }
        for (const Element* e : headings_without_column) {
            line.Put(0, e->text);
        }
        if (!placed.empty() || !headings_without_column.empty()) {
            lines.push_back(line.Take());
        }
        lines.insert(lines.end(), after.begin(), after.end());
    }
    return lines;
}

std::string ErrorLine(const Item& error) {
    if (error.list == kApplicationList) {
        return "korva: " + error.text;
    }
    if (error.list == catalogue::kModuleList) {
        return "korva: " + error.location + "TABULATE error " + std::to_string(error.number) + ": " +
               error.text;
    }
    return "korva: " + error.location + "error " + std::to_string(error.number) + ": " + error.text;
}

void RenderText(std::ostream& out, std::ostream& err, const std::deque<Item>& items, std::size_t first,
                std::size_t last) {
    last = std::min(last, items.size());
    // A table stands apart from what follows it on the output: one empty line before the next output
    // line, unless that line is empty itself. Errors go to the error stream and do not count.
    bool blank_pending = false;
    const auto write_line = [&](std::string_view line) {
        if (blank_pending && !line.empty()) {
            out << '\n';
        }
        blank_pending = false;
        out << line << '\n';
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
            const std::vector<std::string> lines = RenderTableLines(item);
            for (const std::string& line : lines) {
                write_line(line);
            }
            blank_pending = blank_pending || !lines.empty();
            break;
        }
        }
    }
    out.flush();
}

} // namespace hostk::out
