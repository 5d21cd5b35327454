// The CSV reader's column loader (column_loader.hpp).
#include "sources/csv/column_loader.hpp"

#include "data/column_forms.hpp"
#include "missing.hpp"
#include "runtime/interrupts.hpp"
#include "sources/csv/decimals.hpp"
#include "sources/csv/plain_lines.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace hostk::data::csv {

using compact::ColumnScan;
using compact::Form;
using compact::TextDictionary;
using compact::Width;

//! One column of a load, from its first pass to its install: how it is read, what each chunk gave, and
//! the form it ends in.
struct ColumnJob {
    std::size_t column = 0;     //!< in the data set
    bool hinted = false;        //!< a string column from the first pass on (its first field is text)
    bool text = false;          //!< a string column, once every chunk has been looked at
    int64_t missing_before = 0; //!< text columns: rows before this one are code 0 whatever their field
    // Numeric columns: the one-byte array of the whole column that the chunks start in, each chunk's
    // values, and the column's form and values once every chunk has been looked at.
    std::unique_ptr<unsigned char[]> bytes;
    std::vector<LocalColumn> locals;
    Form form;
    std::unique_ptr<unsigned char[]> values;
    bool in_place = false; //!< every chunk's values stand in the one-byte array, in form
    // String columns: each row's id in its chunk's dictionary (then its code), and the dictionaries.
    ChunkedArray<int32_t> codes;
    std::vector<TextDictionary> texts;

    //! Readies the column for its texts: codes for every row and one dictionary a chunk.
    void StartTexts(std::size_t rows, std::size_t chunks) {
        codes.resize(rows);
        texts.resize(chunks);
    }
};

namespace {

//! Number fields of one chunk into the column's LocalColumn until a field is no number: runs of plain
//! decimals at the form's scale, other plain decimals, then any other number, "." or an empty field.
void AddNumbers(LocalColumn& l, std::size_t first, std::size_t count, const char* const* starts,
                const std::size_t* lengths, std::size_t records) {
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

//! The texts of count rows from row0 + first on into the chunk's dictionary: their ids in codes, 0 for
//! an empty field and for the rows before missing_before.
void AddTexts(ColumnJob& job, TextDictionary& dictionary, std::size_t row0, std::size_t count,
              const char* const* starts, const std::size_t* lengths) {
    for (std::size_t r = 0; r < count; ++r) {
        const std::size_t row = row0 + r;
        const bool missing = lengths[r] == 0 || static_cast<int64_t>(row) < job.missing_before;
        job.codes[row] = missing ? 0 : dictionary.Id(std::string_view(starts[r], lengths[r]));
    }
}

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
    std::vector<ColumnJob> jobs = StartJobs(data, columns);
    if (jobs.empty()) {
        return;
    }
    if (Changed()) {
        ChangedError();
    }
    Pass pass{poll_stop, ReaderThreads(), 1};
    for (const ColumnJob& job : jobs) {
        pass.keep = std::max(pass.keep, job.column + 1);
    }
    ReadFirstPass(jobs, pass);
    const bool any_text = PlanForms(data.rows, jobs);
    MoveToForms(jobs, pass);
    if (any_text) {
        ReadTextPass(jobs, pass);
    }
    Install(data, jobs, pass);
}

std::vector<ColumnJob> CsvColumnLoader::StartJobs(const Dataset& data,
                                                  const std::vector<std::size_t>& columns) const {
    std::vector<ColumnJob> jobs;
    for (std::size_t c : columns) {
        if (c < data.columns.size() && !data.columns[c].loaded &&
            std::none_of(jobs.begin(), jobs.end(), [c](const ColumnJob& job) { return job.column == c; })) {
            ColumnJob& job = jobs.emplace_back();
            job.column = c;
            job.hinted = c < text_hint_.size() && text_hint_[c] != 0;
        }
    }
    for (ColumnJob& job : jobs) {
        if (job.hinted) {
            job.StartTexts(data.rows, chunks_.size());
        } else {
            // The numeric columns' one-byte arrays, sliced among the chunks.
            job.bytes = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(data.rows, 1));
            job.locals.resize(chunks_.size());
        }
    }
    return jobs;
}

void CsvColumnLoader::ReadFirstPass(std::vector<ColumnJob>& jobs, Pass& pass) const {
    const std::size_t ncol = jobs.size();
    ForEachChunk(
        chunks_.size(), pass.threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
            if (!StopTaken(pass.stopped, pass.poll_stop)) {
                return false;
            }
            const std::size_t records = chunks_[k].records;
            const std::size_t row0 = chunks_[k].row;
            std::vector<LocalColumn> mine(ncol); // apart from the other threads' until the chunk ends
            for (std::size_t j = 0; j < ncol; ++j) {
                if (!jobs[j].hinted) {
                    mine[j].Start(jobs[j].bytes.get() + row0);
                }
            }
            ReadChunk(reader, k, pass.keep,
                      [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
                          for (std::size_t j = 0; j < ncol; ++j) {
                              ColumnJob& job = jobs[j];
                              const char* const* starts = batch.Starts(job.column);
                              const std::size_t* lengths = batch.Lengths(job.column);
                              if (job.hinted) {
                                  AddTexts(job, job.texts[k], row0 + first, count, starts, lengths);
                              } else {
                                  AddNumbers(mine[j], first, count, starts, lengths, records);
                              }
                          }
                      });
            for (std::size_t j = 0; j < ncol; ++j) {
                if (!jobs[j].hinted) {
                    mine[j].FoldStored();
                    jobs[j].locals[k] = std::move(mine[j]);
                }
            }
            return true;
        });
    if (pass.stopped.load()) {
        throw StopError();
    }
}

