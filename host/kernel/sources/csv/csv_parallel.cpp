// The parallel CSV reader (csv_parallel.hpp).
#include "sources/csv/csv_parallel.hpp"

#include "data/column_forms.hpp"
#include "hostkernel/session.hpp"
#include "missing.hpp"
#include "runtime/control.hpp"
#include "sources/csv/csv_source.hpp"
#include "sources/file_check.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hostk::data {

namespace {

using compact::ColumnScan;
using compact::CompactColumn;
using compact::Form;
using compact::TextDictionary;
using compact::Width;

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 26;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

std::atomic<std::size_t> g_test_chunk_bytes{0};
std::atomic<unsigned> g_test_threads{0};

unsigned ReaderThreads() {
    const unsigned forced = g_test_threads.load();
    return forced != 0 ? forced : UsableThreads();
}

std::size_t BufferBytes(std::size_t chunk_bytes) {
    return std::clamp<std::size_t>(chunk_bytes, 1, kBufferBytes);
}

//! Runs body(index, reader) for index 0..count-1 on up to threads threads, each with its own reader;
//! stops handing out indices once body returns false. The first exception is rethrown here.
template <class F>
void ForEachChunk(std::size_t count, unsigned threads, int fd, const std::string& path, std::size_t buffer,
                  F&& body) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> quit{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    const std::thread::id caller = std::this_thread::get_id();
    auto work = [&] {
        try {
            std::optional<CsvRecordReader> made;
            try {
                made.emplace(fd, path, 0, 0, buffer);
            } catch (const std::bad_alloc&) {
                if (std::this_thread::get_id() != caller) {
                    return; // a helper without memory for its buffer: the others take its chunks
                }
                throw;
            }
            CsvRecordReader& reader = *made;
            while (!quit.load(std::memory_order_relaxed)) {
                const std::size_t k = next.fetch_add(1);
                if (k >= count) {
                    break;
                }
                if (!body(k, reader)) {
                    quit.store(true);
                }
                // The progress bar (on a terminal) shows the chunks read, drawn by the calling thread.
                const std::size_t finished = done.fetch_add(1) + 1;
                if (std::this_thread::get_id() == caller && finished < count) {
                    out::Progress(static_cast<int32_t>(finished), static_cast<int32_t>(count));
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (failure == nullptr) {
                failure = std::current_exception();
            }
            quit.store(true);
        }
    };
    const auto n = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1U), count));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::exception&) {
            break; // no thread could start (a memory or process limit): fewer threads do the work
        }
    }
    if (count > 0) {
        work();
    }
    for (std::thread& t : pool) {
        t.join();
    }
    out::Progress(static_cast<int32_t>(count), static_cast<int32_t>(count)); // the bar, if shown, goes
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
}

//! One chunk as the structural scan sees it. Lines are counted from the scan's start (relative).
struct ScanResult {
    enum class Error : uint8_t { None, FieldCount, Unterminated, Other };
    uint64_t entry = 0;          //!< the first record the scan met (owned or not); file end when none
    int64_t entry_line = 0;      //!< relative line of entry
    uint64_t end = 0;            //!< the first record it does not own; file end when none
    int64_t end_line = 0;        //!< relative line of end
    uint64_t first = 0;          //!< its first owned record
    int64_t first_line = 0;      //!< relative line of first
    std::size_t records = 0;     //!< owned records before any error
    Error error = Error::None;   //!< the first error among its own records
    int64_t error_line = 0;      //!< relative
    std::size_t error_value = 0; //!< fields (FieldCount) or column (Unterminated)
    std::string error_text;      //!< Other
    bool stop = false;           //!< a stop request was taken just before this chunk
};

