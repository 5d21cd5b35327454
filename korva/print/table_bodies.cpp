// The bodies of the display kinds: what the cells, the row margins and the totals lines of a printed
// table hold. Counts, sums and every value formed from them are double precision; a value that cannot be
// computed is the host's missing value.
#include "korva/hostapi/host.hpp"
#include "korva/print/cell_probabilities.hpp"
#include "korva/print/layout.hpp"
#include "korva/print/multinomial.hpp"
#include "korva/print/table_frame.hpp"
#include "korva/stats/adjusted_residuals.hpp"
#include "korva/stats/intervals.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace korva::print {

// value_ and decimals_ keep their old contents; clearing has_value_ is what makes them void. The
// text becomes blanks without a NUL, which is why Cut has to bound its search.
void Slots::Blank() {
    host::CHBLNK_EX(text_.data(), kSlotBufferChars);
    pad_.fill(0);
    has_value_.fill(false);
}

// Slot 2 starts at character 82. The limit of kSlotChars keeps the search in a blank slot from
// running on into the next one.
std::string Slots::Cut(int32_t slot, int32_t cut) const {
    const char* begin = &text_[static_cast<std::size_t>(slot * kSlotChars)];
    const char* end = begin + std::min(cut, kSlotChars);
    return std::string(begin, std::find(begin, end, '\0'));
}

void Slots::PutValue(int32_t slot, double value, int32_t width, int32_t decimals) {
    char* out = At(slot);
    host::choll(value, width, decimals, out);
    // The NUL must be in place before Cut reads the text for the pad. With width 8 it goes to
    // index 8; widths above 40 put it at 40, the slot's last character.
    out[kSlotChars - 1 < width ? kSlotChars - 1 : width] = '\0';
    SetPad(slot, AlignmentPad(Cut(slot, width), decimals));
    const auto s = static_cast<std::size_t>(slot);
    value_[s] = value;
    decimals_[s] = decimals;
    has_value_[s] = true;
}

void Slots::PutMarkedValue(int32_t slot, double value, int32_t width, int32_t decimals, char mark) {
    char* out = At(slot);
    host::choll(value, width - 1, decimals, out);
    // The text ends at index 39 at the latest, which leaves 39 for the mark and 40 for the NUL.
    out[kSlotChars - 2 < width - 1 ? kSlotChars - 2 : width - 1] = '\0';
    const int32_t pad = AlignmentPad(Cut(slot, width - 1), decimals);
    if (mark == ' ') {
        SetPad(slot, pad);
        return;
    }
    // The mark stands in the blank after the column, so that the digits stay under the others'.
    const std::size_t n = std::char_traits<char>::length(out);
    out[n] = mark;
    out[n + 1] = '\0';
    SetPad(slot, pad - 1);
    // Sent as a number, the slot would lose its mark, so it is turned into a text.
    has_value_[static_cast<std::size_t>(slot)] = false;
}

void Slots::PutText(int32_t slot, const char* text) {
    char* out = At(slot);
    int32_t n = 0;
    for (; n < kSlotChars - 1 && text[n] != '\0'; ++n) {
        out[n] = text[n];
    }
    out[n] = '\0';
    const auto s = static_cast<std::size_t>(slot);
    pad_[s] = 0;
    has_value_[s] = false;
}

namespace {

constexpr double kHundred = 100.0;

} // namespace

// With a row sum of 32, a column sum of 50 and a total of 100 the expected count is 16; a count of
// 22 then has the residual 6 and the standardized residual 6 / 4 = 1.5. The negated test also
// catches a NaN total.
double ResidualValue(DisplayKind kind, double count, double row_sum, double column_sum, double total) {
    if (!(total > 0.0)) {
        return host::DMIS_EX();
    }
    const double expected = row_sum * column_sum / total;
    switch (kind) {
    case DisplayKind::Expected:
        return expected;
    case DisplayKind::Residual:
        return count - expected;
    case DisplayKind::Adjusted: {
        const std::optional<double> z = stats::AdjustedResidualOf(count, row_sum, column_sum, total);
        return z ? *z : host::DMIS_EX();
    }
    default:
        // A row or column that sums to 0 makes the expected count 0, and the quotient has no
        // value; the plain residual is still defined there.
        if (!(expected > 0.0)) {
            return host::DMIS_EX();
        }
        return (count - expected) / std::sqrt(expected);
    }
}

