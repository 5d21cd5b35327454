// The current data file and everything the kernel keeps about it: names, weight and frequency, value
// labels, categories and their level counts, BY groups, the sample and the case cursor.
//
// Owner: host kernel (data). Callers: the exported data operations (ops_data.cpp) and the session
// interface (session_data.cpp). Variables are numbered from 1.
#pragma once

#include "data/dataset.hpp"
#include "data/delivery.hpp"
#include "data/short_names.hpp"
#include "missing.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hostk::data {

class DataFile {
  public:
    DataFile(Dataset data, int32_t handle);

    int32_t Handle() const { return handle_; }
    const Dataset& Data() const { return data_; }
    int32_t VariableCount() const { return static_cast<int32_t>(data_.columns.size()); }
    bool Valid(int32_t v) const { return v >= 1 && v <= VariableCount(); }
    const Column& Var(int32_t v) const { return data_.columns[static_cast<std::size_t>(v - 1)]; }
    //! Reads v's column when a lazy reader has not read it yet (UserError when that fails), so that its
    //! kind, values and texts can be looked at.
    void EnsureLoaded(int32_t v) { Load({v}); }
    //! Matched case-insensitively against short names, then original names; 0 when none.
    int32_t Find(std::string_view name) const;

    // ---- weight and frequency (variable numbers, 0: none) ----
    int32_t Weight() const { return weight_; }
    int32_t Frequency() const { return frequency_; }
    //! While counted rows are served: the smallest counted frequency that is not a whole number.
    bool ServingCounted() const { return serving_counted_; }
    std::optional<double> CountedFrequencyFraction() const { return counted_frequency_fraction_; }
    void SetWeight(int32_t v) {
        EndCells();
        weight_ = v;
        UpdateCompactPlan();
    }
    void SetFrequency(int32_t v) {
        EndCells();
        frequency_ = v;
        UpdateCompactPlan();
    }

    // ---- value labels ----
    //! value: a number as typed for numeric variables ("." labels the missing value), the text for string
    //! variables. False when a numeric variable's value is no number.
    bool AddLabel(int32_t v, std::string_view value, std::string_view label);
    //! The label of a level code: value label, else the text (string) or the whole number; "." for the
    //! reserved missing code.
    std::string LevelLabel(int32_t v, int32_t code) const;
    //! The value a level code stands for: the text of a string variable's level (texts[code - 1]), the
    //! whole number of a numeric one; missing (nullopt) for the missing-value code.
    struct LevelValue {
        bool missing = false;
        double number = 0.0;
        std::string text;
    };
    LevelValue ValueOfLevel(int32_t v, int32_t code) const;

    // ---- categories ----
    bool IsCategory(int32_t v) const { return category_[static_cast<std::size_t>(v - 1)] != 0; }
    void SetCategory(int32_t v, bool on);
    int32_t MissingMode() const { return missing_mode_; }
    void SetMissingMode(int32_t mode);
    //! The code a missing value of v arrives as in missing-value mode: above every code of the file.
    int32_t MissingCode(int32_t v) const;
    //! Counts the levels of every category variable in the current group.
    void CollectLevels();
    //! Number of levels of v in the current group (after the sample).
    int32_t LevelCount(int32_t v);
    //! LevelCount by the plain method: every value's level codes collected and their distinct ones
    //! counted. The reference of the counts from the distinct stored values that LevelCount makes.
    int32_t LevelCountReference(int32_t v) const;
    void ForgetLevels();
    //! Saves and restores the category settings: [missing mode, bit words of the category variables].
    int32_t SnapshotSize() const;
    void Snapshot(int32_t* out) const;
    bool Restore(int32_t count, const int32_t* in);

