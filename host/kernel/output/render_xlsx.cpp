// The workbook renderer (libxlsxwriter): one sheet per command, its tables as data (json_tables.hpp).
//
// A sheet holds the command's items in order: messages, notes and lines as text in column A; each
// printed table as its title (bold), its factors (real names and variable labels), then per layer its
// layer levels and a grid: the column factor's level labels across, the row factor's down, the cells as
// numbers with the table's decimals as their format, the row margins to the right and the column margins
// below; a statistics table as its rows of name and numbers; a listing as its records. Labels are written
// in full. Items outside any command go to a first sheet "Session".
#include "missing.hpp"
#include "output/json_tables.hpp"
#include "output/render.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <unistd.h>
#include <unordered_map>
#include <xlsxwriter.h>

namespace hostk::out {

namespace {

using nlohmann::json;

//! Writes one sheet row by row.
class Sheet {
  public:
    Sheet(lxw_workbook* book, lxw_worksheet* sheet, lxw_format* bold)
        : book_(book), sheet_(sheet), bold_(bold) {}

    void Text(lxw_col_t col, const std::string& text, bool bold = false) {
        worksheet_write_string(sheet_, row_, col, text.c_str(), bold ? bold_ : nullptr);
        Widen(col, text.size());
    }
    void Number(lxw_col_t col, const json& value, int32_t decimals) {
        if (value.is_number()) {
            worksheet_write_number(sheet_, row_, col, value.get<double>(), Format(decimals));
            Widen(col, 10);
        }
    }
    //! A code or label cell: numbers as numbers (whole, no decimals), texts as texts.
    void Value(lxw_col_t col, const json& value) {
        if (value.is_number()) {
            Number(col, value, 0);
        } else if (value.is_string()) {
            Text(col, value.get<std::string>());
        }
    }
    void NextRow(lxw_row_t rows = 1) { row_ += rows; }
    void Finish() {
        for (const auto& [col, width] : widths_) {
            worksheet_set_column(sheet_, col, col, std::min<double>(60.0, static_cast<double>(width) + 2.0),
                                 nullptr);
        }
    }

  private:
    lxw_format* Format(int32_t decimals) {
        auto it = formats_.find(decimals);
        if (it == formats_.end()) {
            lxw_format* f = workbook_add_format(book_);
            const std::string code =
                decimals <= 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
            format_set_num_format(f, code.c_str());
            it = formats_.emplace(decimals, f).first;
        }
        return it->second;
    }
    void Widen(lxw_col_t col, std::size_t width) {
        auto& w = widths_[col];
        w = std::max(w, width);
    }

    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    lxw_format* bold_;
    lxw_row_t row_ = 0;
    std::map<int32_t, lxw_format*> formats_;
    std::map<lxw_col_t, std::size_t> widths_;
};

//! A factor's labels by code: the first level listed with the code, the code as text when none is (an
//! index, so that a table of a million levels is written in one pass).
class LevelLabels {
  public:
    explicit LevelLabels(const json& factor) {
        for (const json& level : factor["levels"]) {
            by_code_.emplace(level["code"].dump(), level["label"].get<std::string>());
        }
    }
    std::string Of(const json& code) const {
        const auto it = by_code_.find(code.dump());
        if (it != by_code_.end()) {
            return it->second;
        }
        return code.is_string() ? code.get<std::string>() : code.dump();
    }