// The total is not tested, so kind Perc needs one other than 0. Where counts are not negative, a
// row or column sum of 0 means a count of 0, so the cell shows 0. Kinds other than Perc and
// RowPercent are taken as column percentages.
double PercentValue(DisplayKind kind, double count, double row_sum, double column_sum, double total) {
    if (kind == DisplayKind::Perc) {
        return kHundred * count / total;
    }
    if (kind == DisplayKind::RowPercent) {
        return row_sum != 0.0 ? kHundred * count / row_sum : count;
    }
    return column_sum != 0.0 ? kHundred * count / column_sum : count;
}

namespace {

bool PercentKind(DisplayKind kind) {
    return kind == DisplayKind::Perc || kind == DisplayKind::RowPercent || kind == DisplayKind::ColumnPercent;
}

} // namespace

// first is a cell number in the whole table, while the column sums are indexed by the column
// within the layer. Margins go into the slots right after the block's columns, and the returned
// mode tells which were filled.
MarginMode FillBodyRow(const BodyContext& ctx, int32_t row, int32_t first, Slots& slots) {
    const int32_t L = ctx.width;
    const double row_sum = ctx.row_sums[row];
    switch (ctx.kind) {
    case DisplayKind::Freq:
        for (int32_t s = 0; s < ctx.columns; ++s) {
            slots.PutValue(s, ctx.freq[first + s], L, ctx.count_decimals);
        }
        if (!ctx.last_block) {
            return MarginMode::None;
        }
        slots.PutValue(ctx.columns, row_sum, L, ctx.count_decimals);
        return MarginMode::RowTotal;

    case DisplayKind::ColumnLetters:
        for (int32_t s = 0; s < ctx.columns; ++s) {
            slots.PutValue(s,
                           PercentValue(DisplayKind::ColumnPercent, ctx.freq[first + s], row_sum,
                                        ctx.column_sums[ctx.first_column + s], ctx.total),
                           L, ctx.decimals);
        }
        return MarginMode::None;

    case DisplayKind::Perc:
    case DisplayKind::RowPercent:
    case DisplayKind::ColumnPercent: {
        for (int32_t s = 0; s < ctx.columns; ++s) {
            ctx.w1[s + 1] = PercentValue(ctx.kind, ctx.freq[first + s], row_sum,
                                         ctx.column_sums[ctx.first_column + s], ctx.total);
            slots.PutValue(s, ctx.w1[s + 1], L, ctx.decimals);
        }
        if (!ctx.last_block) {
            return MarginMode::None;
        }
        // Row percentages add up to 100; the other two kinds show the row's share of the layer. A
        // row sum of 30 in a total of 120 gives 25, with the count 30 in the slot after it.
        const double margin = ctx.kind == DisplayKind::RowPercent ? kHundred : kHundred * row_sum / ctx.total;
        slots.PutValue(ctx.columns, margin, L, ctx.decimals);
        slots.PutValue(ctx.columns + 1, row_sum, L, ctx.count_decimals);
        return MarginMode::RowPercentWithCount;
    }

    case DisplayKind::Expected:
    case DisplayKind::Residual:
    case DisplayKind::Standardized: {
        for (int32_t s = 0; s < ctx.columns; ++s) {
            const double value = ResidualValue(ctx.kind, ctx.freq[first + s], row_sum,
                                               ctx.column_sums[ctx.first_column + s], ctx.total);
            slots.PutValue(s, value, L, ctx.decimals);
        }
        return MarginMode::None;
    }

    case DisplayKind::Adjusted: {
        for (int32_t s = 0; s < ctx.columns; ++s) {
            const double z = ResidualValue(ctx.kind, ctx.freq[first + s], row_sum,
                                           ctx.column_sums[ctx.first_column + s], ctx.total);
            // The missing value is ruled out first, or its magnitude could earn it a mark. The
            // bound itself counts: with mark_z 2, a z of -2 gets '-' and 1.9 gets none.
            const bool marked = z != host::DMIS_EX() && std::fabs(z) >= ctx.mark_z;
            slots.PutMarkedValue(s, z, L, ctx.decimals, marked ? (z > 0.0 ? '+' : '-') : ' ');
        }
        return MarginMode::None;
    }

    case DisplayKind::AdjustedProbability:
        for (int32_t s = 0; s < ctx.columns; ++s) {
            // The index is relative to the layer and starts at 0: layer_first 13, first 16 and s 1
            // ask for entry 4.
            slots.PutValue(s, ctx.probabilities->At(first + s - ctx.layer_first), L, ctx.decimals);
        }
        return MarginMode::None;

    // No slot is filled for these kinds; FillWilsonLine and FillIntervalLine build their lines.
    case DisplayKind::Intervals:
    case DisplayKind::WilsonPercent:
    case DisplayKind::WilsonRow:
    case DisplayKind::WilsonColumn:
        break;
    }
    return MarginMode::None;
}