    // ---- BY groups ----
    //! Groups the cases by the values of vars (ascending, missing last); empty: one group of all cases.
    void SetBy(std::vector<int32_t> vars);
    const std::vector<int32_t>& ByVariables() const { return by_; }
    void FirstGroup();
    bool NextGroup();
    //! "name = label, name = label" for the current group.
    std::string GroupText() const;
    //! The number of BY groups (1 without BY; 0 before the first FirstGroup).
    int32_t GroupCount() const {
        return group_start_.empty() ? 0 : static_cast<int32_t>(group_start_.size() - 1);
    }

    // ---- sample ----
    //! count > 0: that many cases; else fraction (0 < fraction < 1) of the cases. Reproducible by seed.
    void SetSample(int64_t count, double fraction, uint64_t seed);
    void ClearSample();
    bool HasSample() const { return !selected_.empty(); }
    // ---- survey design (design.cpp) ----
    //! The design variables (0: none) and the treatment of a stratum of one sampling unit.
    struct SurveyDesign {
        int32_t strata = 0;
        int32_t cluster = 0;
        bool centre = false; //!< centre a single unit on the grand mean (else an error)
        //! The strata and cluster variables that are set.
        std::vector<int32_t> Variables() const {
            std::vector<int32_t> vars;
            for (const int32_t v : {strata, cluster}) {
                if (v != 0) {
                    vars.push_back(v);
                }
            }
            return vars;
        }
    };
    const SurveyDesign& Design() const { return design_; }
    //! Sets the design (strata and cluster 0: none); the cases with a missing design value are left out of
    //! every command from now on, and their count returned. The design variables are delivered with the
    //! cases; a source that counts its rows groups by them too. Throws UserError (a failing source) with
    //! nothing changed.
    int64_t SetDesign(const SurveyDesign& design);

    // ---- rows counted by the source (a database: Dataset::counter) ----
    //! True when the source keeps the rows and counts them itself.
    bool CountsAtSource() const { return counter_ != nullptr; }
    //! Asks the source for the groups of the categories, BY variables, weight and frequency, and serves
    //! them as the cases (each with its group's frequency and mean weight) until EndCounted. The source
    //! polls stop_requested between rows. tables gives the command's tables for its categories (empty
    //! when not known): outside missing-value mode each table's cells are then counted alone, and a row
    //! of one table has the missing value in the categories of the others, which no table of it counts.
    //! Throws UserError (or CountStopped) with nothing changed.
    using TablesOf = std::function<std::vector<std::vector<int32_t>>(const std::vector<int32_t>& categories)>;
    void CountAtSource(const std::function<bool()>& stop_requested, const TablesOf& tables);
    //! Back to the table's own rows (none); at the start of every command.
    void EndCounted();
    //! The module begins the next table of the current BY group (it loads the labels before each table,
    //! in the order of the command's first list). While the rows of one grouping per table are served,
    //! only that table's rows are cases from now on, so that a table counts no row of another as a case
    //! with a missing value; a new BY group serves every row again.
    void TableBegins();
    //! The current counted row's sum of frequency x weight^2 (the file rules' frequency x weight^2 of
    //! the current case when no counted rows are served).
    double WeightSquaresValue() const;
    //! The frequency variable as the module is told it: while counted rows or cells are served, each
    //! stands for its group's cases, so there is a frequency even without a frequency variable (a number
    //! past the variables then).
    int32_t ReportedFrequency() const {
        return ServingGroups() && frequency_ == 0 ? VariableCount() + 1 : frequency_;
    }

    // ---- cells counted by the host (cell_cases.cpp, cell_counts.hpp) ----
    //! Counts the cases of every BY group (after the sample) by the values of the categories and BY
    //! variables on up to threads threads (0: every CPU the process may use) and serves one case per cell
    //! (its first case's values, the cell's frequency, mean weight and sum of frequency x weight^2) until
    //! a setting changes or EndCounted. False, with nothing changed, when the count does not apply (a
    //! design, a database, a grouping column of four-byte or f64 form, too many cells, a weight that is
    //! not finite, a stop).
    bool CountCells(unsigned threads, const std::function<bool()>& stop_requested);
    bool ServingCells() const { return serving_cells_; }
    //! Back to the cases themselves.
    void EndCells();
    //! Each case stands for a group of cases: counted rows or cells are served.
    bool ServingGroups() const { return serving_counted_ || serving_cells_; }

