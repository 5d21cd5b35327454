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
};

struct Dataset {
    std::string path;
    std::size_t rows = 0;
    std::vector<Column> columns;
};

} // namespace hostk::data
