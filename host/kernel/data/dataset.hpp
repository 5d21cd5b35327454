// The in-memory data file: one column per variable, numeric columns as compact exact numbers (small
// integers, scaled decimals or f64), string columns as category codes with their distinct texts. A reader
// may leave columns unread and read them when they are first needed (ColumnLoader).
//
// Owner: host kernel (data). Filled by the data sources (data_source.hpp), read by the data file state.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    //! The blocks of kBlock elements, for a reader that goes through them itself (element i is
    //! Blocks()[i >> kShift][i & (kBlock - 1)]); valid until the array grows, shrinks or is cleared.
    const std::unique_ptr<T[]>* Blocks() const { return blocks_.data(); }
    //! Makes the array n elements long (new elements uninitialised), e.g. to fill it from several threads.
    void resize(std::size_t n) {
        const std::size_t blocks = (n + kBlock - 1) >> kShift;
        blocks_.resize(std::min(blocks_.size(), blocks));
        while (blocks_.size() < blocks) {
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        }
        size_ = n;
    }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

//! A numeric column. Values appended one by one are kept as f64; a reader that knows its values may
//! instead install a compact form: integers n of 1, 2 or 4 bytes standing for n / 10^scale (the correctly
//! rounded double of the decimal, the same double the text gives), with the type's lowest value as the
//! missing value. Every form gives back exactly the doubles that were stored.
class NumericColumn {
  public:
    enum class Kind : uint8_t { F64, I8, I16, I32 };

    NumericColumn() = default;
    NumericColumn(NumericColumn&&) = default;
    NumericColumn& operator=(NumericColumn&&) = default;
    //! An installed array of many megabytes is given back on a thread of its own (runtime/release.hpp).
    ~NumericColumn();

    double operator[](std::size_t i) const {
        switch (kind_) {
        case Kind::I8:
            return Decode(reinterpret_cast<const int8_t*>(data_)[i], INT8_MIN);
        case Kind::I16:
            return Decode(reinterpret_cast<const int16_t*>(data_)[i], INT16_MIN);
        case Kind::I32:
            return Decode(reinterpret_cast<const int32_t*>(data_)[i], INT32_MIN);
        case Kind::F64:
            break;
        }
        return data_ != nullptr ? reinterpret_cast<const double*>(data_)[i] : pushed_[i];
    }
    std::size_t size() const { return size_; }
    void push_back(double value);
    void clear() {
        pushed_ = ChunkedArray<double>();
        owned_.reset();
        data_ = nullptr;
        size_ = 0;
        kind_ = Kind::F64;
        scale_ = 0;
    }
    //! Installs n values of the given form; data holds n elements of the form's type (f64 for F64).
    void Install(Kind kind, int scale, std::unique_ptr<unsigned char[]> data, std::size_t n) {
        clear();
        kind_ = kind;
        scale_ = scale;
        divisor_ = kPowers[scale];
        owned_ = std::move(data);
        data_ = owned_.get();
        size_ = n;
    }
    Kind kind() const { return kind_; }
    int scale() const { return scale_; }
    //! The stored integers of a compact form (null for F64).
    const void* raw() const { return kind_ == Kind::F64 ? nullptr : data_; }
    //! The values of an installed F64 column, in one array (null otherwise: compact, or appended).
    const double* flat() const {
        return kind_ == Kind::F64 ? reinterpret_cast<const double*>(data_) : nullptr;
    }
    //! 10^scale: a compact value n stands for n / divisor() (the sentinel, the type's lowest, for missing).
    double divisor() const { return divisor_; }
    std::size_t ByteSize() const;

    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr int kMaxScale = 9;

  private:
    template <class I> double Decode(I n, int low) const {
        return n == low ? kMissingValue : static_cast<double>(n) / divisor_;
    }
    static constexpr double kMissingValue = -static_cast<double>(FLT_MAX); // the host's missing value

    Kind kind_ = Kind::F64;
    int scale_ = 0;
    double divisor_ = 1.0;
    const unsigned char* data_ = nullptr;
    std::unique_ptr<unsigned char[]> owned_;
    ChunkedArray<double> pushed_;
    std::size_t size_ = 0;
};

