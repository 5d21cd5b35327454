// The CSV record reader (record_reader.hpp).
#include "sources/csv/record_reader.hpp"

#include "data/data_source.hpp"
#include "sources/csv/byte_masks.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <unistd.h>
#include <unordered_map>

namespace hostk::data {

using csv::ByteMask16;
using csv::BytesEqual;

namespace {

// The starting size, 4 MiB, for a reader opened by path. Refill doubles the buffer when one record
// fills it, so this sets the usual size of a read and not the longest record.
constexpr std::size_t kBlockBytes = std::size_t{1} << 22;
constexpr const char* kCrOnlyLines =
    "the lines end in CR alone (an old Mac text file); convert the line ends to LF or CR LF";

//! Counts the commas of [p, e), eight bytes at a time; false (count unfinished) when a quote is there.
bool CountCommasWithoutQuotes(const char* p, const char* e, std::size_t& commas) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    std::size_t n = 0;
    for (; e - p >= 8; p += 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (BytesEqual(word, kOnes * '"') != 0) {
            return false;
        }
        // Each comma in the word is reduced to a 1 in its own byte, and the multiplication adds
        // all eight bytes into the top one. With three commas the top byte becomes 3; the sum is
        // at most 8, so no byte carries into the next. This needs BytesEqual to mark an equal byte
        // by its top bit alone.
        n += static_cast<std::size_t>(((BytesEqual(word, kOnes * ',') >> 7) * kOnes) >> 56);
    }
    for (; p < e; ++p) {
        if (*p == '"') {
            return false;
        }
        n += *p == ',' ? 1 : 0;
    }
    commas = n;
    return true;
}

} // namespace

CsvRecordReader::CsvRecordReader(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw UserError(fmt::format("{}: cannot open the data file: {}", path, std::strerror(errno)));
    }
    owns_fd_ = true;
    buffer_.resize(kBlockBytes);
}

// Size 0 is raised to 1 because doubling 0 would never grow the buffer, and a pread of 0 bytes
// returns 0, which Refill takes for the end of the file. The descriptor stays the caller's:
// owns_fd_ keeps its default of false, so the destructor leaves it open.
CsvRecordReader::CsvRecordReader(int fd, const std::string& path, uint64_t offset, int64_t line,
                                 std::size_t block_bytes)
    : path_(path), fd_(fd) {
    buffer_.resize(std::max<std::size_t>(block_bytes, 1));
    Seek(offset, line);
}

CsvRecordReader::~CsvRecordReader() {
    if (owns_fd_) {
        ::close(fd_);
    }
}

// Nothing is read here: with begin_ equal to end_ and eof_ cleared, the following Next fills the
// buffer from file_pos_. Only offset 0 arms the byte-order mark check; the same three bytes
// anywhere else are data. The limits and the number of kept fields outlast a Seek.
void CsvRecordReader::Seek(uint64_t offset, int64_t line) {
    begin_ = 0;
    end_ = 0;
    eof_ = false;
    quote_known_ = false;
    first_block_ = offset == 0;
    file_pos_ = offset;
    line_ = line;
    record_line_ = line;
    record_offset_ = offset;
}

UnterminatedQuote::UnterminatedQuote(const std::string& path, int64_t at_line, std::size_t at_column)
    : UserError(fmt::format("{}: line {}, column {}: quoted field is not closed before the end of the file",
                            path, at_line, at_column)),
      line(at_line), column(at_column) {}

std::string FieldCountMessage(const std::string& path, int64_t line, std::size_t fields, std::size_t header) {
    return fmt::format("{}: line {}: {} fields where the header has {}", path, line, fields, header);
}

std::string StopMessage(const std::string& path, int64_t line) {
    return fmt::format("{}: line {}: reading stopped (Ctrl-C); the data file in use stays as it was", path,
                       line);
}

std::string TooManyCasesMessage(const std::string& path, int64_t line) {
    return fmt::format("{}: line {}: more than {} cases", path, line, std::numeric_limits<int32_t>::max());
}

void CheckTextsHaveNoNul(const std::string& path, const Column& column) {
    for (const std::string& t : column.texts) {
        if (t.find('\0') != std::string::npos) {
            throw UserError(fmt::format("{}: column '{}': a field holds a NUL byte; this is no CSV text file",
                                        path, column.name));
        }
    }
}

