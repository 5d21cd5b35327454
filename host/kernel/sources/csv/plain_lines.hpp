// The column loader's fast path over the lines of a chunk that have no quotes: the first fields of each
// record found from bit masks of line ends and commas, handed on in batches of field pointers.
//
// Owner: host kernel (CSV source). Callers: the column loader (column_loader.cpp).
#pragma once

#include "sources/csv/byte_masks.hpp"
#include "sources/csv/chunks.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace hostk::data::csv {

//! Where the column loader's fast path leaves a chunk: the records it handed on, and where the next one
//! starts (its offset and line), from which the record reader goes on.
struct PlainRead {
    std::size_t records = 0;
    uint64_t at = 0;
    int64_t line = 0;
};

//! The first keep fields of up to kRows records, kept field by field, so that a column's fields are
//! worked through in one loop (a loop over the fields of one record stores bytes to a different column at
//! every field, and a byte store may alias every pointer the loop holds, which the compiler then reloads).
class FieldBatch {
  public:
    static constexpr std::size_t kRows = 256;
    explicit FieldBatch(std::size_t keep) : starts_(keep * kRows), lengths_(keep * kRows) {}
    //! Field `field` of row `row` is [from, to).
    void Put(std::size_t field, std::size_t row, const char* from, const char* to) {
        starts_[field * kRows + row] = from;
        lengths_[field * kRows + row] = static_cast<std::size_t>(to - from);
    }
    //! Field `field` of every row: where each starts and its length.
    const char* const* Starts(std::size_t field) const { return starts_.data() + field * kRows; }
    const std::size_t* Lengths(std::size_t field) const { return lengths_.data() + field * kRows; }
    //! The arrays themselves, field after field, kRows rows each, for a reader that fills them in place.
    const char** FieldStarts() { return starts_.data(); }
    std::size_t* FieldLengths() { return lengths_.data(); }

  private:
    std::vector<const char*> starts_;
    std::vector<std::size_t> lengths_;
};

//! The column loader's fast path over lines without quotes: up to records records from start (on line
//! `line`), the file read in blocks (into block, the record reader's buffer lent: one buffer a thread), the
//! line ends and commas of each 64 bytes found at once as bit masks. The first keep fields of the records go
//! into batch, and rows(first, count) is called for each filled batch (first: the index of its first record,
//! counted from 0). Empty lines are passed over and a CR before the line end is not part of the last field,
//! as the record reader has them. It hands over at the first line it does not read alone: a line with a
//! quote, a line with fewer than keep fields, a line longer than the block, a line without a line end, a
//! failed read.
template <class F>
PlainRead ReadPlainLines(int fd, uint64_t start, int64_t line, std::size_t records, std::size_t keep,
                         std::span<char> block, FieldBatch& batch, F&& rows) {
    PlainRead result{0, start, line};
    if (start == 0 || records == 0 || keep == 0) {
        return result;
    }
    // The loop's state is kept in locals that no call sees (the helpers below are inlined, and the batch is
    // handed on by value), so that it stays in registers: a local whose address a call may keep lives in
    // memory, and every field would load and store it again. The fields go to the batch through pointers
    // to their slots: record_start and record_length at field 0 of the record being read (the batch holds
    // record_start - starts records), start_slot and length_slot at its next field, keep_end one past its
    // last kept field.
    constexpr std::size_t kRows = FieldBatch::kRows;
    const char** const starts = batch.FieldStarts();
    std::size_t* const lengths = batch.FieldLengths();
    const std::size_t span = keep * kRows;
    const char** record_start = starts;
    std::size_t* record_length = lengths;
    const char** keep_end = starts + span;
    std::size_t taken = 0;  // records read
    int64_t at_line = line; // the line number of the current line
    uint64_t base = start;  // the file offset of block[0]
    std::size_t have = 0;   // bytes in block
    std::size_t pos = 0;    // where the current line starts in block
    const auto hand_on = [&rows](std::size_t first_record, std::size_t count) __attribute__((noinline)) {
        rows(first_record, count);
    };
    for (;;) {
        char* const b = block.data();
        const char* const end = b + have;
        const void* quote = std::memchr(b + pos, '"', have - pos);
        const char* const first_quote = quote != nullptr ? static_cast<const char*>(quote) : end;
        const char* first = b + pos; // the current line's start
        const char* field = first;   // the current field's start
        const char** start_slot = record_start;
        std::size_t* length_slot = record_length;
        const auto put = [&](const char* from, const char* to) __attribute__((always_inline)) {
            *start_slot = from;
            *length_slot = static_cast<std::size_t>(to - from);
            start_slot += kRows;
            length_slot += kRows;
        };
        // Reading stops at the line that starts at first: the records in batch are handed on.
        const auto stop = [&]() __attribute__((always_inline)) {
            if (const auto filled = static_cast<std::size_t>(record_start - starts); filled > 0) {
                hand_on(taken - filled, filled);
            }
            result.records = taken;
            result.line = at_line;
            result.at = base + static_cast<uint64_t>(first - b);
            return result;
        };
        // The current line ends at e: false when reading stops here.
        const auto end_line = [&](const char* e) __attribute__((always_inline)) {
            if (first_quote < e) {
                return false;
            }
            const bool empty =
                start_slot == record_start && (e == first || (e == first + 1 && *first == '\r'));
            if (!empty) {
                if (start_slot != keep_end) {
                    put(field, e > field && e[-1] == '\r' ? e - 1 : e);
                }
                if (start_slot != keep_end) {
                    return false;
                }
                ++taken;
                ++record_start;
                ++record_length;
                if (record_start == starts + kRows) {
                    hand_on(taken - kRows, kRows);
                    record_start = starts;
                    record_length = lengths;
                }
                keep_end = record_start + span;
            }
            ++at_line;
            first = e + 1;
            field = first;
            start_slot = record_start;
            length_slot = record_length;
            return taken < records;
        };
        const char* q = first;
        for (; end - q >= 64; q += 64) {
            uint64_t newline = ByteMask64(q, '\n');
            uint64_t comma = ByteMask64(q, ',');
            // Line by line: the commas before the next line end (all of them when the line goes on past these
            // 64 bytes) while fields are wanted, then the line end.
            for (;;) {
                const uint64_t before = newline == 0 ? ~uint64_t{0} : (newline & (~newline + 1)) - 1;
                for (uint64_t c = comma & before; c != 0 && start_slot != keep_end; c &= c - 1) {
                    const char* const p = q + std::countr_zero(c);
                    put(field, p);
                    field = p + 1;
                }
                if (newline == 0) {
                    break;
                }
                if (!end_line(q + std::countr_zero(newline))) {
                    return stop();
                }
                newline &= newline - 1;
                comma &= ~before;
            }
        }
        for (; q < end; ++q) {
            if (*q == '\n') {
                if (!end_line(q)) {
                    return stop();
                }
            } else if (*q == ',' && start_slot != keep_end) {
                put(field, q);
                field = q + 1;
            }
        }
        // The line at first goes on past the block: the batch is handed on (its fields are in the block),
        // the line moves to the front, the block is filled up and the line is read again from its start.
        const PlainRead here = stop();
        record_start = starts;
        record_length = lengths;
        keep_end = starts + span;
        if (!RefillBlock(fd, block, static_cast<std::size_t>(first - b), base, have)) {
            return here;
        }
        pos = 0;
    }
}

} // namespace hostk::data::csv
