// The CSV record reader: a header row of column names, then one record per line (RFC 4180 quoting, UTF-8
// with an optional byte-order mark, LF or CRLF line ends), read in large blocks; the messages of bad
// records.
//
// Owner: host kernel (CSV source). Callers: the sequential reader (csv_source.cpp), the structural scan
// and the column loader.
#pragma once

#include "data/dataset.hpp"
#include "hostkernel/user_error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

//! Streams the records of a CSV file in large blocks (pread). The fields of a record stay valid until the
//! next call of Next. Completely empty lines are skipped.
class CsvRecordReader {
  public:
    explicit CsvRecordReader(const std::string& path);
    //! Reads the open file fd (not closed here) from the record that starts at offset, on the given line,
    //! through a buffer of block_bytes (it grows for a longer record); at offset 0 a byte-order mark is
    //! skipped.
    CsvRecordReader(int fd, const std::string& path, uint64_t offset, int64_t line, std::size_t block_bytes);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    //! Reads the next record; false at the end of the file. Throws UnterminatedQuote.
    bool Next();
    std::size_t FieldCount() const { return count_; }
    std::string_view Field(std::size_t i) const {
        const Span& s = spans_[i];
        return (s.offset & kScratch) != 0
                   ? std::string_view(scratch_.data() + (s.offset & ~kScratch), s.length)
                   : std::string_view(buffer_.data() + s.offset, s.length);
    }
    //! The physical line (from 1) on which the current record starts.
    int64_t Line() const { return record_line_; }
    //! The byte offset in the file just after the current record, and the line that starts there.
    uint64_t Offset() const { return file_pos_ - (end_ - begin_); }
    int64_t NextLine() const { return line_; }
    //! The byte offset in the file at which the current record starts.
    uint64_t RecordOffset() const { return record_offset_; }
    //! Goes on reading at the record that starts at offset, on the given line (the buffer is kept).
    void Seek(uint64_t offset, int64_t line);
    //! Thrown by Next when a record would need a buffer of more than the bytes set here (0: no limit).
    struct RecordTooLong {};
    void LimitBuffer(std::size_t bytes) { most_bytes_ = bytes; }
    //! A record longer than this is an error of the file (UserError naming its line), so that a file
    //! without line ends, or a field that never ends, is not taken in whole. kMaxRecordBytes unless set.
    void LimitRecord(std::size_t bytes) { record_limit_ = bytes; }
    static constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxHeaderBytes = std::size_t{16} << 20;
    //! Only the first n fields of each record are wanted: a line without quotes is split no further, and
    //! FieldCount says n when it has more. 0: no field is wanted, only their count.
    void KeepFields(std::size_t n) { kept_fields_ = n; }
    //! The reader's buffer, at least n bytes of it, for reading the file by other means (a fast path over
    //! plain lines): what it held is given up, and the reader reads again only after a Seek.
    std::span<char> LendBuffer(std::size_t n) {
        if (buffer_.size() < n) {
            buffer_.resize(n);
        }
        begin_ = 0;
        end_ = 0;
        quote_known_ = false;
        return {buffer_.data(), buffer_.size()};
    }

  private:
    //! A field: offset in the buffer, or with kScratch in the unescaped texts (two words, written whole).
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    static constexpr std::size_t kScratch = std::size_t{1} << (8 * sizeof(std::size_t) - 1);
    enum class Parse { Complete, NeedMore };

    //! Splits the record at begin_ and counts its line ends; NeedMore when the buffer ends inside it.
    Parse ParseRecord(std::size_t& record_end, int64_t& lines, bool& empty);
    //! ParseRecord's common case: the line at pos, when its line end comes before stop (the first quote
    //! or the buffer's end), split at its commas into at most kept_fields_ fields (a CR before the line
    //! end left out of the last). False, with no field counted, when no line end comes first.
    bool SplitPlainLine(std::size_t pos, std::size_t stop, std::size_t& record_end, bool& empty);
    // Stores the words one by one (no temporary Span, which would cost a store-to-load stall).
    void Push(std::size_t offset, std::size_t length) {
        if (count_ == spans_.size()) {
            spans_.resize(2 * count_ + 16);
        }
        spans_[count_].offset = offset;
        spans_[count_].length = length;
        ++count_;
    }
    void Refill();
    //! Moves pos to the comma or line end that closes the text at pos; false when the buffer ends first
    //! and more is to come. stop: where the text ends, a CR just before a line end left out.
    bool ToDelimiter(std::size_t& pos, std::size_t& stop) const;
    //! The buffer index of the first quote at or after pos, end_ when there is none; found once for the
    //! buffer's content, not once a record.
    std::size_t QuoteFrom(std::size_t pos) {
        if (!quote_known_ || quote_at_ < pos) {
            const void* q = std::memchr(buffer_.data() + pos, '"', end_ - pos);
            quote_at_ =
                q != nullptr ? static_cast<std::size_t>(static_cast<const char*>(q) - buffer_.data()) : end_;
            quote_known_ = true;
        }
        return quote_at_;
    }

    std::string path_;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool first_block_ = true;
    uint64_t file_pos_ = 0; // bytes read from the file so far
    int64_t line_ = 1;
    int64_t record_line_ = 0;
    uint64_t record_offset_ = 0;
    std::vector<Span> spans_;
    std::size_t count_ = 0; // fields of the record (in spans_ up to kept_fields_ at least)
    std::size_t kept_fields_ = static_cast<std::size_t>(-1);
    std::size_t most_bytes_ = 0;
    std::size_t record_limit_ = kMaxRecordBytes;
    std::string scratch_;
    std::size_t quote_at_ = 0; // QuoteFrom's answer for the buffer's content
    bool quote_known_ = false; // false once the content moves or grows
};

//! A quoted field not closed before the end of the file (the message says where).
class UnterminatedQuote : public UserError {
  public:
    UnterminatedQuote(const std::string& path, int64_t line, std::size_t column);
    int64_t line;
    std::size_t column; //!< from 1
};

// The messages of bad records, shared by the sequential and the parallel reader.
std::string FieldCountMessage(const std::string& path, int64_t line, std::size_t fields, std::size_t header);
std::string StopMessage(const std::string& path, int64_t line);
std::string TooManyCasesMessage(const std::string& path, int64_t line);
//! Throws UserError when a text of the string column holds a NUL byte (no text file has one, and it
//! would cut the text wherever it is shown).
void CheckTextsHaveNoNul(const std::string& path, const Column& column);

//! Reads the header record (the first that is not empty) and returns its columns, named and unread;
//! throws UserError for an empty file, NUL bytes, empty or duplicate names, or too many columns.
std::vector<Column> ReadCsvHeader(CsvRecordReader& reader, const std::string& path);

} // namespace hostk::data