//! ScanChunk's record loop: the records from where reader stands, until one starts at limit or later.
//! False when the chunk's guessed start is given up (r then says so alone).
bool ReadChunkRecords(CsvRecordReader& reader, uint64_t limit, uint64_t file_end, std::size_t ncols,
                      ScanResult& r, bool& met) {
    const bool stop = r.stop;
    try {
        for (;;) {
            if (!reader.Next()) {
                r.end = file_end;
                r.end_line = reader.NextLine();
                break;
            }
            const uint64_t at = reader.RecordOffset();
            if (!met) {
                met = true;
                r.entry = at;
                r.entry_line = reader.Line();
            }
            if (at >= limit) {
                r.end = at;
                r.end_line = reader.Line();
                break;
            }
            if (r.records == 0) {
                r.first = at;
                r.first_line = reader.Line();
            }
            if (reader.FieldCount() != ncols) {
                r.error = ScanResult::Error::FieldCount;
                r.error_line = reader.Line();
                r.error_value = reader.FieldCount();
                break;
            }
            ++r.records;
        }
    } catch (const CsvRecordReader::RecordTooLong&) {
        // A speculative start inside a long quoted field: the chunk is read again from where it starts.
        r = ScanResult();
        r.stop = stop;
        r.entry = kNoLimit;
        return false;
    } catch (const UnterminatedQuote& e) {
        // The record being read starts where the reader stands.
        const uint64_t at = reader.Offset();
        if (!met) {
            met = true;
            r.entry = at;
            r.entry_line = reader.NextLine();
        }
        if (at >= limit) {
            r.end = at;
            r.end_line = reader.NextLine();
        } else {
            r.error = ScanResult::Error::Unterminated;
            r.error_line = e.line;
            r.error_value = e.column;
        }
    } catch (const UserError& e) {
        r.error = ScanResult::Error::Other;
        r.error_text = e.what();
    }
    return true;
}

//! Where the scan's fast path leaves a chunk: finished, or the record (its offset and relative line) from
//! which the record reader goes on.
struct PlainScan {
    bool done = false;
    uint64_t at = 0;
    int64_t line = 0;
};

