// The delivery of a case: the plan by which the case cursor fills the module's case buffers. Each variable
// a command reads (its categories, the weight, the frequency and the design variables) is delivered in the
// cheapest form its column allows, one loop per form, and the weight and frequency are read from their
// columns. The plan is built from the data set's columns and the current settings (which variables, and
// how their missing values arrive); the data file decides when it is built and which row is delivered.
//
// Owner: host kernel (data). Caller: DataFile. Variables are numbered from 1; variable v fills slot v - 1
// of the case buffers (values[slot], and the text field of kNameWidth bytes at text + slot * kNameWidth).
#pragma once

#include "data/dataset.hpp"
#include "data/short_names.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace hostk::data {

//! One variable the cases carry, with the missing-value treatment the current settings give it.
struct DeliveredVariable {
    int32_t variable = 0;
    const Column* column = nullptr;
    //! Missing-value mode and a category: a missing value (system-, user-missing or an empty text) arrives
    //! as missing, which is then the variable's missing code; else user-missing values arrive as kMissing.
    bool coded_missing = false;
    double missing = 0.0;
    //! A string column's user-missing codes (1 for each), indexed by code; empty: none.
    const std::vector<uint8_t>* user_missing_codes = nullptr;

    std::size_t Slot() const { return static_cast<std::size_t>(variable - 1); }
    bool UserMissingCode(int32_t code) const {
        return user_missing_codes != nullptr && code > 0 &&
               static_cast<std::size_t>(code) < user_missing_codes->size() &&
               (*user_missing_codes)[static_cast<std::size_t>(code)] != 0;
    }
};

//! What the plan is built from: the variables in the order of their numbers, and where the weight and the
//! frequency are read.
struct DeliverySettings {
    std::vector<DeliveredVariable> variables;
    //! The weight and frequency columns (null: none, or a string column).
    const Column* weight = nullptr;
    const Column* frequency = nullptr;
    //! While counted rows are served: each row's mean weight and frequency, read in place of the columns.
    const NumericColumn* counted_weight = nullptr;
    const NumericColumn* counted_frequency = nullptr;
};

class Delivery {
  public:
    //! columns: the data set's number of columns (the string columns' tables are kept per column).
    explicit Delivery(std::size_t columns) : text_tables_(columns) {}

    void Build(const DeliverySettings& settings);
    //! Column i was read anew: its string tables are made again at the next Build.
    void ForgetColumn(std::size_t i) { text_tables_[i] = TextTable(); }

    const std::vector<DeliveredVariable>& Variables() const { return variables_; }
    //! The plan has only byte, two-byte and string columns (what DeliverCompact fills).
    bool Compact() const { return !other_deliveries_; }

    //! The byte, two-byte and string columns of the plan.
    [[gnu::always_inline]] void DeliverCompact(std::size_t row, char* text, double* values) const {
        for (const ByteDelivery& d : byte_deliveries_) {
            values[d.slot] = d.table[static_cast<uint8_t>(d.data[row])];
        }
        if (bytes_only_) {
            return;
        }
        for (const IntDelivery<int16_t>& d : short_deliveries_) {
            const int16_t stored = d.data[row];
            values[d.slot] = stored == INT16_MIN ? d.missing : static_cast<double>(stored) / d.divisor;
        }
        for (const TextDelivery& d : text_deliveries_) {
            using Codes = ChunkedArray<int32_t>;
            const auto code =
                static_cast<std::size_t>(d.code_blocks[row >> Codes::kShift][row & (Codes::kBlock - 1)]);
            values[d.slot] = d.values[code];
            std::memcpy(text + d.slot * kNameWidth, d.fields + code * kNameWidth, kNameWidth);
        }
    }
    //! Asks the processor to bring the stored values of row that DeliverCompact reads into its caches.
    [[gnu::always_inline]] void Prefetch(std::size_t row) const {
        for (const ByteDelivery& d : byte_deliveries_) {
            __builtin_prefetch(d.data + row);
        }
        for (const IntDelivery<int16_t>& d : short_deliveries_) {
            __builtin_prefetch(d.data + row);
        }
        for (const TextDelivery& d : text_deliveries_) {
            using Codes = ChunkedArray<int32_t>;
            __builtin_prefetch(d.code_blocks[row >> Codes::kShift].get() + (row & (Codes::kBlock - 1)));
        }
    }
    //! The value DeliverCompact gives the variable of slot in each of n rows (rows[i], in the rows' order)
    //! into out[i], reading the stored values of row rows[i + kGatherAhead] meanwhile where i +
    //! kGatherAhead < available. False, with nothing written, when no byte, two-byte or string column of
    //! the plan fills slot.
    bool GatherCompact(std::size_t slot, const int32_t* rows, std::size_t n, std::size_t available,
                       double* out) const;
    static constexpr std::size_t kGatherAhead = 16;
    //! Every variable of the plan.
    void Deliver(std::size_t row, char* text, double* values) const {
        DeliverCompact(row, text, values);
        if (other_deliveries_) {
            DeliverOthers(row, text, values);
        }
    }
    //! Every variable by the plain method, one at a time through the column's own accessors: the reference
    //! of the plan.
    void DeliverReference(std::size_t row, char* text, double* values) const {
        for (const DeliveredVariable& v : variables_) {
            DeliverPlain(v, row, text, values);
        }
    }