    // ---- cases of the current group ----
    void Rewind();
    int32_t CasesInGroup() const { return group_cases_; }
    //! Delivers the next case (category, weight and frequency variables); false at the end, after which
    //! the cursor stands at the group's first case again. Called once per case: the common case (no
    //! sample, only byte, two-byte and string columns to deliver) is handled here, the rest by
    //! NextCaseGeneral.
    bool NextCase(char* text, double* values) {
        const int32_t r = NextCaseInGroup(text, values);
        return r >= 0 ? r != 0 : NextCaseGeneral(text, values);
    }
    //! NextCase for the common case, which needs no call other than copies of text fields: 1 with the
    //! next case delivered, 0 at the end (the cursor back at the group's first case), -1 when the case
    //! needs NextCaseGeneral.
    [[gnu::always_inline]] int32_t NextCaseInGroup(char* text, double* values) {
        if (!compact_plan_) {
            return -1;
        }
        if (position_ >= group_end_) {
            position_ = GroupBegin();
            has_row_ = false;
            return 0;
        }
        const std::size_t row = RowAt(position_++);
        row_ = row;
        has_row_ = true;
        if (order_rows_ != nullptr && position_ + kPrefetchAhead < group_end_) {
            // Rows in another order than the file's (BY groups, served cells) are far apart: the values
            // of a case a few ahead are asked for while this one is counted.
            delivery_.Prefetch(RowAt(position_ + kPrefetchAhead));
        }
        delivery_.DeliverCompact(row, text, values);
        return 1;
    }
    bool NextCaseGeneral(char* text, double* values);
    //! While cells are served by the compact plan (case_batches.cpp): the next cases of the group, at most
    //! capacity, each as NextCase, FrequencyValue, WeightValue and WeightSquaresValue give it, the value of
    //! variables[k] of case i in values[k * capacity + i] (no text field is written); after them the
    //! cursor stands as after NextCase of the last one. 0 at the end (the cursor back at the group's
    //! first case, as NextCase leaves it); -1, with the cursor unchanged, when the cases are not served so
    //! (no cells, a sample, another column form) or a variable is not delivered. Builds a stale plan
    //! first, as NextCase does (UserError when a column cannot be read).
    int32_t NextServedCells(const int32_t* variables, int32_t count, int32_t capacity, double* values,
                            int32_t* frequency, double* weight, double* squares);
    int32_t FrequencyValue() const {
        if (serving_cells_) {
            return has_row_ ? cell_frequency_[position_ - 1] : 0;
        }
        if (frequency_ == 0 && !serving_counted_) {
            return 1;
        }
        const NumericColumn* reader = delivery_.FrequencyReader();
        if (!has_row_ || frequency_ != built_frequency_ || reader == nullptr) {
            return FrequencyValueReference();
        }
        const double x = (*reader)[row_];
        if (IsMissing(x) || !(x > 0.0) ||
            (delivery_.FrequencyUserMissing() && Var(frequency_).user_missing.Has(x))) {
            return 0;
        }
        return RoundedFrequency(x);
    }
    double WeightValue() const {
        if (weight_ == 0) {
            return 1.0;
        }
        if (serving_cells_) {
            return has_row_ ? cell_weight_[position_ - 1] : 0.0;
        }
        const NumericColumn* reader = delivery_.WeightReader();
        if (!has_row_ || weight_ != built_weight_ || reader == nullptr) {
            return WeightValueReference();
        }
        const double x = (*reader)[row_];
        return (IsMissing(x) || (delivery_.WeightUserMissing() && Var(weight_).user_missing.Has(x))) ? 0.0
                                                                                                     : x;
    }
    //! NextCase, FrequencyValue and WeightValue by the plain method, one variable at a time through the
    //! column's own accessors: the reference of the delivery tables NextCase builds.
    bool NextCaseReference(char* text, double* values);
    int32_t FrequencyValueReference() const;
    double WeightValueReference() const;

