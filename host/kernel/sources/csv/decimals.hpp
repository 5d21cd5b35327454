// Numbers of CSV fields as the column loader reads them: plain decimals (digits, with at most one point
// inside, at most nine digits) read straight into a column's compact form at its scale.
//
// Owner: host kernel (CSV source). Callers: the column loader (column_loader.cpp).
#pragma once

#include "data/column_forms.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace hostk::data::csv {

using compact::CompactColumn;

//! A plain decimal: digits, or digits, a point and digits, at most nine digits in all. Its digits as one
//! whole number, and the number of digits after the point; {-1, 0} for any other field.
struct Decimal {
    int64_t digits = -1;
    int fraction = 0;
};

inline constexpr std::array<int64_t, NumericColumn::kMaxScale + 1> kPowers10{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

//! PlainDecimal for any field, by a loop over its bytes.
[[gnu::noinline]] inline Decimal PlainDecimalOfAnyLength(std::string_view f) {
    if (f.empty() || f.size() > 10) {
        return {};
    }
    int64_t n = 0;
    std::size_t point = f.size();
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c >= '0' && c <= '9') {
            n = n * 10 + (c - '0');
        } else if (c == '.' && point == f.size() && i > 0 && i + 1 < f.size()) {
            point = i;
        } else {
            return {};
        }
    }
    const bool whole = point == f.size();
    if (whole && f.size() > 9) { // ten digits
        return {};
    }
    return {n, whole ? 0 : static_cast<int>(f.size() - point - 1)};
}

//! The number of a field of one or two digits, -1 for any other field. Without a branch on the length,
//! which in a column of one- and two-digit numbers the processor cannot foresee: in a field of one digit
//! its first digit is its last, and (length - 1) is 0.
[[gnu::always_inline]] inline int64_t ShortDigits(const char* s, std::size_t length) {
    if (length - 1 >= 2) {
        return -1;
    }
    const unsigned first = static_cast<unsigned char>(s[0]) - unsigned{'0'};
    const unsigned last = static_cast<unsigned char>(s[length - 1]) - unsigned{'0'};
    if ((first | last) >= 10) {
        return -1;
    }
    return static_cast<int64_t>(first * 10 * static_cast<unsigned>(length - 1) + last);
}

//! The number of a field of three or four digits, -1 for any other field. The digits are read whatever
//! the length (in a field of three digits its last is read twice), and the length picks the sum.
[[gnu::always_inline]] inline int64_t ThreeOrFourDigits(const char* s, std::size_t length) {
    if (length - 3 >= 2) {
        return -1;
    }
    const auto digit = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(s[i])) - unsigned{'0'};
    };
    const unsigned d0 = digit(0);
    const unsigned d1 = digit(1);
    const unsigned d2 = digit(2);
    const unsigned d3 = digit(length - 1);
    if (d0 >= 10 || d1 >= 10 || d2 >= 10 || d3 >= 10) {
        return -1;
    }
    const unsigned three = d0 * 100 + d1 * 10 + d2;
    return static_cast<int64_t>(length == 4 ? three * 10 + d3 : three);
}

//! A whole number of one to four digits, -1 for any other field.
[[gnu::always_inline]] inline int64_t FewDigits(const char* s, std::size_t length) {
    const int64_t n = ShortDigits(s, length);
    return n >= 0 ? n : ThreeOrFourDigits(s, length);
}

[[gnu::always_inline]] inline Decimal PlainDecimal(std::string_view f) {
    // One or two digits, the usual field of a category column, without the loop (whose exit after one
    // digit or two is a branch the processor cannot foresee) and without a call.
    if (const int64_t n = ShortDigits(f.data(), f.size()); n >= 0) {
        return {n, 0};
    }
    return PlainDecimalOfAnyLength(f);
}

//! One column of one chunk as the first pass reads it (CompactColumn), with the plain decimals of CSV
//! fields stored straight at the form's scale.
struct LocalColumn : CompactColumn {
    //! Add for a plain decimal (see PlainDecimal) of value digits / 10^fraction. When the form keeps it
    //! at its scale, the stored integer is digits x 10^(scale - fraction), written straight away; the
    //! same value, and the same form, as Add gives for the decimal's double.
    void AddDecimal(std::size_t row, Decimal d, std::size_t rows) {
        if (form.kind != NumericColumn::Kind::F64 && form.scale >= d.fraction) {
            const int64_t n = d.digits * kPowers10[form.scale - d.fraction];
            if (StoreScaled(row, n)) {
                return;
            }
        }
        Add(row, static_cast<double>(d.digits) / NumericColumn::kPowers[d.fraction], rows);
    }
    //! AddDecimal for the fields of rows row, row + 1, ... (at most count of them, where each starts and
    //! its length) while they are plain decimals whose stored integers fit the form as it stands; the
    //! number of rows taken. The loop keeps what it writes to in locals: a store of a byte may alias any
    //! member, which the compiler would load again for every row.
    std::size_t AddDecimalRun(std::size_t row, std::size_t count, const char* const* starts,
                              const std::size_t* lengths) {
        switch (form.kind) {
        case NumericColumn::Kind::I8:
            return AddDecimalRunAs<int8_t>(row, count, starts, lengths);
        case NumericColumn::Kind::I16:
            return AddDecimalRunAs<int16_t>(row, count, starts, lengths);
        case NumericColumn::Kind::I32:
            return AddDecimalRunAs<int32_t>(row, count, starts, lengths);
        case NumericColumn::Kind::F64:
            break;
        }
        return 0;
    }
    template <class I>
    std::size_t AddDecimalRunAs(std::size_t row, std::size_t count, const char* const* starts,
                                const std::size_t* lengths) {
        I* const out = reinterpret_cast<I*>(values) + row;
        const int scale = form.scale;
        const int64_t unit = kPowers10[scale];
        int64_t low = scaled_low;
        int64_t high = scaled_high;
        std::size_t r = 0;
        for (; r < count; ++r) {
            int64_t n = FewDigits(starts[r], lengths[r]);
            if (n >= 0) {
                n *= unit;
            } else {
                const Decimal d = PlainDecimalOfAnyLength(std::string_view(starts[r], lengths[r]));
                if (d.digits < 0 || d.fraction > scale) {
                    break;
                }
                n = d.digits * kPowers10[scale - d.fraction];
            }
            if (n > std::numeric_limits<I>::max()) {
                break;
            }
            out[r] = static_cast<I>(n);
            low = std::min(low, n);
            high = std::max(high, n);
        }
        scaled_low = low;
        scaled_high = high;
        scan.filled_before_text = scan.filled_before_text || r > 0;
        return r;
    }
};

} // namespace hostk::data::csv
