// The workbook renderer (libxlsxwriter): one sheet per command, its tables as data (json_tables.hpp).
//
// A sheet holds the command's items in order: messages, notes and lines as text in column A; each
// printed table as its title (bold), its factors (real names and variable labels), then per layer its
// layer levels and a grid: the column factor's level labels across, the row factor's down, the cells as
// numbers with the table's decimals as their format, the row margins to the right and the column margins
// below; a statistics table as its rows of name and numbers; a listing as its records. Labels are written
// in full. Items outside any command go to a first sheet "Session".
//
// Nothing is cut at a sheet's end (xlsx_sheet.hpp): a command's output that fills its sheet goes on to
// "Command N (2)" and so on, a table's headings repeated at the top; a grid wider than a sheet goes on in
// blocks of columns, each block on a sheet of its own with the row labels again. A table that goes on over
// sheets gets a line below it naming the sheets, and the same line is returned as a note.
#include "hostkernel/user_error.hpp"
#include "missing.hpp"
#include "output/json_tables.hpp"
#include "output/render.hpp"
#include "output/xlsx_check.hpp"
#include "output/xlsx_sheet.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <xlsxwriter.h>

namespace hostk::out {

namespace {

using nlohmann::json;
using xlsx::Sheet;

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

    // The grid's columns: the column levels, then the row margins. A grid wider than a sheet goes on in
    // blocks of columns, each on a sheet of its own with the row labels again in column A.
    const LevelLabels column_labels(columns);
    std::vector<std::string> col_dumps;
    std::vector<std::string> headings;
    for (const json& k : col_keys) {
        col_dumps.push_back(k.dump());
        headings.push_back(column_labels.Of(k));
    }
    headings.insert(headings.end(), right.begin(), right.end());
    const std::size_t ncol = col_keys.size();
    const std::size_t block = s.Columns() - 1;
    const std::optional<LevelLabels> row_labels =
        rows != nullptr ? std::optional<LevelLabels>(LevelLabels(*rows)) : std::nullopt;
    const std::size_t heading_rows = s.Captured();
    for (std::size_t first = 0; first == 0 || first < headings.size(); first += block) {
        const std::size_t last = std::min(headings.size(), first + block);
        const auto col = [&](std::size_t j) { return static_cast<lxw_col_t>(j - first + 1); };
        if (first > 0) {
            s.KeepHeading(heading_rows);
            s.Continue();
        }
        s.Capture(true);
        s.Text(0, row_name, true);
        for (std::size_t j = first; j < last; ++j) {
            s.Text(col(j), headings[j], true);
        }
        s.NextRow();
        s.Capture(false);
        for (const json& rk : row_keys) {
            if (row_labels) {
                s.Text(0, row_labels->Of(rk));
            } else if (rk.is_string()) {
                s.Text(0, rk.get<std::string>());
            }
            const std::string row_dump = rk.dump();
            for (std::size_t j = first; j < last; ++j) {
                if (j < ncol) {
                    const auto it = cells.find({row_dump, col_dumps[j]});
                    if (it != cells.end()) {
                        s.Number(col(j), it->second, decimals);
                    }
                    continue;
                }
                const std::string& h = right[j - ncol];
                const auto it = rows != nullptr ? row_margins.find({row_dump, h}) : own.find({h, ""});
                if (it != (rows != nullptr ? row_margins.end() : own.end())) {
                    s.Number(col(j), it->second, margin_decimals(h));
                }
            }
            s.NextRow();
        }
        for (const std::string& h : bottom) {
            s.Text(0, h, true);
            for (std::size_t j = first; j < last; ++j) {
                if (j < ncol) {
                    const auto it = col_margins.find({col_dumps[j], h});
                    if (it != col_margins.end()) {
                        s.Number(col(j), it->second, margin_decimals(h));
                    }
                    continue;
                }
                // The table's own margins stand where the row margins cross this line.
                const std::string& across = right[j - ncol];
                const std::string key = across == h ? h : h + " / " + across;
                const auto it = own.find({key, ""});
                if (it != own.end()) {
                    s.Number(col(j), it->second, margin_decimals(across == h ? h : across));
                }
            }
            s.NextRow();
        }
    }
    s.KeepHeading(heading_rows);
}

//! Writes a result; its title and factors (and then the heading of its statistics, records or layer)
//! stand again at the top of each further sheet it goes on to.
void WriteResult(Sheet& s, const json& r) {
    const std::string kind = r["kind"];
    s.Capture(true);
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
    const std::size_t title_rows = s.Captured();
    const int32_t decimals = r["decimals"].get<int32_t>();
    if (kind == "statistics") {
        const std::vector<std::string> keys = r["columns"].get<std::vector<std::string>>();
        s.Text(0, "statistic", true);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            s.Text(static_cast<lxw_col_t>(i + 1), keys[i], true);
        }
        s.NextRow();
        s.Capture(false);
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
        s.Capture(false);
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
        s.Capture(false);
        const json& layers = r["layers"];
        if (layers.empty()) {
            WriteGrid(s, r, json());
        }
        for (const json& layer : layers) {
            std::string heading = "Layer:";
            for (const json& level : layer["levels"]) {
                heading += " " + level["name"].get<std::string>() + " = " + level["label"].get<std::string>();
            }
            s.KeepHeading(title_rows);
            s.Capture(true);
            s.Text(0, heading, true);
            s.NextRow();
            s.Capture(false);
            if (layer["empty"].get<bool>()) {
                s.Text(0, "This layer is empty.");
                s.NextRow();
            } else {
                WriteGrid(s, r, layer);
            }
        }
    }
    s.Capture(false);
    s.KeepHeading(0);
}

