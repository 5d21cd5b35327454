// The CSV source and the sequential CSV reader (csv_source.hpp).
#include "sources/csv/csv_source.hpp"

#include "missing.hpp"
#include "runtime/control.hpp"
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

} // namespace

namespace {

//! Collects one string column: ids in order of first appearance, turned into byte-order codes at the end.
class StringCollector {
  public:
    void Add(std::string_view text) {
        if (text.empty()) {
            ids_.push_back(0);
            return;
        }
        auto it = index_.find(text);
        if (it == index_.end()) {
            texts_.emplace_back(text);
            int32_t id = static_cast<int32_t>(texts_.size());
            index_.emplace(std::string_view(texts_.back()), id);
            ids_.push_back(id);
        } else {
            ids_.push_back(it->second);
        }
    }
    void AddMissing() { ids_.push_back(0); }
    void Finish(Column& column) {
        std::vector<int32_t> order(texts_.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return texts_[static_cast<std::size_t>(a)] < texts_[static_cast<std::size_t>(b)];
        });
        std::vector<int32_t> code_of_id(texts_.size() + 1, 0);
        column.texts.clear();
        column.texts.reserve(texts_.size());
        for (std::size_t rank = 0; rank < order.size(); ++rank) {
            code_of_id[static_cast<std::size_t>(order[rank]) + 1] = static_cast<int32_t>(rank + 1);
            column.texts.push_back(std::move(texts_[static_cast<std::size_t>(order[rank])]));
        }
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            ids_[i] = code_of_id[static_cast<std::size_t>(ids_[i])];
        }
        column.codes = std::move(ids_);
        column.is_string = true;
        column.numbers.clear();
        index_.clear();
        texts_.clear();
    }

  private:
    std::deque<std::string> texts_; // a deque keeps the texts in place, so the index may view them
    std::unordered_map<std::string_view, int32_t> index_;
    ChunkedArray<int32_t> ids_;
};

struct ColumnState {
    bool numeric = true;
    bool seen_text = false; //!< a non-empty field has been read (numeric columns)
    bool reparse = false;   //!< became a string column after non-empty fields: read again
    std::unique_ptr<StringCollector> strings;
};

} // namespace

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
        if ((rows & kStopPollMask) == 0 && out::TakeStopRequest()) {
            throw UserError(StopMessage(path, reader.Line()));
        }
        if (rows == static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
            throw UserError(TooManyCasesMessage(path, reader.Line()));
        }
        for (std::size_t c = 0; c < ncols; ++c) {
            ColumnState& s = state[c];
            std::string_view f = reader.Field(c);
            if (s.numeric) {
                std::string_view t = text::TrimBlanks(f);
                double v = 0.0;
                if (t.empty() || t == ".") {
                    data.columns[c].numbers.push_back(kMissing);
                    s.seen_text = s.seen_text || !t.empty();
                } else if (text::ParseNumber(t, v)) {
                    data.columns[c].numbers.push_back(v);
                    s.seen_text = true;
                } else {
                    s.numeric = false;
                    s.reparse = s.seen_text;
                    data.columns[c].numbers.clear();
                    s.strings = std::make_unique<StringCollector>();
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
            state[c].strings->Finish(data.columns[c]);
        }
    }
    if (any_reparse) {
        // A column turned out to hold text after earlier numbers: read its fields again as texts.
        CsvRecordReader again(path);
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
                state[c].strings->Finish(data.columns[c]);
            }
        }
    }
    // In column order, as the parallel reader finds it.
    for (const Column& c : data.columns) {
        if (c.is_string) {
            CheckTextsHaveNoNul(path, c);
        }
    }
    return data;
}

} // namespace hostk::data