void FillFirstTotals(const BodyContext& ctx, Slots& slots) {
    const int32_t L = ctx.width;
    for (int32_t s = 0; s < ctx.columns; ++s) {
        const double column_sum = ctx.column_sums[ctx.first_column + s];
        switch (ctx.kind) {
        case DisplayKind::Freq:
            slots.PutValue(s, column_sum, L, ctx.count_decimals);
            break;
        case DisplayKind::ColumnPercent:
            slots.PutValue(s, 100.0, L, ctx.decimals);
            break;
        // Perc and RowPercent show the column's share of the layer total, which must not be 0.
        default:
            slots.PutValue(s, 100.0 * column_sum / ctx.total, L, ctx.decimals);
            break;
        }
    }
    if (!ctx.last_block) {
        return;
    }
    if (ctx.kind == DisplayKind::Freq) {
        slots.PutValue(ctx.columns, ctx.total, L, ctx.count_decimals);
    } else if (PercentKind(ctx.kind)) {
        slots.PutValue(ctx.columns, 100.0, L, ctx.decimals);
    }
}

void FillSecondTotals(const BodyContext& ctx, Slots& slots) {
    for (int32_t s = 0; s < ctx.columns; ++s) {
        slots.PutValue(s, ctx.column_sums[ctx.first_column + s], ctx.width, ctx.count_decimals);
    }
    if (ctx.last_block) {
        slots.PutValue(ctx.columns, ctx.total, ctx.width, ctx.count_decimals);
    }
}

void FillWilsonLine(const BodyContext& ctx, int32_t row, int32_t first, bool upper_line, Slots& slots) {
    for (int32_t s = 0; s < ctx.columns; ++s) {
        // The base is chosen inside the loop because for WilsonColumn it changes with the slot.
        const double n = ctx.kind == DisplayKind::WilsonPercent ? ctx.total
                         : ctx.kind == DisplayKind::WilsonRow   ? ctx.row_sums[row]
                                                                : ctx.column_sums[ctx.first_column + s];
        double value = host::DMIS_EX();
        if (n > 0.0 && ctx.wilson_z > 0.0) {
            const stats::Interval w = stats::WilsonInterval(ctx.freq[first + s], n, ctx.wilson_z);
            value = kHundred * (upper_line ? w.upper : w.lower);
        }
        slots.PutValue(s, value, ctx.width, ctx.decimals);
    }
}

// Must run before FillIntervalLine, while w1 still holds the counts. The limits go to W2 and W3,
// the columns that hold the layer sums in other kinds, so the sums cannot be kept beside them.
void FormIntervals(const BodyContext& ctx) {
    MultinomialIntervals(ctx.w1.base, ctx.confidence_level, ctx.ncells, ctx.lower, ctx.upper);
}

void FillIntervalLine(const BodyContext& ctx, int32_t first, bool upper_line, Slots& slots) {
    const double* limits = upper_line ? ctx.upper : ctx.lower;
    for (int32_t s = 0; s < ctx.columns; ++s) {
        // The limits are 0-based but first is a 1-based cell number: first 5 and s 2 read entry 6,
        // the limit of cell 7.
        slots.PutValue(s, limits[first + s - 1], ctx.width, ctx.decimals);
    }
}

} // namespace korva::print
