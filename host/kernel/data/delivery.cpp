// The delivery plan of a case (delivery.hpp).
#include "data/delivery.hpp"

#include "missing.hpp"
#include "text/text.hpp"

#include <algorithm>

namespace hostk::data {

// Turns stored columns into the value and the blank-padded text field each variable has in a case.
// Build sorts the variables into lists by storage form and works out missing values beforehand
// where it can, so the row code needs few tests. GatherCompact then reads one variable for many
// rows, DeliverOthers many variables for one row. The lists hold pointers into the columns and
// into the byte and text tables, so Build has to run again once those columns change.
const Delivery::TextTable& Delivery::TextTableOf(const DeliveredVariable& v) {
    const Column& c = *v.column;
    TextTable& t = text_tables_[v.Slot()];
    // A table built under the other coded_missing setting can't be reused: the flag decides both
    // the value of code 0 and whether user-missing codes fold into it.
    if (t.built && t.coded == v.coded_missing) {
        return t;
    }
    t.built = true;
    t.coded = v.coded_missing;
    // One entry more than there are texts, so a code is used as the index directly: 3 texts give
    // entries 0 to 3, with 0 for missing.
    t.values.assign(c.texts.size() + 1, 0.0);
    t.fields.assign((c.texts.size() + 1) * kNameWidth, ' ');
    for (std::size_t code = 0; code <= c.texts.size(); ++code) {
        auto k = static_cast<int32_t>(code);
        if (!v.coded_missing && v.UserMissingCode(k)) {
            // Folding to 0 leaves the field blank and gives the value kMissing, just as for a text
            // that was missing in the file.
            k = 0;
        }
        if (k == 0) {
            t.values[code] = v.coded_missing ? v.missing : kMissing;
        } else {
            const std::string& text = c.texts[code - 1];
            // Bytes after the copied text stay blank from the assign above; no terminating zero is
            // written.
            std::memcpy(&t.fields[code * kNameWidth], text.data(), text::FitUtf8(text, kNameWidth));
            t.values[code] = static_cast<double>(k);
        }
    }
    return t;
}

void Delivery::Build(const DeliverySettings& settings) {
    variables_ = settings.variables;
    byte_deliveries_.clear();
    short_deliveries_.clear();
    int_deliveries_.clear();
    flat_deliveries_.clear();
    appended_deliveries_.clear();
    text_deliveries_.clear();
    plain_deliveries_.clear();
    std::size_t bytes = 0;
    for (const DeliveredVariable& v : variables_) {
        bytes += (!v.column->is_string && v.column->numbers.kind() == NumericColumn::Kind::I8) ? 1 : 0;
    }
    // Sized once for all the one-byte columns, because each delivery keeps a pointer into it and a
    // later growth would move the tables. With three such columns it holds 768 doubles and the
    // third table starts at 512.
    byte_tables_.assign(256 * bytes, 0.0);
    double* byte_table = byte_tables_.data();
    for (const DeliveredVariable& v : variables_) {
        const Column& c = *v.column;
        const std::size_t slot = v.Slot();
        if (c.is_string) {
            const TextTable& t = TextTableOf(v);
            text_deliveries_.push_back({c.codes.Blocks(), t.values.data(), t.fields.data(), slot});
            continue;
        }
        const NumericColumn& numbers = c.numbers;
        const bool user_missing = !v.coded_missing && !c.user_missing.Empty();
        const double missing = v.coded_missing ? v.missing : kMissing;
        switch (numbers.kind()) {
        case NumericColumn::Kind::I8:
            for (int b = 0; b < 256; ++b) {
                // The table is indexed by the byte's unsigned pattern, as GatherCompact does:
                // entry 255 is the stored -1, which is -0.1 at divisor 10, and entry 128 is
                // INT8_MIN, the missing value.
                const auto stored = static_cast<int8_t>(static_cast<uint8_t>(b));
                double x = stored == INT8_MIN ? kMissing : static_cast<double>(stored) / numbers.divisor();
                if (user_missing && !IsMissing(x) && c.user_missing.Has(x)) {
                    x = kMissing;
                }
                byte_table[b] = IsMissing(x) ? missing : x;
            }
            byte_deliveries_.push_back({static_cast<const int8_t*>(numbers.raw()), byte_table, slot});
            byte_table += 256;
            continue;
        case NumericColumn::Kind::I16:
            if (!user_missing) {
                short_deliveries_.push_back(
                    {static_cast<const int16_t*>(numbers.raw()), numbers.divisor(), missing, slot});
                continue;
            }
            break;
        case NumericColumn::Kind::I32:
            if (!user_missing) {
                int_deliveries_.push_back(
                    {static_cast<const int32_t*>(numbers.raw()), numbers.divisor(), missing, slot});
                continue;
            }
            break;
        case NumericColumn::Kind::F64:
            if (!user_missing && numbers.flat() != nullptr) {
                flat_deliveries_.push_back({numbers.flat(), missing, slot});
                continue;
            }
            if (!user_missing) {
                // A column appended value by value has no single array, so the column itself is
                // kept and read through its operator[].
                appended_deliveries_.push_back({&numbers, missing, slot});
                continue;
            }
            break;
        }
        // Two-byte, four-byte and f64 columns with user-missing values to apply end here, since
        // each value has to be tested per row; one-byte columns have that test folded into their
        // table.
        plain_deliveries_.push_back(v);
    }

    // String columns are delivered with the byte and two-byte columns (DeliverCompact).
    other_deliveries_ = !int_deliveries_.empty() || !flat_deliveries_.empty() ||
                        !appended_deliveries_.empty() || !plain_deliveries_.empty();
    bytes_only_ = short_deliveries_.empty() && text_deliveries_.empty();

    auto reader = [](const Column* c, bool& user_missing) -> const NumericColumn* {
        user_missing = false;
        if (c == nullptr || c->is_string) {
            return nullptr;
        }
        // Declared texts are left out, as they can't match a number.
        user_missing = !c->user_missing.values.empty() || !c->user_missing.ranges.empty();
        return &c->numbers;
    };
    weight_reader_ = reader(settings.weight, weight_user_missing_);
    frequency_reader_ = reader(settings.frequency, frequency_user_missing_);
    if (settings.counted_weight != nullptr) { // each counted row's frequency and weight are the group's
        weight_reader_ = settings.counted_weight;
        frequency_reader_ = settings.counted_frequency;
        // A counted row holds a group's figures, so a declared missing value such as 9 must not be
        // matched with a total that happens to be 9.
        weight_user_missing_ = false;
        frequency_user_missing_ = false;
    }
}

namespace {

//! out[i] = value(row), row = rows[i], for n rows, the stored values of the row kGatherAhead on asked for
//! meanwhile (prefetch(row)) while there is one.
template <class Value, class Prefetch>
void Gather(const int32_t* rows, std::size_t n, std::size_t available, std::size_t ahead, double* out,
            Value&& value, Prefetch&& prefetch) {
    // Keeps rows[i + ahead] within the available entries, and the test avoids unsigned wrap-around
    // when there are too few. With n 100, available 110 and ahead 16, the first 94 rows prefetch,
    // the last of them looking at rows[109], and 6 go without.
    const std::size_t fetched = std::min(n, available > ahead ? available - ahead : 0);
    std::size_t i = 0;
    for (; i < fetched; ++i) {
        prefetch(static_cast<std::size_t>(rows[i + ahead]));
        out[i] = value(static_cast<std::size_t>(rows[i]));
    }
    for (; i < n; ++i) {
        out[i] = value(static_cast<std::size_t>(rows[i]));
    }
}

} // namespace

// Looks the slot up in the three compact lists and writes that variable's value for each of the n
// rows. False means the slot is in none of them and out is untouched, so the caller must read the
// variable another way. String columns give their codes as doubles, not their text.
bool Delivery::GatherCompact(std::size_t slot, const int32_t* rows, std::size_t n, std::size_t available,
                             double* out) const {
    for (const ByteDelivery& d : byte_deliveries_) {
        if (d.slot == slot) {
            Gather(
                rows, n, available, kGatherAhead, out,
                [&](std::size_t row) { return d.table[static_cast<uint8_t>(d.data[row])]; },
                [&](std::size_t row) { __builtin_prefetch(d.data + row); });
            return true;
        }
    }
    for (const IntDelivery<int16_t>& d : short_deliveries_) {
        if (d.slot == slot) {
            Gather(
                rows, n, available, kGatherAhead, out,
                [&](std::size_t row) {
                    const int16_t stored = d.data[row];
                    // The sentinel is tested before dividing, or at divisor 100 it would come out
                    // as -327.68; an ordinary 1234 gives 12.34.
                    return stored == INT16_MIN ? d.missing : static_cast<double>(stored) / d.divisor;
                },
                [&](std::size_t row) { __builtin_prefetch(d.data + row); });
            return true;
        }
    }
    using Codes = ChunkedArray<int32_t>;
    for (const TextDelivery& d : text_deliveries_) {
        if (d.slot == slot) {
            Gather(
                rows, n, available, kGatherAhead, out,
                [&](std::size_t row) {
                    return d.values[static_cast<std::size_t>(
                        d.code_blocks[row >> Codes::kShift][row & (Codes::kBlock - 1)])];
                },
                [&](std::size_t row) {
                    __builtin_prefetch(d.code_blocks[row >> Codes::kShift].get() +
                                       (row & (Codes::kBlock - 1)));
                });
            return true;
        }
    }
    return false;
}

// Fills just the slots on these four lists for one row; the slots of the compact lists keep what
// they held.
void Delivery::DeliverOthers(std::size_t row, char* text, double* values) const {
    for (const IntDelivery<int32_t>& d : int_deliveries_) {
        const int32_t stored = d.data[row];
        values[d.slot] = stored == INT32_MIN ? d.missing : static_cast<double>(stored) / d.divisor;
    }
    for (const FlatDelivery& d : flat_deliveries_) {
        const double x = d.data[row];
        values[d.slot] = IsMissing(x) ? d.missing : x;
    }
    for (const AppendedDelivery& d : appended_deliveries_) {
        const double x = (*d.column)[row];
        values[d.slot] = IsMissing(x) ? d.missing : x;
    }
    for (const DeliveredVariable& v : plain_deliveries_) {
        DeliverPlain(v, row, text, values);
    }
}

// Reads through the column itself and applies the missing-value rules to each row, so it works for
// any storage form at the cost of more tests.
void Delivery::DeliverPlain(const DeliveredVariable& v, std::size_t row, char* text, double* values) {
    const Column& c = *v.column;
    const std::size_t slot = v.Slot();
    if (c.is_string) {
        int32_t code = c.codes[row];
        if (!v.coded_missing && v.UserMissingCode(code)) {
            code = 0;
        }
        char* field = text + slot * kNameWidth;
        // Blanked first, so that a shorter or missing text leaves no bytes of an earlier row in
        // the field.
        std::memset(field, ' ', kNameWidth);
        if (code == 0) {
            values[slot] = v.coded_missing ? v.missing : kMissing;
        } else {
            const std::string& t = c.texts[static_cast<std::size_t>(code - 1)];
            std::memcpy(field, t.data(), text::FitUtf8(t, kNameWidth));
            values[slot] = static_cast<double>(code);
        }
    } else {
        double x = c.numbers[row];
        // With coded_missing set, a declared value such as 9 is delivered as 9, and just the truly
        // missing values become v.missing.
        if (!v.coded_missing && !c.user_missing.Empty() && !IsMissing(x) && c.user_missing.Has(x)) {
            x = kMissing;
        }
        values[slot] = (v.coded_missing && IsMissing(x)) ? v.missing : x;
    }
}

} // namespace hostk::data
