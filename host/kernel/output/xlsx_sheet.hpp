// The workbook's sheets as the renderer (render_xlsx.cpp) fills them: cells written row by row, a run of
// sheets per command that goes on to a further sheet where one is full, and every libxlsxwriter result
// checked.
//
// Owner: host kernel output. Callers: render_xlsx.cpp.
//
// A sheet holds SheetLimits rows and columns (Excel's: 1,048,576 and 16,384). A write past the last row
// goes to a new sheet of the run, named after the first with " (2)", " (3)", ... (unique in the workbook,
// within Excel's 31 characters), and the rows captured as the current heading (a table's title, factors,
// layer and column headings) are written again at its top. A write past the last column, or any call
// libxlsxwriter refuses, throws UserError ("cannot write the workbook: reason"): no cell is left out
// silently.
#pragma once

#include "output/render.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace hostk::out::xlsx {

//! The workbook: its file, sheet names and formats.
class Book {
  public:
    Book(const std::string& path, SheetLimits limits);
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;
    ~Book();

    //! A new sheet named base, or base " (n)" with the first n that is free, cut to 31 characters.
    lxw_worksheet* AddSheet(const std::string& base, std::string& name);
    lxw_format* Bold() const { return bold_; }
    //! The number format of decimals places (0: whole numbers).
    lxw_format* Decimals(int32_t decimals);
    const SheetLimits& Limits() const { return limits_; }
    //! Writes the file; the workbook takes no more cells.
    void Close();

  private:
    lxw_workbook* book_;
    lxw_format* bold_ = nullptr;
    SheetLimits limits_;
    std::set<std::string> names_;
    std::map<int32_t, lxw_format*> formats_;
};

//! Throws UserError naming what was refused when error is not LXW_NO_ERROR.
void Check(lxw_error error);

//! One command's run of sheets, written row by row.
class Sheet {
  public:
    Sheet(Book& book, std::string base);

    void Text(lxw_col_t col, const std::string& text, bool bold = false);
    //! A number with decimals places; nothing for a value that is no number.
    void Number(lxw_col_t col, const nlohmann::json& value, int32_t decimals);
    void NextRow();
    //! The columns a sheet holds.
    lxw_col_t Columns() const { return book_.Limits().columns; }

    //! While on, the rows written are kept as the heading written again at the top of a further sheet.
    void Capture(bool on) { capturing_ = on; }
    //! Heading rows kept so far.
    std::size_t Captured() const { return heading_.size(); }
    //! Keeps the first rows of the heading only.
    void KeepHeading(std::size_t rows);

    //! The next row goes on a new sheet of the run, below the heading.
    void Continue();
    //! Starts a part of the output (a table) whose continuation over sheets EndPart notes.
    void BeginPart();
    //! When the part went on over further sheets, writes a line saying so below it and returns the line;
    //! otherwise returns "".
    std::string EndPart(const std::string& what);

    //! Sets the columns' widths of the last sheet.
    void Finish();

  private:
    struct Cell {
        lxw_col_t col;
        std::string text;
        bool bold;
    };
    //! Moves to a new sheet when the current one is full; checks the column.
    void Room(lxw_col_t col);
    void Widen(lxw_col_t col, std::size_t width);

    Book& book_;
    std::string base_;
    std::string name_;       // the current sheet's
    std::string part_first_; // the sheet of the current part's first cell ("": none yet)
    bool part_continued_ = false;
    lxw_worksheet* sheet_;
    lxw_row_t row_ = 0;
    std::map<lxw_col_t, std::size_t> widths_;
    bool capturing_ = false;
    std::vector<std::vector<Cell>> heading_;
    std::vector<Cell> heading_row_; // the row being captured
};

} // namespace hostk::out::xlsx