bool CsvColumnLoader::PlanForms(std::size_t rows, std::vector<ColumnJob>& jobs) const {
    bool any_text = false;
    for (ColumnJob& job : jobs) {
        if (job.hinted) {
            job.text = true; // read already, from the first row on
            continue;
        }
        bool filled = false;
        ColumnScan all;
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            const ColumnScan& s = job.locals[k].scan;
            if (s.first_text >= 0) {
                job.text = true;
                job.missing_before = (filled || s.filled_before_text)
                                         ? 0
                                         : static_cast<int64_t>(chunks_[k].row) + s.first_text;
                break;
            }
            filled = filled || s.filled_before_text;
            all.Merge(s);
        }
        any_text = any_text || job.text;
        if (job.text) {
            job.StartTexts(rows, chunks_.size());
            continue;
        }
        job.form = all.Smallest();
        job.in_place = job.form.kind == NumericColumn::Kind::I8;
        for (std::size_t k = 0; k < chunks_.size() && job.in_place; ++k) {
            const LocalColumn& l = job.locals[k];
            job.in_place = chunks_[k].records == 0 || (l.InSlice() && l.form == job.form);
        }
        if (job.in_place) {
            job.values = std::move(job.bytes);
        } else {
            job.values = std::make_unique_for_overwrite<unsigned char[]>(
                std::max<std::size_t>(rows * Width(job.form.kind), 1));
        }
    }
    return any_text;
}

void CsvColumnLoader::MoveToForms(std::vector<ColumnJob>& jobs, Pass& pass) const {
    // The numeric columns not in place: each chunk's values copied, or rewritten in the column's form (no
    // pass when every numeric column is in place).
    const bool any_copied = std::any_of(jobs.begin(), jobs.end(),
                                        [](const ColumnJob& job) { return !job.text && !job.in_place; });
    ForEachChunk(any_copied ? chunks_.size() : 0, pass.threads, fd_, path_, 1,
                 [&](std::size_t k, CsvRecordReader&) {
                     const Chunk& c = chunks_[k];
                     for (ColumnJob& job : jobs) {
                         if (job.hinted) {
                             continue;
                         }
                         LocalColumn& l = job.locals[k];
                         if (job.text || job.in_place || c.records == 0) {
                             l.Drop();
                             continue;
                         }
                         const std::size_t width = Width(job.form.kind);
                         if (l.form == job.form) {
                             std::memcpy(job.values.get() + c.row * width, l.values, c.records * width);
                         } else {
                             unsigned char* out = job.values.get() + c.row * width;
                             for (std::size_t r = 0; r < c.records; ++r) {
                                 Put(out, job.form, r, Get(l.values, l.form, r));
                             }
                         }
                         l.Drop();
                     }
                     return true;
                 });
    for (ColumnJob& job : jobs) {
        job.locals.clear();
        job.bytes.reset();
    }
}

void CsvColumnLoader::ReadTextPass(std::vector<ColumnJob>& jobs, Pass& pass) const {
    // The string columns found in the first pass: the texts into per-chunk dictionaries (codes: local ids).
    std::vector<ColumnJob*> text_jobs;
    for (ColumnJob& job : jobs) {
        if (job.text && !job.hinted) {
            text_jobs.push_back(&job);
        }
    }
    ForEachChunk(chunks_.size(), pass.threads, fd_, path_, buffer_,
                 [&](std::size_t k, CsvRecordReader& reader) {
                     if (!StopTaken(pass.stopped, pass.poll_stop)) {
                         return false;
                     }
                     const std::size_t row0 = chunks_[k].row;
                     ReadChunk(reader, k, pass.keep,
                               [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
                                   for (ColumnJob* job : text_jobs) {
                                       AddTexts(*job, job->texts[k], row0 + first, count,
                                                batch.Starts(job->column), batch.Lengths(job->column));
                                   }
                               });
                     return true;
                 });
    if (pass.stopped.load()) {
        throw StopError();
    }
}

void CsvColumnLoader::Install(Dataset& data, std::vector<ColumnJob>& jobs, const Pass& pass) const {
    // The texts of each string column in byte order; local ids become codes.
    for (ColumnJob& job : jobs) {
        Column& column = data.columns[job.column];
        if (!job.text) {
            column.numbers.Install(job.form.kind, job.form.scale, std::move(job.values), data.rows);
            column.is_string = false;
            column.loaded = true;
            continue;
        }
        std::vector<compact::RowRange> ranges(chunks_.size());
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            ranges[k] = {chunks_[k].row, chunks_[k].records};
        }
        std::vector<std::string> texts = compact::MergeTexts(job.texts, ranges, job.codes, pass.threads);
        job.texts.clear();
        column.numbers.clear();
        column.codes = std::move(job.codes);
        column.texts = std::move(texts);
        CheckTextsHaveNoNul(path_, column);
        column.is_string = true;
        column.loaded = true;
    }
}

} // namespace hostk::data::csv