//! The set bits of x (std::popcount is a library call without the POPCNT instruction).
std::size_t CountBits(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

//! Bit i set when byte i of the 64 at p is c.
[[gnu::always_inline]] inline uint64_t ByteMask64(const char* p, char c) {
    return static_cast<uint64_t>(ByteMask16(p, c)) | static_cast<uint64_t>(ByteMask16(p + 16, c)) << 16 |
           static_cast<uint64_t>(ByteMask16(p + 32, c)) << 32 |
           static_cast<uint64_t>(ByteMask16(p + 48, c)) << 48;
}

//! A fast path's block when its last line goes on past it: the bytes from pos on move to the front and
//! the rest is filled from the file; base (the file offset of block[0]) and have (the bytes in block)
//! follow. False when nothing was added: the line fills the whole block, or the read failed or met the
//! file's end.
bool RefillBlock(int fd, std::span<char> block, std::size_t pos, uint64_t& base, std::size_t& have) {
    if (pos == 0 && have == block.size()) {
        return false;
    }
    char* const b = block.data();
    std::memmove(b, b + pos, have - pos);
    base += pos;
    have -= pos;
    ssize_t got = 0;
    do {
        got = ::pread(fd, b + have, block.size() - have, static_cast<off_t>(base + have));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return false;
    }
    have += static_cast<std::size_t>(got);
    return true;
}

//! The set bits of x: the POPCNT instruction when the processor has it (kPopcnt), else CountBits.
template <bool kPopcnt> [[gnu::always_inline]] inline std::size_t SetBits(uint64_t x) {
    if constexpr (kPopcnt) {
        return static_cast<std::size_t>(__builtin_popcountll(x));
    } else {
        return CountBits(x);
    }
}

//! The scan's fast path over lines without quotes: the file read in blocks (into block, the record reader's
//! buffer lent), the line ends and commas of each 64 bytes found at once as bit masks, each line's commas
//! counted from them, with no record reader. It fills r as ScanChunk's record loop would and hands over (done
//! false) at the first line it does not judge alone: a line with a quote, a line longer than the block, the
//! file's last line (whether or not a line end closes it), a failed read.
template <bool kPopcnt>
[[gnu::always_inline]] inline PlainScan ScanPlainLinesWith(int fd, uint64_t start, uint64_t limit,
                                                           std::size_t ncols, std::span<char> block,
                                                           ScanResult& r, bool& met) {
    if (start == 0) {
        return {false, start, 0}; // a byte-order mark is the record reader's to skip
    }
    uint64_t base = start; // the file offset of block[0]
    std::size_t have = 0;  // bytes in block
    std::size_t pos = 0;   // where the current line starts in block
    int64_t line = 0;
    PlainScan result;
    for (;;) {
        char* const b = block.data();
        const char* const end = b + have;
        const void* quote = std::memchr(b + pos, '"', have - pos);
        const char* const first_quote = quote != nullptr ? static_cast<const char*>(quote) : end;
        // One line, [first, line_end) with its commas: false when the scan ends there (result set).
        const auto take_line = [&](const char* first, const char* line_end, std::size_t commas) {
            const uint64_t at = base + static_cast<uint64_t>(first - b);
            if (first_quote < line_end) {
                result = {false, at, line};
                return false;
            }
            const bool empty = line_end == first || (line_end == first + 1 && *first == '\r');
            if (!empty) {
                if (!met) {
                    met = true;
                    r.entry = at;
                    r.entry_line = line;
                }
                if (at >= limit) {
                    r.end = at;
                    r.end_line = line;
                    result = {true, at, line};
                    return false;
                }
                if (r.records == 0) {
                    r.first = at;
                    r.first_line = line;
                }
                if (commas + 1 != ncols) {
                    r.error = ScanResult::Error::FieldCount;
                    r.error_line = line;
                    r.error_value = commas + 1;
                    result = {true, at, line};
                    return false;
                }
                ++r.records;
            }
            ++line;
            return true;
        };
        const char* first = b + pos; // the current line's start
        const char* q = first;
        std::size_t commas = 0; // of the current line before q
        for (; end - q >= 64; q += 64) {
            uint64_t comma = ByteMask64(q, ',');
            for (uint64_t newline = ByteMask64(q, '\n'); newline != 0; newline &= newline - 1) {
                const int at = std::countr_zero(newline);
                const uint64_t before = (uint64_t{1} << at) - 1;
                if (!take_line(first, q + at, commas + SetBits<kPopcnt>(comma & before))) {
                    return result;
                }
                first = q + at + 1;
                comma &= ~before << 1; // the commas after this line end
                commas = 0;
            }
            commas += SetBits<kPopcnt>(comma);
        }
        for (; q < end; ++q) {
            if (*q == '\n') {
                if (!take_line(first, q, commas)) {
                    return result;
                }
                first = q + 1;
                commas = 0;
            } else {
                commas += *q == ',' ? 1 : 0;
            }
        }
        // The line at first goes on past the block: it moves to the front and the block is filled up.
        if (!RefillBlock(fd, block, static_cast<std::size_t>(first - b), base, have)) {
            return {false, base, line};
        }
        pos = 0;
    }
}

[[gnu::target("popcnt")]] PlainScan ScanPlainLinesPopcnt(int fd, uint64_t start, uint64_t limit,
                                                         std::size_t ncols, std::span<char> block,
                                                         ScanResult& r, bool& met) {
    return ScanPlainLinesWith<true>(fd, start, limit, ncols, block, r, met);
}

PlainScan ScanPlainLinesPortable(int fd, uint64_t start, uint64_t limit, std::size_t ncols,
                                 std::span<char> block, ScanResult& r, bool& met) {
    return ScanPlainLinesWith<false>(fd, start, limit, ncols, block, r, met);
}

//! The scan's fast path (see ScanPlainLinesWith), with the POPCNT instruction where the processor has
//! it: the count of a line's commas is most of the scan's own work.
PlainScan ScanPlainLines(int fd, uint64_t start, uint64_t limit, std::size_t ncols, std::span<char> block,
                         ScanResult& r, bool& met) {
    static const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
    return popcnt ? ScanPlainLinesPopcnt(fd, start, limit, ncols, block, r, met)
                  : ScanPlainLinesPortable(fd, start, limit, ncols, block, r, met);
}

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

//! Scans the records that start in [start, limit) (the first may start later, after empty lines): the
//! fast path over plain lines, then the record reader from where it stops.
void ScanChunk(CsvRecordReader& reader, int fd, uint64_t start, uint64_t limit, uint64_t file_end,
               std::size_t ncols, ScanResult& r) {
    const bool stop = r.stop;
    r = ScanResult();
    r.stop = stop;
    bool met = false;
    const PlainScan plain = ScanPlainLines(fd, start, limit, ncols, reader.LendBuffer(64), r, met);
    if (!plain.done) {
        reader.Seek(plain.at, plain.line);
        reader.KeepFields(0);
        if (!ReadChunkRecords(reader, limit, file_end, ncols, r, met)) {
            return;
        }
    }
    if (!met) {
        r.entry = r.end;
        r.entry_line = r.end_line;
    }
    if (r.records == 0) {
        r.first = r.end;
        r.first_line = r.end_line;
    }
}

//! The first line start at or after offset (a chunk's speculative start); file_end when there is none.
uint64_t LineStartFrom(int fd, uint64_t offset, uint64_t file_end, const std::string& path) {
    if (offset == 0) {
        return 0;
    }
    std::vector<char> block(4096);
    uint64_t pos = offset - 1;
    while (pos < file_end) {
        ssize_t got = 0;
        do {
            got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(pos));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            throw UserError(fmt::format("{}: read error: {}", path, std::strerror(errno)));
        }
        if (got == 0) {
            break;
        }
        const void* hit = std::memchr(block.data(), '\n', static_cast<std::size_t>(got));
        if (hit != nullptr) {
            return pos + static_cast<uint64_t>(static_cast<const char*>(hit) - block.data()) + 1;
        }
        pos += static_cast<uint64_t>(got);
    }
    return file_end;
}

