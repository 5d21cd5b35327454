// The workbook's sheets (see xlsx_sheet.hpp).
#include "output/xlsx_sheet.hpp"

#include "hostkernel/user_error.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string_view>
#include <utility>

namespace hostk::out::xlsx {

namespace {

//! The most characters a cell holds (Excel's).
constexpr int kCellCharacters = 32767;

[[noreturn]] void Refused(std::string_view reason) {
    throw UserError(fmt::format("cannot write the workbook: {}", reason));
}

//! The first characters of text, for a message.
std::string Start(const std::string& text) {
    constexpr std::size_t kShown = 40;
    if (text.size() <= kShown) {
        return text;
    }
    std::size_t end = kShown;
    // If the byte at the cut continues a letter, the cut moves back to the letter's first byte: a
    // two-byte letter at bytes 39 and 40 is left out whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end; // not inside a letter of UTF-8
    }
    return text.substr(0, end) + "...";
}

} // namespace

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        std::string reason = lxw_strerror(error);
        if (!reason.empty() && reason.back() == '.') {
            reason.pop_back();
        }
        Refused(reason);
    }
}

Book::Book(const std::string& path, SheetLimits limits) : book_(workbook_new(path.c_str())), limits_(limits) {
    if (book_ == nullptr) {
        Refused("the file cannot be made");
    }
    bold_ = workbook_add_format(book_);
    if (bold_ == nullptr) {
        // A constructor that throws gets no destructor call, so the workbook is freed here.
        lxw_workbook_free(book_);
        Refused("no memory for a format");
    }
    format_set_bold(bold_);
}

Book::~Book() {
    if (book_ != nullptr) {
        lxw_workbook_free(book_); // not closed: an error left it unwritten
    }
}

lxw_worksheet* Book::AddSheet(const std::string& base, std::string& name) {
    for (int n = 1;; ++n) {
        const std::string suffix = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
        // The base is shortened to make room for the suffix: a base of 31 characters keeps 27
        // before " (2)".
        name = base.substr(0, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
        // The insertion both tests the name and reserves it, so later sheets of every run in this
        // workbook avoid it.
        if (names_.insert(name).second) {
            break;
        }
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (sheet == nullptr) {
        Refused("the sheet \"" + name + "\" cannot be added");
    }
    return sheet;
}

lxw_format* Book::Decimals(int32_t decimals) {
    // One format per number of decimals is made and then shared by all cells that use it; 3 gives
    // the code "0.000". The workbook owns the formats.
    auto it = formats_.find(decimals);
    if (it == formats_.end()) {
        lxw_format* f = workbook_add_format(book_);
        if (f == nullptr) {
            Refused("no memory for a format");
        }
        const std::string code =
            decimals <= 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
        format_set_num_format(f, code.c_str());
        it = formats_.emplace(decimals, f).first;
    }
    return it->second;
}

void Book::Close() {
    // The pointer is cleared before the call, so the destructor does not free the workbook a
    // second time, even when Check throws.
    lxw_workbook* book = std::exchange(book_, nullptr);
    Check(workbook_close(book)); // frees the workbook, written or not
}

Sheet::Sheet(Book& book, std::string base) : book_(book), base_(std::move(base)) {
    sheet_ = book_.AddSheet(base_, name_);
}

// Runs before a cell is written, as it may replace sheet_ and reset row_. Since row_ changes only
// between rows, a row is not split over two sheets. The part's first sheet is named after a
// possible move, so a part that begins on a full sheet is recorded on the new one.
void Sheet::Room(lxw_col_t col) {
    if (col >= book_.Limits().columns) {
        Refused(fmt::format("a table has more columns than a sheet holds ({})", book_.Limits().columns));
    }
    if (row_ >= book_.Limits().rows) {
        Continue();
    }
    if (part_first_.empty()) {
        part_first_ = name_;
    }
}

void Sheet::Text(lxw_col_t col, const std::string& text, bool bold) {
    Room(col);
    const lxw_error error =
        worksheet_write_string(sheet_, row_, col, text.c_str(), bold ? book_.Bold() : nullptr);
    // This error gets its own message, which shows the start of the text so that the user can find
    // it; the others go through Check.
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
        Refused(fmt::format("the text \"{}\" is longer than a cell holds ({} characters); a text, HTML or "
                            "JSON report holds it",
                            Start(text), kCellCharacters));
    }
    Check(error);
    Widen(col, text.size());
    if (capturing_) {
        heading_row_.push_back({col, text, bold});
    }
}

void Sheet::Number(lxw_col_t col, const nlohmann::json& value, int32_t decimals) {
    // A value that is no number leaves the cell empty and does not open a further sheet. Numbers
    // are not added to a captured heading, which holds text only.
    if (value.is_number()) {
        Room(col);
        Check(worksheet_write_number(sheet_, row_, col, value.get<double>(), book_.Decimals(decimals)));
        Widen(col, 10);
    }
}

void Sheet::NextRow() {
    ++row_;
    if (capturing_) {
        // A row without text is kept too, so blank lines of the heading come back on the next
        // sheet.
        heading_.push_back(std::move(heading_row_));
        heading_row_.clear();
    }
}

void Sheet::KeepHeading(std::size_t rows) {
    // The smaller count is taken because resize would otherwise add empty rows.
    heading_.resize(std::min(rows, heading_.size()));
}

void Sheet::Continue() {
    // Widths belong to the sheet being left, so they are set before sheet_ changes and then
    // cleared.
    Finish();
    widths_.clear();
    sheet_ = book_.AddSheet(base_, name_);
    row_ = 0;
    part_continued_ = !part_first_.empty(); // else the part starts on this sheet
    // The heading again, when it leaves room for a row of its table.
    if (heading_.size() + 1 < book_.Limits().rows) {
        // Written directly and not through Text, which would capture the heading a second time
        // while capturing is on.
        for (const std::vector<Cell>& line : heading_) {
            for (const Cell& c : line) {
                Check(worksheet_write_string(sheet_, row_, c.col, c.text.c_str(),
                                             c.bold ? book_.Bold() : nullptr));
                Widen(c.col, c.text.size());
            }
            ++row_;
        }
    }
}

void Sheet::BeginPart() {
    part_first_.clear(); // named at the part's first cell
    part_continued_ = false;
}

std::string Sheet::EndPart(const std::string& what) {
    if (!part_continued_) {
        return std::string();
    }
    const std::string note =
        fmt::format("{} goes on from sheet \"{}\" to sheet \"{}\": a sheet holds {} rows "
                    "and {} columns.",
                    what, part_first_, name_, book_.Limits().rows, book_.Limits().columns);
    // The note must not become part of a heading, so capturing is off while it is written.
    const bool capturing = std::exchange(capturing_, false);
    Text(0, note);
    NextRow();
    capturing_ = capturing;
    BeginPart();
    return note;
}

void Sheet::Finish() {
    for (const auto& [col, width] : widths_) {
        // Two characters of margin, at most 60 in all: a longest text of 10 bytes gives 12, one of
        // 80 gives 60. It needs the sheet alive, so the last call comes before Book::Close.
        Check(worksheet_set_column(sheet_, col, col, std::min<double>(60.0, static_cast<double>(width) + 2.0),
                                   nullptr));
    }
}

void Sheet::Widen(lxw_col_t col, std::size_t width) {
    auto& w = widths_[col];
    w = std::max(w, width);
}

} // namespace hostk::out::xlsx