inline void NumericColumn::push_back(double value) {
    if (data_ != nullptr) {
        // A compact or installed column grows: keep its values as f64 from here on.
        ChunkedArray<double> values;
        for (std::size_t i = 0; i < size_; ++i) {
            values.push_back((*this)[i]);
        }
        const std::size_t n = size_;
        clear();
        pushed_ = std::move(values);
        size_ = n;
    }
    pushed_.push_back(value);
    ++size_;
}

inline std::size_t NumericColumn::ByteSize() const {
    switch (kind_) {
    case Kind::I8:
        return size_;
    case Kind::I16:
        return 2 * size_;
    case Kind::I32:
        return 4 * size_;
    case Kind::F64:
        break;
    }
    return 8 * size_;
}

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
    //! False while a lazily read column has not been read: its kind, values and texts are not known yet.
    bool loaded = true;
    bool is_string = false;
    NumericColumn numbers;          //!< numeric columns: the value or kMissing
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

struct Dataset;

//! Reads the columns a reader left unread. Load fills the named columns of data (and may read more of
//! its unread ones); Changed says whether the file is no longer the one that was opened.
class ColumnLoader {
  public:
    virtual ~ColumnLoader() = default;
    virtual void Load(Dataset& data, const std::vector<std::size_t>& columns) = 0;
    //! Load for a read the user waits on (every column of the file): a loader that can, ends it on a stop
    //! request with "reading stopped" (UserError), the columns left unread.
    virtual void LoadStoppable(Dataset& data, const std::vector<std::size_t>& columns) {
        Load(data, columns);
    }
    virtual bool Changed() const = 0;
};

//! What a source that counts its own rows (a database) is asked for: the columns to group by (BY
//! variables first, then the categories, 0-based, without repeats) and the weight and frequency columns.
struct CountRequest {
    std::vector<std::size_t> groups;
    std::optional<std::size_t> weight;
    std::optional<std::size_t> frequency;
    //! When not empty: the group columns of each table (a subset of groups, BY columns included), each
    //! table counted alone; a row of one table has NULL in the other tables' columns.
    std::vector<std::vector<std::size_t>> tables;
    //! Polled between rows; when it says yes the count ends with CountStopped.
    std::function<bool()> stop_requested;
};

//! One row per group of the request: the group columns' values (columns[j] is the column of groups[j],
//! the other fields of the table's column kept, texts as codes 1..n in byte order of the texts returned),
//! the group's frequency n (the sum of the rounded case frequencies, or the case count), the sums of
//! frequency x weight and frequency x weight^2. A case whose frequency is missing, user-missing or not
//! above 0 has frequency 0; one whose weight is missing or user-missing has weight 0 (the file rules).
struct CountedRows {
    std::size_t rows = 0;
    std::vector<Column> columns;
    //! With the request's tables: the table of each row (an index of CountRequest::tables); else empty.
    std::vector<uint32_t> table;
    std::vector<double> cases; //!< the group's rows in the table (whatever their frequency)
    std::vector<double> frequency;
    std::vector<double> weighted;
    std::vector<double> weighted_squares;
    //! The smallest counted frequency that is not a whole number (rounded when counted), when one is.
    std::optional<double> frequency_fraction;
};

//! Thrown by a RowCounter when CountRequest::stop_requested said yes.
struct CountStopped : std::exception {
    const char* what() const noexcept override { return "stopped at the user's request"; }
};

//! Counts the rows where they are kept. Count throws UserError with one line (the engine's text) when
//! the engine fails; it returns only whole results.
class RowCounter {
  public:
    virtual ~RowCounter() = default;
    virtual CountedRows Count(const Dataset& table, const CountRequest& request) = 0;
};

struct Dataset {
    std::string path;
    std::size_t rows = 0;
    std::vector<Column> columns;
    //! Set when some columns are not loaded yet (lazy readers); null for a fully read file.
    std::shared_ptr<ColumnLoader> loader;
    //! Set when the rows stay in the source, which counts them for each command (rows is 0 then and the
    //! columns hold no values); null for a file.
    std::shared_ptr<RowCounter> counter;
};

//! Reads the named columns when they are unread (one pass for all of them). Throws UserError when the
//! file changed on disk since it was opened; never polls the stop request.
void LoadColumns(Dataset& data, const std::vector<std::size_t>& columns);

//! Reads every unread column of a lazily opened data set in one pass; a stop request ends it with
//! "reading stopped" (UserError) where the source can stop, leaving the columns unread.
void LoadAllColumns(Dataset& data);

} // namespace hostk::data