  private:
    static int32_t RoundedFrequency(double x);
    std::size_t GroupBegin() const { return group_start_[group_]; }
    std::size_t GroupEnd() const { return group_start_[group_ + 1]; }
    static constexpr std::size_t kPrefetchAhead = 8;
    std::size_t RowAt(std::size_t position) const {
        return order_rows_ == nullptr ? position : static_cast<std::size_t>(order_rows_[position]);
    }
    bool Selected(std::size_t row) const {
        return (selected_.empty() || selected_[row] != 0) && (design_out_.empty() || design_out_[row] == 0) &&
               (row_table_.empty() || InServedTable(row));
    }
    //! No sample, no case left out by the design and no rows of several tables.
    bool EverySelected() const { return selected_.empty() && design_out_.empty() && row_table_.empty(); }
    //! A counted row of one table's grouping: in the served table; while the levels of a variable are
    //! counted, in a table that groups by it (the others hold NULL there, which is no missing value).
    bool InServedTable(std::size_t row) const {
        const uint32_t t = row_table_[row];
        if (levels_of_ != 0) {
            return table_keys_[t][static_cast<std::size_t>(levels_of_ - 1)] != 0;
        }
        return served_table_ == 0 || t + 1 == served_table_;
    }
    //! True when variable v is missing in row (system-missing, an empty text or a user-missing value).
    bool MissingAt(int32_t v, std::size_t row) const;
    //! Marks the rows with a missing design value (design_out_); their count.
    int64_t MarkDesignOut();
    //! The cases of a table counted by its source that have a missing value in vars (a query of its own).
    int64_t CountDesignOutAtSource(const std::vector<int32_t>& vars);
    void GroupChanged();
    void CountGroupCases();
    //! seen[code(row)] = 1 for every selected row of the current group; a large group in pieces on every
    //! CPU (each piece into a table of its own, the tables or-ed together).
    template <class F> void MarkSeen(std::vector<uint8_t>& seen, F&& code) const;
    static constexpr std::size_t kSeenPieceRows = std::size_t{1} << 17;
    int32_t CountLevels(int32_t v) const;
    template <class I> int32_t CountCompactLevels(const Column& c, const I* data) const;
    int32_t CountTextLevels(int32_t v) const;
    //! Reads the columns of vars that a lazy reader has not read yet.
    void Load(const std::vector<int32_t>& vars);
    void ColumnReady(std::size_t i);
    void RebuildDelivery();
    bool DeliveryStale() const {
        return deliver_dirty_ || built_weight_ != weight_ || built_frequency_ != frequency_;
    }
    //! What the delivery plan is built from for the current settings: variables (read, in the order of
    //! their numbers) and how their missing values arrive, and where the weight and frequency are read.
    DeliverySettings CurrentDelivery(const std::vector<int32_t>& variables) const;
    //! True when code is a user-missing text of the string variable v.
    bool UserMissingCode(int32_t v, int32_t code) const {
        const std::vector<uint8_t>& m = user_missing_code_[static_cast<std::size_t>(v - 1)];
        return code > 0 && static_cast<std::size_t>(code) < m.size() &&
               m[static_cast<std::size_t>(code)] != 0;
    }

    struct Labels {
        std::map<double, std::string> numeric;
        std::unordered_map<std::string, std::string> text;
        std::optional<std::string> missing;
    };

