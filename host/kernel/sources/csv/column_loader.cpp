// The CSV reader's column loader (column_loader.hpp).
#include "sources/csv/column_loader.hpp"

#include "data/column_forms.hpp"
#include "missing.hpp"
#include "runtime/control.hpp"
#include "sources/csv/decimals.hpp"
#include "sources/csv/plain_lines.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace hostk::data::csv {

namespace {

using compact::ColumnScan;
using compact::Form;
using compact::TextDictionary;
using compact::Width;

//! A column's form once every chunk has been looked at.
struct ColumnPlan {
    std::size_t column = 0;
    bool text = false;
    int64_t missing_before = 0; //!< text columns: rows before this one are code 0 whatever their field
    Form form;
    std::unique_ptr<unsigned char[]> values;
    bool in_place = false; //!< numeric columns: every chunk's values stand in the one-byte array, in form
};

} // namespace

template <class F>
void CsvColumnLoader::ReadChunk(CsvRecordReader& reader, std::size_t k, std::size_t keep, F&& rows) const {
    const Chunk& c = chunks_[k];
    FieldBatch batch(keep);
    const PlainRead plain =
        ReadPlainLines(fd_, c.offset, c.line, c.records, keep, reader.LendBuffer(64), batch,
                       [&](std::size_t first, std::size_t count) { rows(first, count, batch); });
    if (plain.records == c.records) {
        return;
    }
    reader.Seek(plain.at, plain.line);
    reader.KeepFields(keep);
    for (std::size_t i = plain.records; i < c.records; ++i) {
        if (!reader.Next() || reader.FieldCount() < keep) {
            ChangedError();
        }
        for (std::size_t f = 0; f < keep; ++f) {
            const std::string_view field = reader.Field(f);
            batch.Put(f, 0, field.data(), field.data() + field.size());
        }
        rows(i, 1, batch);
    }
}