// Makes room and reads once more behind the unfinished record. Moving that record to the front, or
// growing the buffer, invalidates buffer indexes and pointers taken earlier, which is why
// ParseRecord starts the record afresh after each call and quote_known_ is cleared first.
void CsvRecordReader::Refill() {
    quote_known_ = false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Still full after the move means that the record at begin_ takes up the whole buffer. The
    // limits are compared with the buffer's size, not with the record's exact length: from 4 MiB
    // it doubles up to 64 MiB, and a record that fills that too is refused under the default
    // limit. The caller's own bound, most_bytes_, is tested first and throws a type that is no
    // UserError.
    if (end_ == buffer_.size()) {
        if (most_bytes_ != 0 && buffer_.size() >= most_bytes_) {
            throw RecordTooLong();
        }
        if (buffer_.size() >= record_limit_) {
            // A file with CR line ends has no LF to end its first record, so it arrives here as
            // one huge record. A CR anywhere in the full buffer selects the message about line
            // ends.
            const bool cr_only = std::memchr(buffer_.data(), '\r', end_) != nullptr;
            throw UserError(cr_only
                                ? fmt::format("{}: line {}: {}", path_, line_, kCrOnlyLines)
                                : fmt::format("{}: line {}: a record of more than {} MiB (no field may be "
                                              "that long); is this a CSV text file?",
                                              path_, line_, record_limit_ >> 20));
        }
        buffer_.resize(buffer_.size() * 2); // one record longer than the buffer
    }
    ssize_t got = 0;
    // pread takes its position from file_pos_ and leaves the descriptor's own offset alone, so
    // readers sharing one descriptor do not disturb each other. A signal that interrupts the read
    // only repeats it.
    do {
        got = ::pread(fd_, buffer_.data() + end_, buffer_.size() - end_, static_cast<off_t>(file_pos_));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        throw UserError(fmt::format("{}: line {}: read error: {}", path_, line_, std::strerror(errno)));
    }
    // Only a read of 0 bytes marks the end; a short read does not. The growth step above
    // guarantees free space here, so 0 cannot merely mean a full buffer.
    if (got == 0) {
        eof_ = true;
    }
    end_ += static_cast<std::size_t>(got);
    file_pos_ += static_cast<uint64_t>(got);
    if (first_block_) {
        first_block_ = false;
        // The mark is skipped by moving begin_, not by removing bytes, so offsets computed from
        // file_pos_ stay true: the first record then starts at offset 3.
        if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0) {
            begin_ += 3;
        }
    }
}

bool CsvRecordReader::ToDelimiter(std::size_t& pos, std::size_t& stop) const {
    const char* b = buffer_.data();
    const std::size_t start = pos;
    while (pos < end_ && b[pos] != ',' && b[pos] != '\n') {
        ++pos;
    }
    // More bytes are needed even if the text looks finished, since its last byte may be a CR whose
    // LF has not been read yet.
    if (pos == end_ && !eof_) {
        return false;
    }
    stop = pos;
    // A CR is dropped only before an LF or at the end of the file; in "a\r,b" it stays part of the
    // first field. The test against start keeps an empty text from looking at the byte before it.
    if (stop > start && b[stop - 1] == '\r' && (pos == end_ || b[pos] == '\n')) {
        --stop;
    }
    return true;
}

bool CsvRecordReader::SplitPlainLine(std::size_t pos, std::size_t stop, std::size_t& record_end,
                                     bool& empty) {
    const char* const b = buffer_.data();
    const char* const first = b + pos;
    const char* const limit = b + stop;
    // The fields go straight into spans_, which holds all that are wanted (or grows when all are).
    const bool all_fields = kept_fields_ == static_cast<std::size_t>(-1);
    // Sized once up front, so that push needs no growth when the number of fields is bounded. When
    // all fields are kept, push grows spans_ itself and must fetch the data pointer again, as
    // resize may move the array.
    if (!all_fields && spans_.size() < kept_fields_) {
        spans_.resize(kept_fields_);
    }
    Span* spans = spans_.data();
    std::size_t n = 0;
    const auto push = [&](const char* from, const char* to) {
        if (all_fields && n == spans_.size()) {
            spans_.resize(2 * n + 16);
            spans = spans_.data();
        }
        spans[n].offset = static_cast<std::size_t>(from - b);
        spans[n].length = static_cast<std::size_t>(to - from);
        ++n;
    };
    const char* field = first; // where the current field starts
    bool splitting = true;     // fewer than kept_fields_ fields so far
    const char* q = first;
    const char* line_end = nullptr;
    // Sixteen bytes at a time: the commas before the line end, one by one, while fields are wanted.
    for (; limit - q >= 16 && line_end == nullptr; q += 16) {
        const uint32_t newline = ByteMask16(q, '\n');
        uint32_t comma = splitting ? ByteMask16(q, ',') : 0;
        if (newline != 0) {
            // The lowest set bit minus one gives ones below the line end: with an LF at bit 5,
            // 100000 becomes 011111 and only commas at bits 0 to 4 remain. Commas of the following
            // record are thus left alone.
            comma &= (newline & (~newline + 1)) - 1; // the commas before the first line end
            line_end = q + std::countr_zero(newline);
        }
        for (; comma != 0; comma &= comma - 1) {
            const char* c = q + std::countr_zero(comma);
            push(field, c);
            field = c + 1;
            // With two fields kept, "a,b,c" stores a and b at the two commas and then looks for
            // the line end only. In "a,b" the second field has no comma behind it and is stored
            // after the loops, where splitting is still true.
            if (n == kept_fields_) {
                splitting = false;
                break;
            }
        }
    }
    for (; line_end == nullptr && q < limit; ++q) {
        if (*q == '\n') {
            line_end = q;
        } else if (splitting && *q == ',') {
            push(field, q);
            field = q + 1;
            splitting = n != kept_fields_;
        }
    }
    if (line_end == nullptr) {
        return false; // a quote or the buffer's end comes first; count_ is still 0
    }
    if (splitting) {
        push(field, line_end > field && line_end[-1] == '\r' ? line_end - 1 : line_end);
    }
    count_ = n;
    record_end = static_cast<std::size_t>(line_end - b) + 1;
    empty = line_end == first || (line_end == first + 1 && *first == '\r');
    return true;
}

