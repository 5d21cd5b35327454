// Renderers of the output model: plain text, JSON, HTML.
//
// Owner: host kernel output. Callers: session_output.cpp (FlushOutput, FinishOutput) and the tests.
//
// Plain text: messages, notes and lines go to the output stream, one sentence per line (message 61 of the
// module, the start of a layer, as an empty line). Errors go to the error stream, one line each:
//   "korva: error N: text"           an error of the host's own list (0),
//   "korva: TABULATE error N: text"  an error of the module's list (4),
//   "korva: text"                    an error of the application (ReportUserError).
// A numbered error reported while a command of a script runs names it first ("korva: file:line: error N:
// text"), as the application's own error lines do.
// A table is laid out row by row (see RenderTableLines).
//
// JSON: one document, an array with one object per item (see ItemToJson).
#pragma once

#include "output/model.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace hostk::out {

//! The lines of a table in plain text, trailing blanks removed. Rows come in ascending row index. Every
//! element is placed at its 0-based character position, right-aligned within its width; a number
//! (kind 1) is formatted with its decimals into its width. A whole line (kind 3) that holds letters is a
//! title and goes before its row; otherwise it is a rule and goes after its row. A heading (kind 5) is
//! aligned over its column: right-aligned over the column's numbers, left-aligned over its texts. A text
//! of row 0 whose column elsewhere holds only labels (texts with letters, each left-aligned at the same
//! position) is left-aligned too: the heading of a column of statistic names. An element that would overlap
//! the text before it on its line is shifted right to leave one blank.
std::vector<std::string> RenderTableLines(const Item& table);
//! The same lines handed to sink in turn, as they are laid out.
void ForEachTableLine(const Item& table, const std::function<void(std::string&&)>& sink);

//! Writes items [first, last) as plain text. blank_pending: a table ended the text before (its blank line
//! is still due); updated for the text that follows.
void RenderText(std::ostream& out, std::ostream& err, const std::deque<Item>& items, std::size_t first,
                std::size_t last, bool& blank_pending);
//! The same, starting afresh.
void RenderText(std::ostream& out, std::ostream& err, const std::deque<Item>& items, std::size_t first,
                std::size_t last);

//! The error line of an error item, without the newline.
std::string ErrorLine(const Item& error);

//! One item as JSON: {"type": "error"|"message"|"note"|"line"|"table", ...}. Errors and messages carry
//! "list", "number", "text" (and "value" or "parameter"); a table carries "kind" and "elements", each
//! with "row", "column", "kind", "width", "decimals", "position" and either "text" or "value" (a full
//! double; the missing value as null with "missing": true). Items of an output batch carry "batch".
nlohmann::json ItemToJson(const Item& item);

//! Writes every item as one JSON document (an array, one item per line).
void RenderJson(std::ostream& out, const std::deque<Item>& items);

//! The most rows and columns a workbook's sheet holds: Excel's, unless a test lowers them (at least 2
//! each).
struct SheetLimits {
    uint32_t rows = 1048576;
    uint16_t columns = 16384;
};

//! Writes every item as one Excel workbook (render_xlsx.cpp): a sheet per command, going on to further
//! sheets where one is full. Returns a note per table that goes on over sheets. Throws UserError when
//! the workbook cannot be written whole.
std::vector<std::string> RenderWorkbook(std::ostream& out, const std::deque<Item>& items,
                                        SheetLimits limits = {});

//! Writes every item as one HTML document.
void RenderHtml(std::ostream& out, const std::deque<Item>& items);

} // namespace hostk::out