void CsvColumnLoader::LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop) {
    std::vector<std::size_t> wanted;
    for (std::size_t c : columns) {
        if (c < data.columns.size() && !data.columns[c].loaded &&
            std::find(wanted.begin(), wanted.end(), c) == wanted.end()) {
            wanted.push_back(c);
        }
    }
    if (wanted.empty()) {
        return;
    }
    if (Changed()) {
        ChangedError();
    }
    const std::size_t nchunks = chunks_.size();
    const std::size_t ncol = wanted.size();
    const std::size_t keep = *std::max_element(wanted.begin(), wanted.end()) + 1;
    const unsigned threads = ReaderThreads();
    std::atomic<bool> stopped{false};
    auto stop_error = [&] {
        return UserError(StopMessage(path_, chunks_.empty() ? 1 : chunks_.front().line));
    };

    // Pass 1: each chunk's values in the chunk's smallest form, until a field is no number; the texts of
    // the columns known to be string columns (their first field is text) into per-chunk dictionaries.
    const std::size_t rows = data.rows;
    std::vector<uint8_t> hinted(ncol, 0);
    std::vector<ChunkedArray<int32_t>> codes(ncol);          // string columns: local ids, then codes
    std::vector<std::vector<TextDictionary>> texts_of(ncol); // string columns: per chunk
    for (std::size_t j = 0; j < ncol; ++j) {
        if (wanted[j] < text_hint_.size() && text_hint_[wanted[j]] != 0) {
            hinted[j] = 1;
            codes[j].resize(rows);
            texts_of[j].resize(nchunks);
        }
    }
    // The numeric columns' one-byte arrays, sliced among the chunks.
    std::vector<std::unique_ptr<unsigned char[]>> bytes(ncol);
    for (std::size_t j = 0; j < ncol; ++j) {
        if (hinted[j] == 0) {
            bytes[j] = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(rows, 1));
        }
    }
    std::vector<LocalColumn> locals(nchunks * ncol);
    ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
        if (!StopTaken(stopped, poll_stop)) {
            return false;
        }
        const std::size_t records = chunks_[k].records;
        const std::size_t row0 = chunks_[k].row;
        std::vector<LocalColumn> mine(ncol); // apart from the other threads' until the chunk ends
        for (std::size_t j = 0; j < ncol; ++j) {
            if (hinted[j] == 0) {
                mine[j].Start(bytes[j].get() + row0);
            }
        }
        ReadChunk(reader, k, keep, [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
            for (std::size_t j = 0; j < ncol; ++j) {
                const char* const* starts = batch.Starts(wanted[j]);
                const std::size_t* lengths = batch.Lengths(wanted[j]);
                if (hinted[j] != 0) {
                    TextDictionary& dictionary = texts_of[j][k];
                    for (std::size_t r = 0; r < count; ++r) {
                        codes[j][row0 + first + r] =
                            lengths[r] == 0 ? 0 : dictionary.Id(std::string_view(starts[r], lengths[r]));
                    }
                    continue;
                }
                LocalColumn& l = mine[j];
                for (std::size_t r = 0; r < count && l.scan.first_text < 0; ++r) {
                    r += l.AddDecimalRun(first + r, count - r, starts + r, lengths + r);
                    if (r == count) {
                        break;
                    }
                    const std::size_t row = first + r;
                    const std::string_view f(starts[r], lengths[r]);
                    if (const Decimal d = PlainDecimal(f); d.digits >= 0) {
                        l.scan.filled_before_text = true;
                        l.AddDecimal(row, d, records);
                        continue;
                    }
                    const std::string_view t = text::TrimBlanks(f);
                    double v = kMissing;
                    if (t == ".") {
                        l.scan.filled_before_text = true;
                    } else if (!t.empty()) {
                        if (!text::ParseNumber(t, v)) {
                            l.scan.first_text = static_cast<int64_t>(row);
                            l.Drop();
                            continue;
                        }
                        l.scan.filled_before_text = true;
                    }
                    l.Add(row, v, records);
                }
            }
        });
        for (LocalColumn& l : mine) {
            l.FoldStored();
        }
        std::move(mine.begin(), mine.end(), locals.begin() + static_cast<std::ptrdiff_t>(k * ncol));
        return true;
    });
    if (stopped.load()) {
        throw stop_error();
    }

    // Each column's kind and form from all chunks.
    std::vector<ColumnPlan> plans(ncol);
    bool any_text = false;
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        p.column = wanted[j];
        if (hinted[j] != 0) {
            p.text = true; // read already, from the first row on
            continue;
        }
        bool filled = false;
        ColumnScan all;
        for (std::size_t k = 0; k < nchunks; ++k) {
            const ColumnScan& s = locals[k * ncol + j].scan;
            if (s.first_text >= 0) {
                p.text = true;
                p.missing_before = (filled || s.filled_before_text)
                                       ? 0
                                       : static_cast<int64_t>(chunks_[k].row) + s.first_text;
                break;
            }
            filled = filled || s.filled_before_text;
            all.Merge(s);
        }
        any_text = any_text || p.text;
        if (p.text) {
            codes[j].resize(rows);
            texts_of[j].resize(nchunks);
        } else {
            p.form = all.Smallest();
            p.in_place = p.form.kind == NumericColumn::Kind::I8;
            for (std::size_t k = 0; k < nchunks && p.in_place; ++k) {
                const LocalColumn& l = locals[k * ncol + j];
                p.in_place = chunks_[k].records == 0 || (l.InSlice() && l.form == p.form);
            }
            if (p.in_place) {
                p.values = std::move(bytes[j]);
            } else {
                p.values = std::make_unique_for_overwrite<unsigned char[]>(
                    std::max<std::size_t>(rows * Width(p.form.kind), 1));
            }
        }
    }

    // The numeric columns not in place: each chunk's values copied, or rewritten in the column's form (no
    // pass when every numeric column is in place; locals.clear() below frees the chunks' arrays).
    const bool any_copied =
        std::any_of(plans.begin(), plans.end(), [](const ColumnPlan& p) { return !p.text && !p.in_place; });
    ForEachChunk(any_copied ? nchunks : 0, threads, fd_, path_, 1, [&](std::size_t k, CsvRecordReader&) {
        const Chunk& c = chunks_[k];
        for (std::size_t j = 0; j < ncol; ++j) {
            ColumnPlan& p = plans[j];
            LocalColumn& l = locals[k * ncol + j];
            if (p.text || p.in_place || c.records == 0) {
                l.Drop();
                continue;
            }
            const std::size_t width = Width(p.form.kind);
            if (l.form == p.form) {
                std::memcpy(p.values.get() + c.row * width, l.values, c.records * width);
            } else {
                unsigned char* out = p.values.get() + c.row * width;
                for (std::size_t r = 0; r < c.records; ++r) {
                    Put(out, p.form, r, Get(l.values, l.form, r));
                }
            }
            l.Drop();
        }
        return true;
    });
    locals.clear();
    bytes.clear();

    // Pass 2, for the other string columns: the texts into per-chunk dictionaries (codes: local ids).
    std::vector<std::size_t> text_columns;
    for (std::size_t j = 0; j < ncol; ++j) {
        if (plans[j].text && hinted[j] == 0) {
            text_columns.push_back(j);
        }
    }
    if (any_text) {
        ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
            if (!StopTaken(stopped, poll_stop)) {
                return false;
            }
            const std::size_t row0 = chunks_[k].row;
            ReadChunk(reader, k, keep, [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
                for (std::size_t j : text_columns) {
                    const ColumnPlan& p = plans[j];
                    const char* const* starts = batch.Starts(p.column);
                    const std::size_t* lengths = batch.Lengths(p.column);
                    TextDictionary& dictionary = texts_of[j][k];
                    for (std::size_t r = 0; r < count; ++r) {
                        const std::size_t row = row0 + first + r;
                        const bool missing = lengths[r] == 0 || static_cast<int64_t>(row) < p.missing_before;
                        codes[j][row] = missing ? 0 : dictionary.Id(std::string_view(starts[r], lengths[r]));
                    }
                }
            });
            return true;
        });
        if (stopped.load()) {
            throw stop_error();
        }
    }

    // The texts of each string column in byte order; local ids become codes.
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        Column& column = data.columns[p.column];
        if (!p.text) {
            column.numbers.Install(p.form.kind, p.form.scale, std::move(p.values), rows);
            column.is_string = false;
            column.loaded = true;
            continue;
        }
        std::vector<compact::RowRange> ranges(nchunks);
        for (std::size_t k = 0; k < nchunks; ++k) {
            ranges[k] = {chunks_[k].row, chunks_[k].records};
        }
        std::vector<std::string> texts = compact::MergeTexts(texts_of[j], ranges, codes[j], threads);
        texts_of[j].clear();
        column.numbers.clear();
        column.codes = std::move(codes[j]);
        column.texts = std::move(texts);
        CheckTextsHaveNoNul(path_, column);
        column.is_string = true;
        column.loaded = true;
    }
}

} // namespace hostk::data::csv