    Dataset data_;
    int32_t handle_;
    std::unordered_map<std::string, int32_t> short_index_;
    std::unordered_map<std::string, int32_t> long_index_;
    std::vector<Labels> labels_;
    std::vector<uint8_t> category_;
    mutable std::vector<int32_t> missing_code_;           // 0: not worked out yet
    std::vector<std::vector<uint8_t>> user_missing_code_; // string variables: 1 for a user-missing code
    std::vector<uint8_t> column_ready_;                   // 1 once the state above is made for a column
    std::vector<int32_t> level_count_;                    // -1: not counted for the current group
    int32_t missing_mode_ = 0;
    std::vector<int32_t> by_;
    int32_t weight_ = 0;
    int32_t frequency_ = 0;
    std::vector<int32_t> order_;           // rows in group order; empty: file order
    const int32_t* order_rows_ = nullptr;  // order_'s rows, null when it is empty (read once per case)
    std::vector<std::size_t> group_start_; // group g: positions group_start_[g] .. group_start_[g+1]
    std::size_t group_ = 0;
    std::size_t group_end_ = 0;     // GroupEnd(), kept for the once-per-case test
    std::vector<uint8_t> selected_; // empty: every case
    SurveyDesign design_;
    std::vector<uint8_t> design_out_; // 1: a case left out for a missing design value; empty: none
    int32_t group_cases_ = 0;
    std::size_t position_ = 0;
    std::size_t row_ = 0;
    bool has_row_ = false;
    bool deliver_dirty_ = true;
    int32_t built_weight_ = 0;
    int32_t built_frequency_ = 0;

    //! The delivery plan of NextCase, made by RebuildDelivery.
    Delivery delivery_;
    //! The plan is built for the current weight and frequency, it has only byte, two-byte and string
    //! columns, and no sample is set: what NextCaseInGroup needs, in one flag, as it is asked once per
    //! case.
    bool compact_plan_ = false;
    void UpdateCompactPlan() {
        compact_plan_ = !deliver_dirty_ && delivery_.Compact() && EverySelected() &&
                        built_weight_ == weight_ && built_frequency_ == frequency_;
    }

    // Counted rows (counted_rows.cpp): the table as the source described it while data_ holds the rows it
    // counted, and each row's frequency and mean weight.
    std::shared_ptr<RowCounter> counter_;
    Dataset table_;
    bool serving_counted_ = false;
    std::optional<double> counted_frequency_fraction_;
    NumericColumn counted_frequency_;
    NumericColumn counted_weight_;
    NumericColumn counted_squares_;
    // Counted rows of one grouping per table: each row's table (empty: one grouping of all), each table's
    // grouping columns (1 per variable), the table served (from 1; 0: every row), the tables begun in the
    // current BY group, and the variable whose levels are being counted (0: none).
    std::vector<uint32_t> row_table_;
    std::vector<std::vector<uint8_t>> table_keys_;
    uint32_t served_table_ = 0;
    uint32_t tables_begun_ = 0;
    mutable int32_t levels_of_ = 0;
    // Cells counted by the host (cell_cases.cpp): while served, order_ and group_start_ hold the cells'
    // first cases, group by group, and the file's own order and groups are kept here; per served case its
    // frequency, mean weight and sum of frequency x weight^2 (without a weight none: weight 1, the square
    // sum the frequency).
    bool serving_cells_ = false;
    std::vector<int32_t> file_order_;
    std::vector<std::size_t> file_group_start_;
    std::vector<int32_t> cell_frequency_;
    std::vector<double> cell_weight_;
    std::vector<double> cell_squares_;
    //! Makes the state kept about the columns and groups anew after data_ changed.
    void RowsReplaced();
};

//! Test hook of NextServedCells: at most n more batches are given (negative: no limit), then -1. Returns
//! what was left of the limit before.
int64_t LimitServedCellBatches(int64_t n);

//! The current data file, kept for the per-case operations to read without a call; use Current().
extern DataFile* g_current_file;

//! The current data file; null when none is in use.
inline DataFile* Current() {
    return g_current_file;
}
//! The current data file when handle names it; null otherwise.
inline DataFile* ForHandle(int32_t handle) {
    DataFile* f = g_current_file;
    return (f != nullptr && f->Handle() == handle) ? f : nullptr;
}
//! Makes data the current file (with a new handle).
void Install(Dataset data);
//! Closes the current file (none is current after it).
void CloseCurrent();

} // namespace hostk::data
