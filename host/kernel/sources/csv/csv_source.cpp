// The CSV source and the sequential CSV reader (csv_source.hpp).
#include "sources/csv/csv_source.hpp"

#include "data/column_forms.hpp"
#include "missing.hpp"
#include "runtime/interrupts.hpp"
#include "sources/csv/csv_parallel.hpp"
#include "sources/csv/record_reader.hpp"
#include "sources/file_check.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fmt/format.h>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace hostk::data {

namespace {

// The reader looks for a stop request (Ctrl-C) once every this many + 1 records.
constexpr std::size_t kStopPollMask = 0x3FFF;

//! The column a string column's coder made.
void FinishTexts(compact::TextCoder& texts, Column& column) {
    // Called once per string column: after the first pass when its texts were coded there,
    // otherwise after the second.
    texts.Finish(column);
    column.is_string = true;
    column.numbers.clear();
}

// A column starts numeric and can switch to text once, never back. With reparse set, its coder
// exists but stays empty until the second pass.
struct ColumnState {
    bool numeric = true;
    bool seen_text = false; //!< a non-empty field has been read (numeric columns)
    bool reparse = false;   //!< became a string column after non-empty fields: read again
    std::unique_ptr<compact::TextCoder> strings;
};

} // namespace

// The check goes by path; OpenCsvLazily tests the file type again on the descriptor it opened, as
// the path may name something else by then.
Dataset CsvSource::Read(const std::string& path) {
    CheckRegularFile(path);
    return OpenCsvLazily(path);
}

Dataset ReadCsvSequentially(const std::string& path) {
    CsvRecordReader reader(path);
    Dataset data;
    data.path = path;
    data.columns = ReadCsvHeader(reader, path);
    const std::size_t ncols = data.columns.size();
    std::vector<ColumnState> state(ncols);
    std::size_t rows = 0;
    while (reader.Next()) {
        if (reader.FieldCount() != ncols) {
            throw UserError(FieldCountMessage(path, reader.Line(), reader.FieldCount(), ncols));
        }
        // True at rows 0, 16384, 32768 and so on. Coming after the field count check, a malformed
        // record is reported ahead of a stop request.
        if ((rows & kStopPollMask) == 0 && out::TakeStopRequest()) {
            throw UserError(StopMessage(path, reader.Line()));
        }
        // rows counts the records before this one, so 2147483647 records pass and the next one
        // throws with its own line.
        if (rows == static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
            throw UserError(TooManyCasesMessage(path, reader.Line()));
        }
        for (std::size_t c = 0; c < ncols; ++c) {
            ColumnState& s = state[c];
            std::string_view f = reader.Field(c);
            if (s.numeric) {
                // Trimming serves only the number test; a coder gets the field untrimmed.
                std::string_view t = text::TrimBlanks(f);
                double v = 0.0;
                if (t.empty() || t == ".") {
                    data.columns[c].numbers.push_back(kMissing);
                    // "." is missing as a number but is a text of its own, so it forces a second
                    // read if the column turns to text.
                    s.seen_text = s.seen_text || !t.empty();
                } else if (text::ParseNumber(t, v)) {
                    data.columns[c].numbers.push_back(v);
                    s.seen_text = true;
                } else {
                    s.numeric = false;
                    // Numbers do not keep their spelling: after "1.50", "abc" the first text must
                    // come from the file again. After two empty fields, "abc" needs no second
                    // read: two missing texts are added, then "abc".
                    s.reparse = s.seen_text;
                    data.columns[c].numbers.clear();
                    s.strings = std::make_unique<compact::TextCoder>();
                    if (!s.reparse) {
                        for (std::size_t r = 0; r < rows; ++r) {
                            s.strings->AddMissing();
                        }
                        s.strings->Add(f);
                    }
                }
            } else if (!s.reparse) {
                s.strings->Add(f);
            }
        }
        ++rows;
    }
    data.rows = rows;
    bool any_reparse = false;
    for (std::size_t c = 0; c < ncols; ++c) {
        if (state[c].reparse) {
            any_reparse = true;
        } else if (!state[c].numeric) {
            FinishTexts(*state[c].strings, data.columns[c]);
        }
    }
    if (any_reparse) {
        // A column turned out to hold text after earlier numbers: read its fields again as texts.
        CsvRecordReader again(path);
        // Skips the header record, so that the first text added belongs to the first case.
        again.Next();
        while (again.Next()) {
            for (std::size_t c = 0; c < ncols; ++c) {
                if (state[c].reparse) {
                    state[c].strings->Add(again.Field(c));
                }
            }
        }
        for (std::size_t c = 0; c < ncols; ++c) {
            if (state[c].reparse) {
                FinishTexts(*state[c].strings, data.columns[c]);
            }
        }
    }
    // In column order, as the parallel reader finds it.
    for (const Column& c : data.columns) {
        // Checked only now because reread columns are finished later than the others; checking at
        // each finish could report a later column first.
        if (c.is_string) {
            CheckTextsHaveNoNul(path, c);
        }
    }
    return data;
}

} // namespace hostk::data