std::string PlainText(const Item& item) {
    return item.kind == ItemKind::Error ? ErrorLine(item) : item.text;
}

//! The temporary file the workbook is written to before it is copied into the output stream.
struct TempPath {
    std::string path;
    TempPath() {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error) {
            throw UserError("cannot write the workbook: there is no folder for temporary files (" +
                            error.message() + ")");
        }
        path = (folder / "korva-workbook-XXXXXX").string();
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            throw UserError("cannot write the workbook: no temporary file can be made in " + folder.string() +
                            " (" + std::strerror(errno) + ")");
        }
        ::close(fd);
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    ~TempPath() { std::remove(path.c_str()); }
};

} // namespace

std::vector<std::string> RenderWorkbook(std::ostream& out, const std::deque<Item>& items,
                                        SheetLimits limits) {
    const std::vector<TableResult> results = TableResults(items, &ModelFacts);
    std::set<std::size_t> covered;
    for (const TableResult& r : results) {
        covered.insert(r.covers.begin(), r.covers.end());
    }
    std::vector<std::string> notes;
    TempPath temp;
    {
        xlsx::Book book(temp.path, limits);
        std::optional<xlsx::Sheet> s;
        const auto end_part = [&](const std::string& what) {
            if (std::string note = s->EndPart(what); !note.empty()) {
                notes.push_back(std::move(note));
            }
        };
        const auto end_sheet = [&] {
            end_part("The output of this command");
            s->Finish();
        };
        int32_t sheet_batch = -1;
        auto next = results.begin();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (!s || (item.batch != 0 && item.batch != sheet_batch)) {
                if (s) {
                    end_sheet();
                }
                s.emplace(book, item.batch == 0 ? "Session" : "Command " + std::to_string(item.batch));
                sheet_batch = item.batch;
            }
            if (covered.count(i) == 0 && item.kind == ItemKind::Table) {
                ForEachTableLine(item, [&](std::string&& line) {
                    s->Text(0, line);
                    s->NextRow();
                });
            } else if (covered.count(i) == 0 && PlainText(item).find_first_not_of(' ') != std::string::npos) {
                s->Text(0, PlainText(item));
                s->NextRow();
            }
            for (; next != results.end() && next->after == i; ++next) {
                end_part("The output of this command");
                s->BeginPart();
                try {
                    WriteResult(*s, next->object);
                    end_part(std::string("The table \"") + Title(next->object["kind"].get<std::string>()) +
                             "\"");
                    s->NextRow();
                } catch (const json::exception&) {
                    // A result of a shape the sheet does not know (a model the module never makes): its
                    // table's lines stay on the sheet, the data block is left out.
                    s->Capture(false);
                    s->KeepHeading(0);
                }
            }
        }
        if (!s) {
            s.emplace(book, "Session");
        }
        end_sheet();
        book.Close();
    }
    std::ifstream in(temp.path, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code size_error;
    if (!in.is_open() || archive.size() != std::filesystem::file_size(temp.path, size_error) || size_error) {
        throw UserError("cannot write the workbook: its temporary file " + temp.path +
                        " cannot be read back");
    }
    if (const std::string fault = xlsx::IncompletePart(archive); !fault.empty()) {
        throw UserError("cannot write the workbook: " + fault +
                        " (the folder of temporary files is full, or a file size limit was reached)");
    }
    // A stream that refuses the copy keeps its failure for its owner (the report's commit, or standard
    // output's check at the end), which names the reason.
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.flush();
    return notes;
}

} // namespace hostk::out