    //! Where the weight and the frequency are read (null: not from a numeric column), and whether their
    //! columns have user-missing values.
    const NumericColumn* WeightReader() const { return weight_reader_; }
    const NumericColumn* FrequencyReader() const { return frequency_reader_; }
    bool WeightUserMissing() const { return weight_user_missing_; }
    bool FrequencyUserMissing() const { return frequency_user_missing_; }

  private:
    //! The part of the plan beyond the byte, two-byte and string columns.
    void DeliverOthers(std::size_t row, char* text, double* values) const;
    static void DeliverPlain(const DeliveredVariable& v, std::size_t row, char* text, double* values);

    //! One byte per value: the delivered value of each of the 256 bytes.
    struct ByteDelivery {
        const int8_t* data;
        const double* table;
        std::size_t slot;
    };
    //! A compact column delivered as its values (no user-missing value applies): n / divisor, and
    //! missing (the missing value or the variable's missing code) for the sentinel.
    template <class I> struct IntDelivery {
        const I* data;
        double divisor;
        double missing;
        std::size_t slot;
    };
    //! An f64 column delivered as its values (no user-missing value applies); missing as above.
    struct FlatDelivery {
        const double* data;
        double missing;
        std::size_t slot;
    };
    struct AppendedDelivery {
        const NumericColumn* column;
        double missing;
        std::size_t slot;
    };
    //! A string column: the value and the blank-padded text field of each code.
    struct TextDelivery {
        //! The column's codes, block by block (ChunkedArray::Blocks): one load fewer a case than
        //! through the array.
        const std::unique_ptr<int32_t[]>* code_blocks;
        const double* values;
        const char* fields;
        std::size_t slot;
    };
    //! The value and text field of every code of a string column, for one missing-value treatment.
    struct TextTable {
        bool built = false;
        bool coded = false;
        std::vector<double> values;
        std::vector<char> fields;
    };
    const TextTable& TextTableOf(const DeliveredVariable& v);

    std::vector<DeliveredVariable> variables_;
    std::vector<ByteDelivery> byte_deliveries_;
    std::vector<IntDelivery<int16_t>> short_deliveries_;
    std::vector<IntDelivery<int32_t>> int_deliveries_;
    std::vector<FlatDelivery> flat_deliveries_;
    std::vector<AppendedDelivery> appended_deliveries_;
    std::vector<TextDelivery> text_deliveries_;
    std::vector<DeliveredVariable> plain_deliveries_; // delivered by DeliverPlain
    //! True when the plan has deliveries beyond the byte, two-byte and string columns (the common plan has
    //! none).
    bool other_deliveries_ = false;
    //! The plan has byte columns only: DeliverCompact stops after them.
    bool bytes_only_ = false;
    std::vector<double> byte_tables_;    // 256 values per ByteDelivery
    std::vector<TextTable> text_tables_; // per column
    const NumericColumn* weight_reader_ = nullptr;
    const NumericColumn* frequency_reader_ = nullptr;
    bool weight_user_missing_ = false;
    bool frequency_user_missing_ = false;
};

} // namespace hostk::data
