// The in-memory data file: one column per variable, numeric columns as f64, string columns as category
// codes with their distinct texts.
//
// Owner: host kernel (data). Filled by the data sources (data_source.hpp), read by the data file state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostk::data {

//! An append-only array stored in fixed blocks: growing never copies, so a column of n values takes n
//! elements plus at most one partly filled block.
template <class T> class ChunkedArray {
  public:
    static constexpr std::size_t kShift = 16;
    static constexpr std::size_t kBlock = std::size_t{1} << kShift;

    void push_back(T value) {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> kShift) == blocks_.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        }
        blocks_[size_ >> kShift][size_ & (kBlock - 1)] = value;
        ++size_;
    }
    T operator[](std::size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    T& operator[](std::size_t i) { return blocks_[i >> kShift][i & (kBlock - 1)]; }
    std::size_t size() const { return size_; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

//! User-missing values a file declares: values that are stored as they are but that the originating
//! package treats as missing (numbers, closed ranges low..high, and texts of string variables).
struct MissingValues {
    std::vector<double> values;
    std::vector<std::pair<double, double>> ranges;
    std::vector<std::string> texts;

    bool Empty() const { return values.empty() && ranges.empty() && texts.empty(); }
    bool Has(double x) const {
        for (double v : values) {
            if (x == v) {
                return true;
            }
        }
        for (const auto& [low, high] : ranges) {
            if (x >= low && x <= high) {
                return true;
            }
        }
        return false;
    }
    bool HasText(std::string_view t) const {
        for (const std::string& m : texts) {
            if (t == m) {
                return true;
            }
        }
        return false;
    }
};

//! One variable (column) of the data file.
struct Column {
    std::string name;       //!< the name as the file gives it
    std::string short_name; //!< at most 12 characters; unique case-insensitively
    bool is_string = false;
    ChunkedArray<double> numbers;   //!< numeric columns: the value or kMissing
    ChunkedArray<int32_t> codes;    //!< string columns: 1..n in byte order of texts, 0 when missing
    std::vector<std::string> texts; //!< string columns: texts[code - 1]
    //! Value labels the file itself carries (formats that have them); LABEL adds to them.
    std::map<double, std::string> number_labels;
    std::map<std::string, std::string> text_labels;
    //! The label of the missing value (shown for the "." category), when the file gives one.
    std::string missing_label;
    //! User-missing values: the column keeps them; the data file state delivers them as missing (or as
    //! themselves in missing-value mode).
    MissingValues user_missing;
    std::string label; //!< the variable label, when the file carries one
};

struct Dataset {
    std::string path;
    std::size_t rows = 0;
    std::vector<Column> columns;
};

} // namespace hostk::data