  private:
    std::unordered_map<std::string, std::string> by_code_;
};

std::string FactorLine(const json& f) {
    std::string line = f["name"].get<std::string>();
    if (f["label"].is_string()) {
        line += " (" + f["label"].get<std::string>() + ")";
    }
    return line;
}

const char* Title(const std::string& kind) {
    static const std::map<std::string, const char*> titles = {
        {"frequencies", "Frequencies"},
        {"percentages", "Percentages of the table total"},
        {"row_percentages", "Row percentages"},
        {"column_percentages", "Column percentages"},
        {"expected", "Expected frequencies"},
        {"residuals", "Residuals (observed minus expected)"},
        {"standardized_residuals", "Standardized residuals"},
        {"confidence_intervals", "Simultaneous confidence intervals of the cell percentages"},
        {"adjusted_residuals", "Adjusted residuals"},
        {"statistics", "Statistics"},
        {"listing", "Cell listing"}};
    const auto it = titles.find(kind);
    return it == titles.end() ? "Table" : it->second;
}

//! True when every layer factor's code of the record is that of the layer.
bool InLayer(const json& record, const json& layer) {
    if (layer.is_null()) {
        return true;
    }
    for (const json& level : layer["levels"]) {
        const std::string name = level["name"].get<std::string>();
        if (!record.contains(name) || record[name] != level["code"]) {
            return false;
        }
    }
    return true;
}

void WriteGrid(Sheet& s, const json& r, const json& layer) {
    const json& factors = r["factors"];
    const std::size_t n = factors.size();
    const int32_t decimals = r["decimals"].get<int32_t>();
    const json& columns = factors[n - 1];
    const json* rows = n >= 2 ? &factors[n - 2] : nullptr;
    const std::string col_name = columns["name"];
    const std::string row_name = rows != nullptr ? (*rows)["name"].get<std::string>() : std::string();
    const bool bounds = r["kind"] == "confidence_intervals";

    // Row keys in order: the row factor's codes (or the bounds, or one row).
    std::vector<json> row_keys;
    if (rows != nullptr) {
        for (const json& level : (*rows)["levels"]) {
            row_keys.push_back(level["code"]);
        }
    } else if (bounds) {
        row_keys = {"upper", "lower"};
    } else {
        row_keys = {nullptr};
    }
    std::vector<json> col_keys;
    for (const json& level : columns["levels"]) {
        col_keys.push_back(level["code"]);
    }
    const auto row_of = [&](const json& rec) -> json {
        return rows != nullptr ? rec.value(row_name, json()) : bounds ? rec.value("bound", json()) : json();
    };
    std::map<std::pair<std::string, std::string>, json> cells;
    for (const json& c : r["cells"]) {
        if (InLayer(c, layer)) {
            cells[{row_of(c).dump(), c.value(col_name, json()).dump()}] = c["value"];
        }
    }
    // Margins: by the row (row margins), by the column (column margins), or neither (the table's own).
    std::vector<std::string> right;  // headings of row margins, in order
    std::vector<std::string> bottom; // headings of column margins, in order
    std::map<std::pair<std::string, std::string>, json> row_margins, col_margins, own;
    const auto add = [](std::vector<std::string>& list, const std::string& h) {
        if (std::find(list.begin(), list.end(), h) == list.end()) {
            list.push_back(h);
        }
    };
    for (const json& m : r.value("margins", json::array())) {
        if (!InLayer(m, layer)) {
            continue;
        }
        const std::string heading = m["margin"];
        if (rows != nullptr && m.contains(row_name)) {
            add(right, heading);
            row_margins[{m[row_name].dump(), heading}] = m["value"];
        } else if (m.contains(col_name)) {
            add(bottom, heading);
            col_margins[{m[col_name].dump(), heading}] = m["value"];
        } else {
            own[{heading, ""}] = m["value"];
        }
    }
    if (rows == nullptr) {
        for (const auto& [k, v] : own) {
            add(right, k.first);
        }
    }
    const auto margin_decimals = [&](const std::string& heading) {
        return heading == "Count" ? 0 : decimals;
    };

    s.Text(0, row_name, true);
    lxw_col_t col = 1;
    const LevelLabels column_labels(columns);
    for (const json& k : col_keys) {
        s.Text(col++, column_labels.Of(k), true);
    }
    for (const std::string& h : right) {
        s.Text(col++, h, true);
    }
    s.NextRow();
    const std::optional<LevelLabels> row_labels =
        rows != nullptr ? std::optional<LevelLabels>(LevelLabels(*rows)) : std::nullopt;
    for (const json& rk : row_keys) {
        if (row_labels) {
            s.Text(0, row_labels->Of(rk));
        } else if (rk.is_string()) {
            s.Text(0, rk.get<std::string>());
        }
        col = 1;
        for (const json& ck : col_keys) {
            const auto it = cells.find({rk.dump(), ck.dump()});
            if (it != cells.end()) {
                s.Number(col, it->second, decimals);
            }
            ++col;
        }
        for (const std::string& h : right) {
            const auto it = rows != nullptr ? row_margins.find({rk.dump(), h}) : own.find({h, ""});
            if (it != (rows != nullptr ? row_margins.end() : own.end())) {
                s.Number(col, it->second, margin_decimals(h));
            }
            ++col;
        }
        s.NextRow();
    }
    for (const std::string& h : bottom) {
        s.Text(0, h, true);
        col = 1;
        for (const json& ck : col_keys) {
            const auto it = col_margins.find({ck.dump(), h});
            if (it != col_margins.end()) {
                s.Number(col, it->second, margin_decimals(h));
            }
            ++col;
        }
        // The table's own margins stand where the row margins cross this line.
        for (const std::string& across : right) {
            const std::string key = across == h ? h : h + " / " + across;
            const auto it = own.find({key, ""});
            if (it != own.end()) {
                s.Number(col, it->second, margin_decimals(across == h ? h : across));
            }
            ++col;
        }
        s.NextRow();
    }
}

void WriteResult(Sheet& s, const json& r) {
    const std::string kind = r["kind"];
    s.Text(0, Title(kind), true);
    s.NextRow();
    // The BY group's message stands before the group's tables; a statistics table follows its table.
    const json& factors = r["factors"];
    for (const json& f : factors) {
        if (kind != "statistics") {
            s.Text(0, FactorLine(f));
            s.NextRow();
        }
    }
    const int32_t decimals = r["decimals"].get<int32_t>();
    if (kind == "statistics") {
        const std::vector<std::string> keys = r["columns"].get<std::vector<std::string>>();
        s.Text(0, "statistic", true);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            s.Text(static_cast<lxw_col_t>(i + 1), keys[i], true);
        }
        s.NextRow();
        for (const json& row : r["statistics"]) {
            s.Text(0, row["statistic"].get<std::string>());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                s.Number(static_cast<lxw_col_t>(i + 1), row.value(keys[i], json()), decimals);
            }
            s.NextRow();
        }
    } else if (kind == "listing") {
        const std::vector<std::string> keys = r["columns"].get<std::vector<std::string>>();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            s.Text(static_cast<lxw_col_t>(i), keys[i], true);
        }
        s.NextRow();
        std::vector<LevelLabels> factor_labels;
        for (const json& f : factors) {
            factor_labels.emplace_back(f);
        }
        for (const json& rec : r["cells"]) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const auto col = static_cast<lxw_col_t>(i);
                const json v = rec.value(keys[i], json());
                const auto factor = std::find_if(factors.begin(), factors.end(),
                                                 [&](const json& f) { return f["name"] == keys[i]; });
                if (factor != factors.end()) {
                    s.Text(col, factor_labels[static_cast<std::size_t>(factor - factors.begin())].Of(v));
                } else {
                    s.Number(col, v, keys[i] == "freq" || keys[i] == "cum_freq" ? 0 : decimals);
                }
            }
            s.NextRow();
        }
    } else if (!factors.empty()) {
        const json& layers = r["layers"];
        if (layers.empty()) {
            WriteGrid(s, r, json());
        }
        for (const json& layer : layers) {
            std::string heading = "Layer:";
            for (const json& level : layer["levels"]) {
                heading += " " + level["name"].get<std::string>() + " = " + level["label"].get<std::string>();
            }
            s.Text(0, heading, true);
            s.NextRow();
            if (layer["empty"].get<bool>()) {
                s.Text(0, "This layer is empty.");
                s.NextRow();
            } else {
                WriteGrid(s, r, layer);
            }
        }
    }
    s.NextRow();
}

