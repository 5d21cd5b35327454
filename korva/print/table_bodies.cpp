// The bodies of the display kinds: what the cells, the row margins and the totals lines of a printed
// table hold. Single-precision arithmetic except where a comment says otherwise; a value that cannot be
// computed is the host's missing value.
#include "korva/hostapi/host.hpp"
#include "korva/print/layout.hpp"
#include "korva/print/multinomial.hpp"
#include "korva/print/table_frame.hpp"

#include <algorithm>
#include <cmath>

namespace korva::print {

void Slots::Blank() {
    host::CHBLNK_EX(text_.data(), kSlotBufferChars);
    pad_.fill(0);
}

std::string Slots::Cut(int32_t slot, int32_t cut) const {
    const char* begin = &text_[static_cast<std::size_t>(slot * kSlotChars)];
    const char* end = begin + std::min(cut, kSlotChars);
    return std::string(begin, std::find(begin, end, '\0'));
}

void Slots::PutValue(int32_t slot, double value, int32_t width, int32_t decimals) {
    char* out = At(slot);
    host::choll(value, width, decimals, out);
    out[kSlotChars - 1 < width ? kSlotChars - 1 : width] = '\0';
    SetPad(slot, AlignmentPad(Cut(slot, width), decimals));
}

namespace {

constexpr float kHundred = 100.0f;

double Value(float v) {
    return static_cast<double>(v);
}

//! Expected value, residual or standardized residual of one cell of a two-way table.
float ResidualValue(DisplayKind kind, float count, float row_sum, float column_sum, float total) {
    if (!(total > 0.0f)) {
        return host::RMIS_EX();
    }
    const float expected = row_sum * column_sum / total;
    switch (kind) {
    case DisplayKind::Expected:
        return expected;
    case DisplayKind::Residual:
        return count - expected;
    default:
        if (!(expected > 0.0f)) {
            return host::RMIS_EX();
        }
        const float deviation = count - expected;
        return static_cast<float>(static_cast<double>(deviation) / std::sqrt(static_cast<double>(expected)));
    }
}

bool PercentKind(DisplayKind kind) {
    return kind == DisplayKind::Perc || kind == DisplayKind::RowPercent || kind == DisplayKind::ColumnPercent;
}

} // namespace

MarginMode FillBodyRow(const BodyContext& ctx, int32_t row, int32_t first, Slots& slots) {
    const int32_t L = ctx.width;
    const float row_sum = ctx.row_sums[row];
    switch (ctx.kind) {
    case DisplayKind::Freq:
        for (int32_t s = 0; s < ctx.columns; ++s) {
            slots.PutValue(s, Value(ctx.freq[first + s]), L, ctx.count_decimals);
        }
        if (!ctx.last_block) {
            return MarginMode::None;
        }
        slots.PutValue(ctx.columns, Value(row_sum), L, ctx.count_decimals);
        return MarginMode::RowTotal;

    case DisplayKind::Perc:
    case DisplayKind::RowPercent:
    case DisplayKind::ColumnPercent: {
        for (int32_t s = 0; s < ctx.columns; ++s) {
            const float count = ctx.freq[first + s];
            float p = count;
            if (ctx.kind == DisplayKind::Perc) {
                p = kHundred * count / ctx.total;
            } else if (ctx.kind == DisplayKind::RowPercent) {
                if (row_sum != 0.0f) {
                    p = kHundred * count / row_sum;
                }
            } else {
                const float column_sum = ctx.column_sums[ctx.first_column + s];
                if (column_sum != 0.0f) {
                    p = kHundred * count / column_sum;
                }
            }
            ctx.w1[s + 1] = p;
            slots.PutValue(s, Value(ctx.w1[s + 1]), L, ctx.decimals);
        }
        if (!ctx.last_block) {
            return MarginMode::None;
        }
        const float margin = ctx.kind == DisplayKind::RowPercent ? kHundred : kHundred * row_sum / ctx.total;
        slots.PutValue(ctx.columns, Value(margin), L, ctx.decimals);
        slots.PutValue(ctx.columns + 1, Value(row_sum), L, ctx.count_decimals);
        return MarginMode::RowPercentWithCount;
    }

    case DisplayKind::Expected:
    case DisplayKind::Residual:
    case DisplayKind::Standardized: {
        float values[kMaxBlockColumns];
        for (int32_t s = 0; s < ctx.columns; ++s) {
            values[s] = ResidualValue(ctx.kind, ctx.freq[first + s], row_sum,
                                      ctx.column_sums[ctx.first_column + s], ctx.total);
            slots.PutValue(s, Value(values[s]), L, ctx.decimals);
        }
        return MarginMode::None;
    }

    case DisplayKind::Intervals:
        break;
    }
    return MarginMode::None;
}

void FillFirstTotals(const BodyContext& ctx, Slots& slots) {
    const int32_t L = ctx.width;
    for (int32_t s = 0; s < ctx.columns; ++s) {
        const float column_sum = ctx.column_sums[ctx.first_column + s];
        switch (ctx.kind) {
        case DisplayKind::Freq:
            slots.PutValue(s, Value(column_sum), L, ctx.count_decimals);
            break;
        case DisplayKind::ColumnPercent:
            slots.PutValue(s, 100.0, L, ctx.decimals);
            break;
        default:
            // Kept in double up to the formatting.
            slots.PutValue(s, 100.0 * Value(column_sum) / Value(ctx.total), L, ctx.decimals);
            break;
        }
    }
    if (!ctx.last_block) {
        return;
    }
    if (ctx.kind == DisplayKind::Freq) {
        slots.PutValue(ctx.columns, Value(ctx.total), L, ctx.count_decimals);
    } else if (PercentKind(ctx.kind)) {
        slots.PutValue(ctx.columns, 100.0, L, ctx.decimals);
    }
}

void FillSecondTotals(const BodyContext& ctx, Slots& slots) {
    for (int32_t s = 0; s < ctx.columns; ++s) {
        slots.PutValue(s, Value(ctx.column_sums[ctx.first_column + s]), ctx.width, ctx.count_decimals);
    }
    if (ctx.last_block) {
        slots.PutValue(ctx.columns, Value(ctx.total), ctx.width, ctx.count_decimals);
    }
}

void FormIntervals(const BodyContext& ctx) {
    MultinomialIntervals(ctx.w1.base, ctx.confidence_level, ctx.ncells, ctx.lower, ctx.upper);
}

void FillIntervalLine(const BodyContext& ctx, int32_t first, bool upper_line, Slots& slots) {
    const float* limits = upper_line ? ctx.upper : ctx.lower;
    for (int32_t s = 0; s < ctx.columns; ++s) {
        slots.PutValue(s, Value(limits[first + s - 1]), ctx.width, ctx.decimals);
    }
}

} // namespace korva::print