// Works from begin_ without moving it, and clears the count and the scratch text first, so after
// NeedMore the call can simply be repeated. Next commits the result. Lines without quotes take a
// quick path; quoted records, and a last line without a line end, go through the general loop,
// which splits every field whatever kept_fields_ says.
CsvRecordReader::Parse CsvRecordReader::ParseRecord(std::size_t& record_end, int64_t& lines, bool& empty) {
    count_ = 0;
    scratch_.clear();
    lines = 0;
    const char* b = buffer_.data();
    const std::size_t end = end_;
    std::size_t pos = begin_;
    // The common case, a whole line without quotes: its fields end at its commas and its line end.
    if (kept_fields_ == 0) {
        if (const void* nl = std::memchr(b + pos, '\n', end - pos)) {
            const char* e = static_cast<const char*>(nl);
            const char* p = b + pos;
            std::size_t commas = 0;
            if (CountCommasWithoutQuotes(p, e, commas)) {
                lines = 1;
                record_end = static_cast<std::size_t>(e - b) + 1;
                empty = e == p || (e == p + 1 && *p == '\r');
                // Only the number of fields is set here; spans_ is not filled, so Field has
                // nothing valid to return for such a record.
                count_ = 1 + commas;
                return Parse::Complete;
            }
        }
    } else if (SplitPlainLine(pos, QuoteFrom(pos), record_end, empty)) {
        lines = 1;
        return Parse::Complete;
    }
    for (;;) {
        if (pos == end) {
            if (!eof_) {
                return Parse::NeedMore;
            }
            // The file ends right after a comma, which leaves one more, empty field: "a,b,"
            // without a line end has three.
            Push(pos, 0);
            record_end = pos;
            break;
        }
        // A quote has meaning only as the first byte of a field; in a"b it is an ordinary
        // character.
        if (b[pos] != '"') {
            const std::size_t start = pos;
            std::size_t stop = 0;
            if (!ToDelimiter(pos, stop)) {
                return Parse::NeedMore;
            }
            Push(start, stop - start);
        } else {
            const std::size_t open = pos;
            const std::size_t field = count_;
            std::size_t segment = ++pos;
            bool copied = false;
            const std::size_t scratch_start = scratch_.size();
            int64_t inside = 0;
            for (;;) {
                const void* hit = std::memchr(b + pos, '"', end - pos);
                if (hit == nullptr) {
                    if (!eof_) {
                        return Parse::NeedMore;
                    }
                    // Counts up to the opening quote, so the error names the line where the open
                    // field begins, not the last line of the file.
                    const int64_t line = line_ + std::count(b + begin_, b + open, '\n');
                    throw UnterminatedQuote(path_, line, field + 1);
                }
                const auto q = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
                // A quote in the last buffered byte is undecided: it closes the field unless the
                // next byte is a quote as well.
                if (q + 1 == end && !eof_) {
                    return Parse::NeedMore;
                }
                inside += std::count(b + pos, b + q, '\n');
                if (q + 1 < end && b[q + 1] == '"') {
                    // The copy includes the first quote of the pair and pos skips the second. For
                    // "a""b" this appends a" and the closing step appends b, giving a"b.
                    scratch_.append(b + segment, q + 1 - segment);
                    copied = true;
                    pos = q + 2;
                    segment = pos;
                    continue;
                }
                if (copied) {
                    scratch_.append(b + segment, q - segment);
                }
                pos = q + 1;
                break;
            }
            lines += inside;
            // Characters between the closing quote and the delimiter are kept as they are.
            const std::size_t close = pos - 1;
            const std::size_t tail = pos;
            std::size_t tail_end = 0;
            if (!ToDelimiter(pos, tail_end)) {
                return Parse::NeedMore;
            }
            // Text after the closing quote does not adjoin the quoted text in the buffer, so both
            // are joined in scratch_: "ab"cd becomes abcd. A field without such text and without
            // doubled quotes is left in the buffer uncopied.
            if (tail_end > tail) {
                if (!copied) {
                    scratch_.append(b + open + 1, close - (open + 1));
                    copied = true;
                }
                scratch_.append(b + tail, tail_end - tail);
            }
            if (copied) {
                // An offset is stored, not a pointer, because later fields of the record may
                // append to scratch_ and move it.
                Push(scratch_start | kScratch, scratch_.size() - scratch_start);
            } else {
                Push(open + 1, close - (open + 1));
            }
        }
        if (pos == end) {
            record_end = pos;
            break;
        }
        if (b[pos] == '\n') {
            ++lines;
            record_end = pos + 1;
            break;
        }
        ++pos; // the comma
    }
    // A completely empty line (nothing but its line end) is no record.
    empty = count_ == 1 && spans_[0].length == 0 && b[begin_] != '"';
    return Parse::Complete;
}