std::string PlainText(const Item& item) {
    return item.kind == ItemKind::Error ? ErrorLine(item) : item.text;
}

//! The temporary file the workbook is written to before it is copied into the output stream.
struct TempPath {
    std::string path;
    TempPath() {
        path = (std::filesystem::temp_directory_path() / "korva-workbook-XXXXXX").string();
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            throw std::runtime_error("cannot make a temporary file for the workbook");
        }
        ::close(fd);
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    ~TempPath() { std::remove(path.c_str()); }
};

} // namespace

void RenderWorkbook(std::ostream& out, const std::deque<Item>& items) {
    const std::vector<TableResult> results = TableResults(items, &ModelFacts);
    std::set<std::size_t> covered;
    for (const TableResult& r : results) {
        covered.insert(r.covers.begin(), r.covers.end());
    }
    TempPath temp;
    lxw_workbook* book = workbook_new(temp.path.c_str());
    if (book == nullptr) {
        throw std::runtime_error("cannot write the workbook");
    }
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    std::vector<Sheet> sheets;
    std::set<std::string> names; // a sheet name taken twice gives no sheet: each name is made unique
    const auto add_sheet = [&](std::string name) {
        const std::string base = name;
        for (int n = 2; !names.insert(name).second; ++n) {
            name = base + " (" + std::to_string(n) + ")";
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
        if (sheet == nullptr) {
            throw std::runtime_error("cannot write the workbook");
        }
        sheets.emplace_back(book, sheet, bold);
    };
    int32_t sheet_batch = -1;
    auto next = results.begin();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (sheets.empty() || (item.batch != 0 && item.batch != sheet_batch)) {
            const std::string name = item.batch == 0 ? "Session" : "Command " + std::to_string(item.batch);
            if (!sheets.empty()) {
                sheets.back().Finish();
            }
            add_sheet(name);
            sheet_batch = item.batch;
        }
        Sheet& s = sheets.back();
        if (covered.count(i) == 0 && item.kind == ItemKind::Table) {
            for (const std::string& line : RenderTableLines(item)) {
                s.Text(0, line);
                s.NextRow();
            }
        } else if (covered.count(i) == 0 && PlainText(item).find_first_not_of(' ') != std::string::npos) {
            s.Text(0, PlainText(item));
            s.NextRow();
        }
        for (; next != results.end() && next->after == i; ++next) {
            try {
                WriteResult(s, next->object);
            } catch (const json::exception&) {
                // A result of a shape the sheet does not know (a model the module never makes): its
                // table's lines stay on the sheet, the data block is left out.
            }
        }
    }
    if (sheets.empty()) {
        add_sheet("Session");
    }
    sheets.back().Finish();
    if (workbook_close(book) != LXW_NO_ERROR) {
        throw std::runtime_error("cannot write the workbook");
    }
    std::ifstream in(temp.path, std::ios::binary);
    out << in.rdbuf();
    out.flush();
}

} // namespace hostk::out