//! Where a chunk's records are, once the scan is done.
struct Chunk {
    uint64_t offset = 0;     //!< its first record
    int64_t line = 0;        //!< the line of that record
    std::size_t records = 0; //!< how many records it owns
    std::size_t row = 0;     //!< the rows before it
};

// ---- numbers ----

//! A plain decimal: digits, or digits, a point and digits, at most nine digits in all. Its digits as one
//! whole number, and the number of digits after the point; {-1, 0} for any other field.
struct Decimal {
    int64_t digits = -1;
    int fraction = 0;
};

constexpr std::array<int64_t, NumericColumn::kMaxScale + 1> kPowers10{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

//! PlainDecimal for any field, by a loop over its bytes.
[[gnu::noinline]] Decimal PlainDecimalOfAnyLength(std::string_view f) {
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
            int64_t n = ShortDigits(starts[r], lengths[r]);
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

//! A column's form once every chunk has been looked at.
struct ColumnPlan {
    std::size_t column = 0;
    bool text = false;
    int64_t missing_before = 0; //!< text columns: rows before this one are code 0 whatever their field
    Form form;
    std::unique_ptr<unsigned char[]> values;
    bool in_place = false; //!< numeric columns: every chunk's values stand in the one-byte array, in form
};

class CsvColumnLoader : public ColumnLoader {
  public:
    CsvColumnLoader(std::string path, int fd, const struct stat& seen, std::vector<Chunk> chunks,
                    std::size_t buffer, std::vector<uint8_t> text_hint)
        : path_(std::move(path)), fd_(fd), seen_(FileIdentity::Of(seen)), chunks_(std::move(chunks)),
          buffer_(buffer), text_hint_(std::move(text_hint)) {}
    ~CsvColumnLoader() override { ::close(fd_); }
    CsvColumnLoader(const CsvColumnLoader&) = delete;
    CsvColumnLoader& operator=(const CsvColumnLoader&) = delete;

    void Load(Dataset& data, const std::vector<std::size_t>& columns) override {
        LoadPolled(data, columns, false);
    }
    bool Changed() const override {
        struct stat now {};
        if (::fstat(fd_, &now) != 0) {
            return true;
        }
        return !(FileIdentity::Of(now) == seen_);
    }
    void LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop);

  private:
    //! Reads the records of chunk k, their first keep fields into a FieldBatch, calling rows(first, count,
    //! batch) for the records first to first + count - 1 (counted in the chunk from 0): ReadPlainLines
    //! while the lines are plain, then the record reader one record at a time.
    template <class F>
    void ReadChunk(CsvRecordReader& reader, std::size_t k, std::size_t keep, F&& rows) const;
    [[noreturn]] void ChangedError() const {
        throw UserError(fmt::format("{}: changed on disk since USE; USE it again", path_));
    }
    bool StopTaken(std::atomic<bool>& stopped, bool poll_stop) const {
        if (poll_stop && out::TakeStopRequest()) {
            stopped.store(true);
        }
        return !stopped.load();
    }

    std::string path_;
    int fd_;
    FileIdentity seen_; //!< the file as USE saw it
    std::vector<Chunk> chunks_;
    std::size_t buffer_;
    std::vector<uint8_t> text_hint_; // per column: 1 when its first field is text (a string column)
};

template <class F>
void CsvColumnLoader::ReadChunk(CsvRecordReader& reader, std::size_t k, std::size_t keep, F&& rows) const {
    const Chunk& c = chunks_[k];
    FieldBatch batch(keep);
    const PlainRead plain =
        ReadPlainLines(fd_, c.offset, c.line, c.records, keep, reader.LendBuffer(64), batch,
                       [&](std::size_t first, std::size_t count) { rows(first, count, batch); });
    if (plain.records == c.records) {
        return;
    }
    reader.Seek(plain.at, plain.line);
    reader.KeepFields(keep);
    for (std::size_t i = plain.records; i < c.records; ++i) {
        if (!reader.Next() || reader.FieldCount() < keep) {
            ChangedError();
        }
        for (std::size_t f = 0; f < keep; ++f) {
            const std::string_view field = reader.Field(f);
            batch.Put(f, 0, field.data(), field.data() + field.size());
        }
        rows(i, 1, batch);
    }
}

void CsvColumnLoader::LoadPolled(Dataset& data, const std::vector<std::size_t>& columns, bool poll_stop) {
    std::vector<std::size_t> wanted;
    for (std::size_t c : columns) {
        if (c < data.columns.size() && !data.columns[c].loaded &&
            std::find(wanted.begin(), wanted.end(), c) == wanted.end()) {
            wanted.push_back(c);
        }
    }
    if (wanted.empty()) {
        return;
    }
    if (Changed()) {
        ChangedError();
    }
    const std::size_t nchunks = chunks_.size();
    const std::size_t ncol = wanted.size();
    const std::size_t keep = *std::max_element(wanted.begin(), wanted.end()) + 1;
    const unsigned threads = ReaderThreads();
    std::atomic<bool> stopped{false};
    auto stop_error = [&] {
        return UserError(StopMessage(path_, chunks_.empty() ? 1 : chunks_.front().line));
    };

    // Pass 1: each chunk's values in the chunk's smallest form, until a field is no number; the texts of
    // the columns known to be string columns (their first field is text) into per-chunk dictionaries.
    const std::size_t rows = data.rows;
    std::vector<uint8_t> hinted(ncol, 0);
    std::vector<ChunkedArray<int32_t>> codes(ncol);          // string columns: local ids, then codes
    std::vector<std::vector<TextDictionary>> texts_of(ncol); // string columns: per chunk
    for (std::size_t j = 0; j < ncol; ++j) {
        if (wanted[j] < text_hint_.size() && text_hint_[wanted[j]] != 0) {
            hinted[j] = 1;
            codes[j].resize(rows);
            texts_of[j].resize(nchunks);
        }
    }
    // The numeric columns' one-byte arrays, sliced among the chunks.
    std::vector<std::unique_ptr<unsigned char[]>> bytes(ncol);
    for (std::size_t j = 0; j < ncol; ++j) {
        if (hinted[j] == 0) {
            bytes[j] = std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(rows, 1));
        }
    }
    std::vector<LocalColumn> locals(nchunks * ncol);
    ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
        if (!StopTaken(stopped, poll_stop)) {
            return false;
        }
        const std::size_t records = chunks_[k].records;
        const std::size_t row0 = chunks_[k].row;
        std::vector<LocalColumn> mine(ncol); // apart from the other threads' until the chunk ends
        for (std::size_t j = 0; j < ncol; ++j) {
            if (hinted[j] == 0) {
                mine[j].Start(bytes[j].get() + row0);
            }
        }
        ReadChunk(reader, k, keep, [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
            for (std::size_t j = 0; j < ncol; ++j) {
                const char* const* starts = batch.Starts(wanted[j]);
                const std::size_t* lengths = batch.Lengths(wanted[j]);
                if (hinted[j] != 0) {
                    TextDictionary& dictionary = texts_of[j][k];
                    for (std::size_t r = 0; r < count; ++r) {
                        codes[j][row0 + first + r] =
                            lengths[r] == 0 ? 0 : dictionary.Id(std::string_view(starts[r], lengths[r]));
                    }
                    continue;
                }
                LocalColumn& l = mine[j];
                for (std::size_t r = 0; r < count && l.scan.first_text < 0; ++r) {
                    r += l.AddDecimalRun(first + r, count - r, starts + r, lengths + r);
                    if (r == count) {
                        break;
                    }
                    const std::size_t row = first + r;
                    const std::string_view f(starts[r], lengths[r]);
                    if (const Decimal d = PlainDecimal(f); d.digits >= 0) {
                        l.scan.filled_before_text = true;
                        l.AddDecimal(row, d, records);
                        continue;
                    }
                    const std::string_view t = text::TrimBlanks(f);
                    double v = kMissing;
                    if (t == ".") {
                        l.scan.filled_before_text = true;
                    } else if (!t.empty()) {
                        if (!text::ParseNumber(t, v)) {
                            l.scan.first_text = static_cast<int64_t>(row);
                            l.Drop();
                            continue;
                        }
                        l.scan.filled_before_text = true;
                    }
                    l.Add(row, v, records);
                }
            }
        });
        for (LocalColumn& l : mine) {
            l.FoldStored();
        }
        std::move(mine.begin(), mine.end(), locals.begin() + static_cast<std::ptrdiff_t>(k * ncol));
        return true;
    });
    if (stopped.load()) {
        throw stop_error();
    }

    // Each column's kind and form from all chunks.
    std::vector<ColumnPlan> plans(ncol);
    bool any_text = false;
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        p.column = wanted[j];
        if (hinted[j] != 0) {
            p.text = true; // read already, from the first row on
            continue;
        }
        bool filled = false;
        ColumnScan all;
        for (std::size_t k = 0; k < nchunks; ++k) {
            const ColumnScan& s = locals[k * ncol + j].scan;
            if (s.first_text >= 0) {
                p.text = true;
                p.missing_before = (filled || s.filled_before_text)
                                       ? 0
                                       : static_cast<int64_t>(chunks_[k].row) + s.first_text;
                break;
            }
            filled = filled || s.filled_before_text;
            all.Merge(s);
        }
        any_text = any_text || p.text;
        if (p.text) {
            codes[j].resize(rows);
            texts_of[j].resize(nchunks);
        } else {
            p.form = all.Smallest();
            p.in_place = p.form.kind == NumericColumn::Kind::I8;
            for (std::size_t k = 0; k < nchunks && p.in_place; ++k) {
                const LocalColumn& l = locals[k * ncol + j];
                p.in_place = chunks_[k].records == 0 || (l.InSlice() && l.form == p.form);
            }
            if (p.in_place) {
                p.values = std::move(bytes[j]);
            } else {
                p.values = std::make_unique_for_overwrite<unsigned char[]>(
                    std::max<std::size_t>(rows * Width(p.form.kind), 1));
            }
        }
    }

    // The numeric columns not in place: each chunk's values copied, or rewritten in the column's form (no
    // pass when every numeric column is in place; locals.clear() below frees the chunks' arrays).
    const bool any_copied =
        std::any_of(plans.begin(), plans.end(), [](const ColumnPlan& p) { return !p.text && !p.in_place; });
    ForEachChunk(any_copied ? nchunks : 0, threads, fd_, path_, 1, [&](std::size_t k, CsvRecordReader&) {
        const Chunk& c = chunks_[k];
        for (std::size_t j = 0; j < ncol; ++j) {
            ColumnPlan& p = plans[j];
            LocalColumn& l = locals[k * ncol + j];
            if (p.text || p.in_place || c.records == 0) {
                l.Drop();
                continue;
            }
            const std::size_t width = Width(p.form.kind);
            if (l.form == p.form) {
                std::memcpy(p.values.get() + c.row * width, l.values, c.records * width);
            } else {
                unsigned char* out = p.values.get() + c.row * width;
                for (std::size_t r = 0; r < c.records; ++r) {
                    Put(out, p.form, r, Get(l.values, l.form, r));
                }
            }
            l.Drop();
        }
        return true;
    });
    locals.clear();
    bytes.clear();

    // Pass 2, for the other string columns: the texts into per-chunk dictionaries (codes: local ids).
    std::vector<std::size_t> text_columns;
    for (std::size_t j = 0; j < ncol; ++j) {
        if (plans[j].text && hinted[j] == 0) {
            text_columns.push_back(j);
        }
    }
    if (any_text) {
        ForEachChunk(nchunks, threads, fd_, path_, buffer_, [&](std::size_t k, CsvRecordReader& reader) {
            if (!StopTaken(stopped, poll_stop)) {
                return false;
            }
            const std::size_t row0 = chunks_[k].row;
            ReadChunk(reader, k, keep, [&](std::size_t first, std::size_t count, const FieldBatch& batch) {
                for (std::size_t j : text_columns) {
                    const ColumnPlan& p = plans[j];
                    const char* const* starts = batch.Starts(p.column);
                    const std::size_t* lengths = batch.Lengths(p.column);
                    TextDictionary& dictionary = texts_of[j][k];
                    for (std::size_t r = 0; r < count; ++r) {
                        const std::size_t row = row0 + first + r;
                        const bool missing = lengths[r] == 0 || static_cast<int64_t>(row) < p.missing_before;
                        codes[j][row] = missing ? 0 : dictionary.Id(std::string_view(starts[r], lengths[r]));
                    }
                }
            });
            return true;
        });
        if (stopped.load()) {
            throw stop_error();
        }
    }

    // The texts of each string column in byte order; local ids become codes.
    for (std::size_t j = 0; j < ncol; ++j) {
        ColumnPlan& p = plans[j];
        Column& column = data.columns[p.column];
        if (!p.text) {
            column.numbers.Install(p.form.kind, p.form.scale, std::move(p.values), rows);
            column.is_string = false;
            column.loaded = true;
            continue;
        }
        std::vector<compact::RowRange> ranges(nchunks);
        for (std::size_t k = 0; k < nchunks; ++k) {
            ranges[k] = {chunks_[k].row, chunks_[k].records};
        }
        std::vector<std::string> texts = compact::MergeTexts(texts_of[j], ranges, codes[j], threads);
        texts_of[j].clear();
        column.numbers.clear();
        column.codes = std::move(codes[j]);
        column.texts = std::move(texts);
        CheckTextsHaveNoNul(path_, column);
        column.is_string = true;
        column.loaded = true;
    }
}

} // namespace