bool CsvRecordReader::Next() {
    for (;;) {
        if (begin_ == end_ && !eof_) {
            Refill();
        }
        if (begin_ == end_ && eof_) {
            return false;
        }
        std::size_t record_end = 0;
        int64_t lines = 0;
        bool empty = false;
        // This ends because NeedMore is returned only before eof_ is set, and each Refill adds
        // bytes, sets eof_ or throws.
        while (ParseRecord(record_end, lines, empty) == Parse::NeedMore) {
            Refill();
        }
        record_line_ = line_;
        // file_pos_ belongs to end_, so the unread bytes are subtracted: at 1000 with 200 unread,
        // the record starts at 800. This must come before begin_ moves on, just as record_line_ is
        // taken before line_ advances.
        record_offset_ = file_pos_ - (end_ - begin_);
        line_ += lines;
        begin_ = record_end;
        // Skipped lines have already advanced line_, so later line numbers still match the file. A
        // line holding just "" is not skipped: it is a record with one empty field.
        if (empty) {
            continue;
        }
        return true;
    }
}

std::vector<Column> ReadCsvHeader(CsvRecordReader& reader, const std::string& path) {
    if (!reader.Next()) {
        throw UserError(fmt::format("{}: the file is empty (no header row of column names)", path));
    }
    const std::size_t ncols = reader.FieldCount();
    for (std::size_t c = 0; c < ncols; ++c) {
        if (reader.Field(c).find('\0') != std::string_view::npos) {
            throw UserError(
                fmt::format("{}: line 1: the header holds NUL bytes; this is no CSV text file", path));
        }
    }
    for (std::size_t c = 0; c < ncols; ++c) {
        // Line ends have already lost their CR, so one left in a name points to a small CR-only
        // file read as a single record: "a,b\r1,2\r" gives a second field of "b\r1".
        if (reader.Field(c).find('\r') != std::string_view::npos) {
            throw UserError(fmt::format("{}: line 1: {}", path, kCrOnlyLines));
        }
    }
    std::vector<Column> columns;
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t c = 0; c < ncols; ++c) {
        std::string name(text::TrimBlanks(reader.Field(c)));
        if (name.empty()) {
            throw UserError(
                fmt::format("{}: line {}, column {}: empty column name", path, reader.Line(), c + 1));
        }
        // Keyed by the upper-case name, so names differing only in ASCII case clash, while the
        // column keeps its own spelling. For id,age,ID the error names column 3 and refers back to
        // column 1.
        auto [it, inserted] = seen.emplace(text::UpperAscii(name), c);
        if (!inserted) {
            throw UserError(fmt::format("{}: line {}, column {}: duplicate column name '{}' (column {} has "
                                        "the same name)",
                                        path, reader.Line(), c + 1, name, it->second + 1));
        }
        Column column;
        column.name = std::move(name);
        columns.push_back(std::move(column));
    }
    if (ncols > kVariableLimit) {
        throw UserError(fmt::format("{}: line {}: {} columns; at most {} variables can be used", path,
                                    reader.Line(), ncols, kVariableLimit));
    }
    return columns;
}

} // namespace hostk::data
