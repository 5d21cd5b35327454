// The CSV reader's structural scan (scan.hpp).
#include "sources/csv/scan.hpp"

#include "sources/csv/byte_masks.hpp"
#include "sources/csv/chunks.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <span>
#include <unistd.h>
#include <vector>

namespace hostk::data::csv {

namespace {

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

} // namespace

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

} // namespace hostk::data::csv
