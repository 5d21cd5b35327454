// The saved table: one case per cell, in table order, under a header written with the first table of a
// run.
//
// Column f (1..N) holds factor f's level: the number its label reads as, or the label itself when the
// column is a text column (its name marks a string variable, or "$" was put into it because the first
// level's label is no number). Then FREQUENCY and, for two-way tables, EXPECTED, RESIDUAL and STANDARD.
// A later table of the run writes its records under the first table's header; columns of the header
// past the table's own hold the missing value (and a blank text).
#include "korva/export/saved_table.hpp"

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace korva {
namespace {

constexpr int32_t kNameWidth = 12;
// Exponent digits past this value change nothing (every double is reached long before), and the
// exponent cannot overflow.
constexpr int32_t kExponentCap = 100000;

char* Slot(char* slots, int32_t f) {
    return slots + static_cast<std::ptrdiff_t>(f - 1) * kNameWidth;
}

void PutName(char* slot, const char* name) {
    std::memcpy(slot, name, kNameWidth);
}

//! Marks a name as that of a text column: "$" at its first blank, or as its 12th character.
void InsertTextMarker(char* name) {
    for (int32_t i = 0; i < kNameWidth; ++i) {
        if (name[i] == ' ') {
            name[i] = '$';
            return;
        }
    }
    name[kNameWidth - 1] = '$';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

TextNumber NumberFromText(const char* text, int32_t length) {
    const double missing = host::DMIS_EX();
    double mantissa = 0.0;
    int32_t exponent10 = 0;
    bool negative = false;
    bool point = false;
    int32_t i = 0;
    // Position of the character that ended the number (length when the text ran out).
    int32_t end = length;

    for (; i < length; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            mantissa = mantissa * 10.0 + (c - '0');
            if (point) {
                --exponent10;
            }
        } else if (c == ' ' && mantissa == 0.0) {
        } else if (c == '-' && mantissa == 0.0) {
            negative = true;
        } else if (c == '.') {
            point = true;
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            break;
        } else {
            end = i;
            break;
        }
    }
    if (i < length && end == length) {
        // Exponent part, from the character after the exponent letter.
        int32_t x = 0;
        bool x_negative = false;
        for (++i; i < length; ++i) {
            const char c = text[i];
            if (IsDigit(c)) {
                x = std::min(x * 10 + (c - '0'), kExponentCap);
            } else if (c == ' ' && x == 0) {
            } else if (c == '-' && x == 0) {
                x_negative = true;
            } else {
                end = i;
                break;
            }
        }
        exponent10 += x_negative ? -x : x;
    }
    for (int32_t k = end; k < length; ++k) {
        if (text[k] != ' ') {
            return {missing, 1};
        }
    }
    // A zero mantissa stays zero whatever the exponent (0 x pow(10, 600) would be NaN); a value past the
    // range of a double is no number.
    double value = mantissa == 0.0 ? 0.0 : mantissa * std::pow(10.0, exponent10);
    if (!std::isfinite(value)) {
        return {missing, 1};
    }
    if (negative) {
        value = -value;
    }
    if (point && value == 0.0) {
        return {missing, 0};
    }
    return {value, 0};
}

void WriteSavedTable(char* label_slots, double* record, CellStore& store, double* row_totals,
                     double* column_totals, int32_t& header_pending) {
    const int32_t n = store.NumFactors;
    if (n < 1 || store.NumCells <= 0) {
        return; // a table without cells is not saved
    }
    const int32_t handle = host::INQKS_EX();
    const int32_t unit = host::INQKZ_EX();
    const double missing = host::DMIS_EX();
    const Vec1<int32_t> factors = store.Factors();
    const Vec1<int32_t> levels = store.Levels();
    const Vec1<int32_t> cursor = store.Cursor();
    const ColMajor<int32_t> codes = store.Codes();
    const Vec1<double> freq = store.Freq();
    const Vec1<double> rec{record};
    const int32_t columns = n == 2 ? 6 : n + 1;

    if (header_pending != 0) {
        for (int32_t f = 1; f <= n; ++f) {
            cursor[f] = 1;
            char* name = Slot(label_slots, f);
            host::INQVARNAME_EX(factors[f], name, kNameWidth, handle);
            if (!host::CHRVAR_EX(name)) {
                std::array<char, kNameWidth> label{};
                host::ITOLAB_EX(factors[f], codes(1, f), label.data(), kNameWidth, handle);
                if (NumberFromText(label.data(), kNameWidth).error == 1) {
                    InsertTextMarker(name);
                }
            }
        }
        PutName(Slot(label_slots, n + 1), "FREQUENCY   ");
        if (n == 2) {
            PutName(Slot(label_slots, 4), "EXPECTED    ");
            PutName(Slot(label_slots, 5), "RESIDUAL    ");
            PutName(Slot(label_slots, 6), "STANDARD    ");
        }
        int32_t error = 0;
        host::SAVEHEADER_EX(unit, columns, host::INQNRT_EX(unit), label_slots, error);
        if (error != 0) {
            host::IOERR_EX();
            return;
        }
        header_pending = 0;
    }

    // The header's width, which a later table of the run may fall short of.
    const int32_t header_columns = host::INQNRT_EX(unit);

    double total = 0.0;
    if (n == 2) {
        const int32_t rows = levels[1];
        const int32_t cols = levels[2];
        const Vec1<double> row_total{row_totals};
        const Vec1<double> column_total{column_totals};
        for (int32_t j = 1; j <= cols; ++j) {
            column_total[j] = 0.0;
        }
        int32_t k = 1;
        for (int32_t i = 1; i <= rows; ++i) {
            row_total[i] = 0.0;
            for (int32_t j = 1; j <= cols; ++j, ++k) {
                row_total[i] += freq[k];
                column_total[j] += freq[k];
                total += freq[k];
            }
        }
    }

    for (int32_t q = 1; q <= store.MaxCells; ++q) {
        for (int32_t f = 1; f <= n; ++f) {
            char* slot = Slot(label_slots, f);
            host::ITOLAB_EX(factors[f], codes(cursor[f], f), slot, kNameWidth, handle);
            rec[f] = NumberFromText(slot, kNameWidth).value;
        }
        rec[n + 1] = freq[q];
        if (n == 2) {
            const int32_t i = cursor[1];
            const int32_t j = cursor[2];
            rec[4] = missing;
            rec[5] = missing;
            rec[6] = missing;
            if (total > 0.0) {
                const double expected = row_totals[i - 1] * column_totals[j - 1] / total;
                rec[4] = expected;
                rec[5] = rec[3] - expected;
                if (expected > 0.0) {
                    rec[6] = rec[5] / std::sqrt(expected);
                }
            }
        }
        for (int32_t c = columns + 1; c <= header_columns; ++c) {
            rec[c] = missing;
            std::memset(Slot(label_slots, c), ' ', kNameWidth);
        }
        int32_t error = 0;
        host::WSYS_EX(label_slots, record, unit, error);
        if (error != 0) {
            host::IOERR_EX();
            return;
        }
        // Advance the odometer, the last factor fastest.
        int32_t f = n;
        while (f >= 1) {
            if (++cursor[f] <= levels[f]) {
                break;
            }
            cursor[f] = 1;
            --f;
        }
        if (f < 1) {
            return;
        }
    }
}

} // namespace korva
