// The current data file and everything the kernel keeps about it: names, weight and frequency, value
// labels, categories and their level counts, BY groups, the sample and the case cursor.
//
// Owner: host kernel (data). Callers: the exported data operations (ops_data.cpp) and the session
// interface (session_data.cpp). Variables are numbered from 1.
#pragma once

#include "data/dataset.hpp"

#include <cstdint>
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
    //! Matched case-insensitively against short names, then original names; 0 when none.
    int32_t Find(std::string_view name) const;

    // ---- weight and frequency ----
    int32_t weight = 0;
    int32_t frequency = 0;

    // ---- value labels ----
    //! value: a number as typed for numeric variables ("." labels the missing value), the text for string
    //! variables. False when a numeric variable's value is no number.
    bool AddLabel(int32_t v, std::string_view value, std::string_view label);
    //! The label of a level code: value label, else the text (string) or the whole number; "." for the
    //! reserved missing code.
    std::string LevelLabel(int32_t v, int32_t code) const;

    // ---- categories ----
    bool IsCategory(int32_t v) const { return category_[static_cast<std::size_t>(v - 1)] != 0; }
    void SetCategory(int32_t v, bool on);
    int32_t MissingMode() const { return missing_mode_; }
    void SetMissingMode(int32_t mode);
    //! The code a missing value of v arrives as in missing-value mode: above every code of the file.
    int32_t MissingCode(int32_t v) const { return missing_code_[static_cast<std::size_t>(v - 1)]; }
    //! Counts the levels of every category variable in the current group.
    void CollectLevels();
    //! Number of levels of v in the current group (after the sample).
    int32_t LevelCount(int32_t v);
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

    // ---- sample ----
    //! count > 0: that many cases; else fraction (0 < fraction < 1) of the cases. Reproducible by seed.
    void SetSample(int64_t count, double fraction, uint64_t seed);
    void ClearSample();
    bool HasSample() const { return !selected_.empty(); }

    // ---- cases of the current group ----
    void Rewind();
    int32_t CasesInGroup() const { return group_cases_; }
    //! Delivers the next case (category, weight and frequency variables); false at the end, after which
    //! the cursor stands at the group's first case again.
    bool NextCase(char* text, double* values);
    int32_t FrequencyValue() const;
    double WeightValue() const;

  private:
    std::size_t GroupBegin() const { return group_start_[group_]; }
    std::size_t GroupEnd() const { return group_start_[group_ + 1]; }
    std::size_t RowAt(std::size_t position) const {
        return order_.empty() ? position : static_cast<std::size_t>(order_[position]);
    }
    bool Selected(std::size_t row) const { return selected_.empty() || selected_[row] != 0; }
    void GroupChanged();
    void CountGroupCases();
    int32_t CountLevels(int32_t v) const;
    void RebuildDelivery();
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
    std::vector<int32_t> missing_code_;
    std::vector<std::vector<uint8_t>> user_missing_code_; // string variables: 1 for a user-missing code
    std::vector<int32_t> level_count_;                    // -1: not counted for the current group
    int32_t missing_mode_ = 0;
    std::vector<int32_t> by_;
    std::vector<int32_t> order_;           // rows in group order; empty: file order
    std::vector<std::size_t> group_start_; // group g: positions group_start_[g] .. group_start_[g+1]
    std::size_t group_ = 0;
    std::vector<uint8_t> selected_; // empty: every case
    int32_t group_cases_ = 0;
    std::size_t position_ = 0;
    std::size_t row_ = 0;
    bool has_row_ = false;
    std::vector<int32_t> deliver_; // variables RSYSC_EX fills
    bool deliver_dirty_ = true;
    int32_t built_weight_ = 0;
    int32_t built_frequency_ = 0;
};

//! The current data file; null when none is in use.
DataFile* Current();
//! The current data file when handle names it; null otherwise.
DataFile* ForHandle(int32_t handle);
//! Makes data the current file (with a new handle).
void Install(Dataset data);

} // namespace hostk::data
