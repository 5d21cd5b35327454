// Rows counted by the source (data_file.hpp: CountAtSource, EndCounted). A source that keeps its rows
// (a database) counts the groups of a command's categories and BY variables itself; the data file then
// serves one case per group, with the group's frequency and mean weight, so that the module's frequency
// times weight is the group's sum and everything after the case pass runs as for a file.
#include "data/data_file.hpp"
#include "hostkernel/user_error.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace hostk::data {

namespace {

//! The column's description without its values.
Column Describe(const Column& c) {
    Column d;
    d.name = c.name;
    d.short_name = c.short_name;
    d.loaded = true;
    d.is_string = c.is_string;
    d.number_labels = c.number_labels;
    d.text_labels = c.text_labels;
    d.missing_label = c.missing_label;
    d.user_missing = c.user_missing;
    d.label = c.label;
    return d;
}

//! A column of rows missing values (one byte each; codes 0 for a string column).
void FillMissing(Column& c, std::size_t rows) {
    if (c.is_string) {
        c.codes.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            c.codes[r] = 0;
        }
        return;
    }
    auto bytes = std::make_unique<unsigned char[]>(rows == 0 ? 1 : rows);
    std::fill_n(bytes.get(), rows, static_cast<unsigned char>(0x80)); // INT8_MIN: missing
    c.numbers.Install(NumericColumn::Kind::I8, 0, std::move(bytes), rows);
}

constexpr double kMostFrequency = 2147483647.0;

} // namespace

void DataFile::CountAtSource(const std::function<bool()>& stop_requested, const TablesOf& tables) {
    const Dataset& table = serving_counted_ ? table_ : data_;
    CountRequest request;
    auto add = [&](int32_t v) {
        const auto i = static_cast<std::size_t>(v - 1);
        if (std::find(request.groups.begin(), request.groups.end(), i) == request.groups.end()) {
            request.groups.push_back(i);
        }
    };
    for (int32_t v : by_) {
        add(v);
    }
    std::vector<int32_t> categories;
    for (int32_t v = 1; v <= VariableCount(); ++v) {
        if (IsCategory(v)) {
            add(v);
            categories.push_back(v);
        }
    }
    // The survey design's variables: each row lies in one stratum and cluster, so the design pass finds
    // its units' totals in the rows (and the rows with a missing design value are left out, MarkDesignOut).
    const std::vector<int32_t> design = design_.Variables();
    for (const int32_t v : design) {
        add(v);
    }
    // Several tables: one grouping each, each table served alone (TableBegins), so that the NULLs of the
    // other tables' columns are never a case's missing value, not even in missing-value mode.
    const std::vector<std::vector<int32_t>> command_tables =
        tables ? tables(categories) : std::vector<std::vector<int32_t>>{};
    if (command_tables.size() > 1) {
        for (const std::vector<int32_t>& t : command_tables) {
            std::vector<std::size_t> columns;
            for (int32_t v : by_) {
                columns.push_back(static_cast<std::size_t>(v - 1));
            }
            for (const std::vector<int32_t>& vars : {t, design}) {
                for (int32_t v : vars) {
                    const auto i = static_cast<std::size_t>(v - 1);
                    if (std::find(columns.begin(), columns.end(), i) == columns.end()) {
                        columns.push_back(i);
                    }
                }
            }
            request.tables.push_back(std::move(columns));
        }
    }
    if (weight_ != 0) {
        request.weight = static_cast<std::size_t>(weight_ - 1);
    }
    if (frequency_ != 0) {
        request.frequency = static_cast<std::size_t>(frequency_ - 1);
    }
    request.stop_requested = stop_requested;
    CountedRows counted = counter_->Count(table, request);

    Dataset rows;
    rows.path = table.path;
    rows.rows = counted.rows;
    rows.columns.reserve(table.columns.size());
    for (const Column& c : table.columns) {
        rows.columns.push_back(Describe(c));
    }
    for (std::size_t j = 0; j < request.groups.size(); ++j) {
        Column& to = rows.columns[request.groups[j]];
        Column& from = counted.columns[j];
        to.numbers = std::move(from.numbers);
        to.codes = std::move(from.codes);
        to.texts = std::move(from.texts);
    }
    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
        if (std::find(request.groups.begin(), request.groups.end(), i) == request.groups.end()) {
            FillMissing(rows.columns[i], rows.rows);
        }
    }
    NumericColumn frequency;
    NumericColumn weight;
    NumericColumn squares;
    for (std::size_t r = 0; r < counted.rows; ++r) {
        const double n = counted.frequency[r];
        if (n > kMostFrequency) {
            throw UserError(fmt::format("{}: a group holds {} cases, more than the {} a cell can count",
                                        table.path, n, kMostFrequency));
        }
        frequency.push_back(n);
        weight.push_back(n > 0.0 ? counted.weighted[r] / n : 0.0);
        squares.push_back(counted.weighted_squares[r]);
    }
    std::vector<std::vector<uint8_t>> keys;
    for (const std::vector<std::size_t>& columns : request.tables) {
        std::vector<uint8_t>& k = keys.emplace_back(rows.columns.size(), 0);
        for (std::size_t i : columns) {
            k[i] = 1;
        }
    }
    if (!serving_counted_) {
        table_ = std::move(data_);
    }
    data_ = std::move(rows);
    row_table_ = std::move(counted.table);
    table_keys_ = std::move(keys);
    counted_frequency_ = std::move(frequency);
    counted_weight_ = std::move(weight);
    counted_frequency_fraction_ = counted.frequency_fraction;
    counted_squares_ = std::move(squares);
    serving_counted_ = true;
    RowsReplaced();
}

void DataFile::EndCounted() {
    EndCells();
    if (!serving_counted_) {
        return;
    }
    data_ = std::move(table_);
    table_ = Dataset();
    counted_frequency_.clear();
    counted_weight_.clear();
    counted_frequency_fraction_.reset();
    counted_squares_.clear();
    row_table_.clear();
    table_keys_.clear();
    serving_counted_ = false;
    RowsReplaced();
}

void DataFile::TableBegins() {
    if (row_table_.empty()) {
        return;
    }
    tables_begun_ += 1;
    // More tables than groupings would be a driver this file does not know: every row is served then.
    served_table_ = tables_begun_ <= table_keys_.size() ? tables_begun_ : 0;
    CountGroupCases();
    Rewind();
}

double DataFile::WeightSquaresValue() const {
    if (serving_counted_) {
        return has_row_ ? counted_squares_[row_] : 0.0;
    }
    if (serving_cells_) {
        if (!has_row_) {
            return 0.0;
        }
        return cell_squares_.empty() ? static_cast<double>(cell_frequency_[position_ - 1])
                                     : cell_squares_[position_ - 1];
    }
    const double w = WeightValue();
    return FrequencyValue() * w * w;
}

void DataFile::RowsReplaced() {
    for (std::size_t i = 0; i < data_.columns.size(); ++i) {
        ColumnReady(i);
    }
    MarkDesignOut();
    deliver_dirty_ = true;
    built_weight_ = -1;
    built_frequency_ = -1;
    UpdateCompactPlan();
    SetBy(by_);
}

} // namespace hostk::data
