// The printer's per-call state shared by the frame (print_table.cpp) and the bodies of the display kinds
// (table_bodies.cpp): the slot buffer of the line being built and the sums of the current layer.
//
// Owner: table printing. Callers: print_table.cpp, table_bodies.cpp.
#pragma once

#include "korva/cells/cell_store.hpp"
#include "korva/print/print_table.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace korva::print {

class CellProbabilities;

//! Characters of a slot: the widest value text and its NUL. A column is as wide as its widest value, so a
//! slot holds any finite count or sum in fixed notation with up to 16 decimals.
inline constexpr int32_t kSlotChars = 41;
inline constexpr int32_t kSlotCount = 25;
inline constexpr int32_t kSlotBufferChars = kSlotChars * kSlotCount;
//! Most columns of one block (the page columns at the narrowest width).
inline constexpr int32_t kMaxBlockColumns = 21;

//! What a body line shows at the right of its row.
enum class MarginMode { None, RowTotal, RowPercentWithCount };

//! The texts of one line: slot s holds column s of the block, slots n and n + 1 the margin values. A slot
//! holds a NUL-terminated text or, when nothing was put into it, kSlotChars blanks. A slot filled by
//! PutValue also keeps the value and its decimals, so that it is sent as a number.
class Slots {
  public:
    //! Sets every slot to blanks and every alignment pad to 0.
    void Blank();
    char* At(int32_t slot) { return &text_[static_cast<std::size_t>(slot * kSlotChars)]; }
    //! The slot's text up to its NUL, at most cut characters.
    std::string Cut(int32_t slot, int32_t cut) const;
    int32_t Pad(int32_t slot) const { return pad_[static_cast<std::size_t>(slot)]; }
    void SetPad(int32_t slot, int32_t pad) { pad_[static_cast<std::size_t>(slot)] = pad; }
    //! Formats value with the given decimals in width characters and sets the slot's alignment pad.
    void PutValue(int32_t slot, double value, int32_t width, int32_t decimals);
    //! Formats value in width - 1 characters followed by the mark character, as text (the mark stands in the
    //! blank after the column); mark ' ' adds none.
    void PutMarkedValue(int32_t slot, double value, int32_t width, int32_t decimals, char mark);
    //! Puts text (at most 12 characters) into the slot as a text without alignment pad.
    void PutText(int32_t slot, const char* text);
    bool HasValue(int32_t slot) const { return has_value_[static_cast<std::size_t>(slot)]; }
    double Value(int32_t slot) const { return value_[static_cast<std::size_t>(slot)]; }
    int32_t Decimals(int32_t slot) const { return decimals_[static_cast<std::size_t>(slot)]; }

  private:
    std::array<char, kSlotBufferChars> text_{};
    std::array<int32_t, kSlotCount> pad_{};
    std::array<double, kSlotCount> value_{};
    std::array<int32_t, kSlotCount> decimals_{};
    std::array<bool, kSlotCount> has_value_{};
};

//! What the bodies read: the table, the layout and the current layer and block.
struct BodyContext {
    DisplayKind kind;
    int32_t width;           //!< L
    int32_t decimals;        //!< D
    int32_t count_decimals;  //!< K: D in a weighted table, -1 otherwise
    Vec1<const double> freq; //!< CellFreq, 1-based, table order
    int32_t ncells;
    float confidence_level;
    double mark_z;                                    //!< kind Adjusted: the |z| from which a value is marked
    const CellProbabilities* probabilities = nullptr; //!< kind AdjustedProbability: the layer's
    int32_t layer_first = 1;                          //!< the layer's first cell
    double wilson_z = 0.0; //!< kinds WilsonPercent to WilsonColumn: the normal quantile of the level
    // Current layer.
    Vec1<double> row_sums;    //!< W2, entries 1..nrows
    Vec1<double> column_sums; //!< W3, entries 1..ncols
    double total;             //!< layer total
    // Current block.
    int32_t first_column; //!< a
    int32_t columns;      //!< n
    bool last_block;
    // Work space.
    Vec1<double> w1;
    double* lower; //!< W2, kind 8 (0-based, ncells entries)
    double* upper; //!< W3, kind 8
};

//! The value of one cell of a two-way layer in a residual kind (5 to 7): the missing value when it cannot
//! be computed.
double ResidualValue(DisplayKind kind, double count, double row_sum, double column_sum, double total);

//! The value of one cell in a percentage kind (2 to 4); the count itself where its base is zero.
double PercentValue(DisplayKind kind, double count, double row_sum, double column_sum, double total);

//! Fills slots 0..n-1 of body row r (cells first..first+n-1) and, in the last block, its margin slots.
//! Returns the row's margin mode. Not for the confidence intervals.
MarginMode FillBodyRow(const BodyContext& ctx, int32_t row, int32_t first, Slots& slots);

//! Fills slots 0..n-1 (and n) of the first totals line, kinds 1 to 4.
void FillFirstTotals(const BodyContext& ctx, Slots& slots);

//! Fills slots 0..n-1 (and n) of the second totals line, kinds 2 to 4.
void FillSecondTotals(const BodyContext& ctx, Slots& slots);

//! The kinds of the Wilson limits of the percentages.
inline bool WilsonKind(DisplayKind kind) {
    return kind == DisplayKind::WilsonPercent || kind == DisplayKind::WilsonRow ||
           kind == DisplayKind::WilsonColumn;
}

//! Fills slots 0..n-1 with the upper (or lower) Wilson limits, in percent, of the cells first..first+n-1
//! of body row r, each the share of the layer total, its row or its column; the missing value where that
//! total is 0 or the level gives no quantile.
void FillWilsonLine(const BodyContext& ctx, int32_t row, int32_t first, bool upper_line, Slots& slots);

//! Forms the limits of every cell of the table into ctx.lower and ctx.upper.
void FormIntervals(const BodyContext& ctx);

//! Fills slots 0..n-1 with the upper (or lower) limits of the cells first..first+n-1.
void FillIntervalLine(const BodyContext& ctx, int32_t first, bool upper_line, Slots& slots);

} // namespace korva::print