unsigned UsableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) {
            return static_cast<unsigned>(n);
        }
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw != 0 ? hw : 1;
}

void SetCsvChunkingForTesting(std::size_t chunk_bytes, unsigned threads) {
    g_test_chunk_bytes.store(chunk_bytes);
    g_test_threads.store(threads);
}

Dataset OpenCsvLazily(const std::string& path) {
    // O_NONBLOCK: a pipe put in the file's place after the check must not block the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw UserError(fmt::format("{}: cannot open the data file: {}", path, std::strerror(errno)));
    }
    struct FdGuard {
        int fd;
        bool keep = false;
        ~FdGuard() {
            if (!keep) {
                ::close(fd);
            }
        }
    } guard{fd};
    struct stat seen {};
    if (::fstat(fd, &seen) != 0) {
        throw UserError(fmt::format("{}: cannot open the data file: {}", path, std::strerror(errno)));
    }
    if (!S_ISREG(seen.st_mode)) {
        throw UserError(NotRegularMessage(path, seen.st_mode));
    }
    const auto file_end = static_cast<uint64_t>(seen.st_size);

    Dataset data;
    data.path = path;
    uint64_t data_start = 0;
    int64_t data_line = 1;
    std::vector<uint8_t> text_hint; // per column: 1 when its first field is text
    {
        CsvRecordReader header(fd, path, 0, 1, std::size_t{1} << 16);
        header.LimitRecord(CsvRecordReader::kMaxHeaderBytes);
        data.columns = ReadCsvHeader(header, path);
        header.LimitRecord(CsvRecordReader::kMaxRecordBytes);
        data_start = header.Offset();
        data_line = header.NextLine();
        // A column whose first field is text is a string column, wherever its other fields lie: its
        // texts are read in the first pass of a load, with the numbers of the other columns.
        text_hint.assign(data.columns.size(), 0);
        if (header.Next() && header.FieldCount() == data.columns.size()) {
            for (std::size_t c = 0; c < text_hint.size(); ++c) {
                const std::string_view t = text::TrimBlanks(header.Field(c));
                double v = 0.0;
                text_hint[c] = !t.empty() && t != "." && !text::ParseNumber(t, v) ? 1 : 0;
            }
        }
    }
    const std::size_t ncols = data.columns.size();

    const unsigned threads = ReaderThreads();
    std::size_t chunk_bytes = g_test_chunk_bytes.load();
    if (chunk_bytes == 0) {
        chunk_bytes = std::clamp<std::size_t>(static_cast<std::size_t>(file_end - data_start) / (4 * threads),
                                              kMinChunkBytes, kMaxChunkBytes);
    }
    const std::size_t buffer = BufferBytes(chunk_bytes);
    std::vector<uint64_t> nominal;
    for (uint64_t at = data_start; at < file_end || nominal.empty(); at += chunk_bytes) {
        nominal.push_back(at);
    }
    const std::size_t nchunks = nominal.size();
    auto limit = [&](std::size_t k) { return k + 1 < nchunks ? nominal[k + 1] : kNoLimit; };

    // The speculative scan: every chunk from the first line start after its nominal offset. A stop
    // request taken before a chunk ends the scan after that chunk.
    std::vector<ScanResult> scans(nchunks);
    std::vector<uint8_t> scanned(nchunks, 0);
    ForEachChunk(nchunks, threads, fd, path, buffer, [&](std::size_t k, CsvRecordReader& reader) {
        const bool stop = out::TakeStopRequest();
        const uint64_t start = k == 0 ? data_start : LineStartFrom(fd, nominal[k], file_end, path);
        scans[k].stop = stop;
        // A guessed start may be inside a quoted field: a "record" from there may run far (to the end of
        // the file); such a guess is given up rather than buffered.
        reader.LimitBuffer(k == 0 ? 0 : 4 * buffer);
        ScanChunk(reader, fd, start, limit(k), file_end, ncols, scans[k]);
        scanned[k] = 1;
        return !stop && scans[k].error == ScanResult::Error::None;
    });

    // In file order: a chunk whose scan did not begin at the record where the one before ends is scanned
    // again from there; the first error wins.
    std::vector<Chunk> chunks(nchunks);
    CsvRecordReader again(fd, path, 0, 0, buffer);
    uint64_t expected = data_start;
    int64_t expected_line = data_line;
    std::size_t rows = 0;
    const auto max_cases = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    for (std::size_t k = 0; k < nchunks; ++k) {
        ScanResult& r = scans[k];
        if (scanned[k] == 0 || (k > 0 && r.entry != expected)) {
            ScanChunk(again, fd, expected, limit(k), file_end, ncols, r);
        }
        const int64_t base = k == 0 ? data_line : expected_line - r.entry_line;
        Chunk& c = chunks[k];
        c.offset = r.first;
        c.line = base + r.first_line;
        c.records = r.records;
        c.row = rows;
        if (rows + r.records > max_cases) {
            // The record that would be one case too many.
            CsvRecordReader find(fd, path, c.offset, c.line, buffer);
            for (std::size_t i = 0; i <= max_cases - rows; ++i) {
                find.Next();
            }
            throw UserError(TooManyCasesMessage(path, find.Line()));
        }
        // The sequential reader looks for a stop request at a record, after checking its fields.
        const bool bad_first = r.records == 0 && (r.error == ScanResult::Error::FieldCount ||
                                                  r.error == ScanResult::Error::Unterminated);
        if (r.stop && !bad_first && (r.records > 0 || r.error != ScanResult::Error::None)) {
            throw UserError(StopMessage(path, c.line));
        }
        switch (r.error) {
        case ScanResult::Error::None:
            break;
        case ScanResult::Error::FieldCount:
            throw UserError(FieldCountMessage(path, base + r.error_line, r.error_value, ncols));
        case ScanResult::Error::Unterminated:
            throw UnterminatedQuote(path, base + r.error_line, r.error_value);
        case ScanResult::Error::Other:
            throw UserError(r.error_text);
        }
        if (r.stop && r.end < file_end) {
            throw UserError(StopMessage(path, base + r.end_line));
        }
        rows += r.records;
        expected = r.end;
        expected_line = base + r.end_line;
    }
    data.rows = rows;
    guard.keep = true;
    data.loader =
        std::make_shared<CsvColumnLoader>(path, fd, seen, std::move(chunks), buffer, std::move(text_hint));
    for (Column& c : data.columns) {
        c.loaded = false;
    }
    return data;
}

void LoadColumns(Dataset& data, const std::vector<std::size_t>& columns) {
    if (data.loader != nullptr) {
        data.loader->Load(data, columns);
    }
}

void LoadAllColumns(Dataset& data) {
    if (data.loader == nullptr) {
        return;
    }
    std::vector<std::size_t> all;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        if (!data.columns[c].loaded) {
            all.push_back(c);
        }
    }
    if (auto* csv = dynamic_cast<CsvColumnLoader*>(data.loader.get())) {
        csv->LoadPolled(data, all, true);
    } else {
        data.loader->Load(data, all);
    }
}

} // namespace hostk::data
