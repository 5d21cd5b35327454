// The CSV reader: a header row of column names, then one record per case (RFC 4180 quoting, UTF-8 with
// an optional byte-order mark, LF or CRLF line ends).
//
// Owner: host kernel (data). Callers: SourceForPath.
#pragma once

#include "data/data_source.hpp"
#include "hostkernel/session.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

//! Streams the records of a CSV file in large blocks. The fields of a record stay valid until the next
//! call of Next. Completely empty lines are skipped.
class CsvRecordReader {
  public:
    explicit CsvRecordReader(const std::string& path);
    //! Reads the open file fd (not closed here) from the record that starts at offset, on the given line,
    //! through a buffer of block_bytes (it grows for a longer record). No byte-order mark is looked for.
    CsvRecordReader(int fd, const std::string& path, uint64_t offset, int64_t line, std::size_t block_bytes);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    //! Reads the next record; false at the end of the file. Throws UserError for an unterminated quote.
    bool Next();
    const std::vector<std::string_view>& Fields() const { return fields_; }
    //! The physical line (from 1) on which the current record starts.
    int64_t Line() const { return record_line_; }
    //! The byte offset in the file just after the current record, and the line that starts there.
    uint64_t Offset() const { return file_pos_ - (end_ - begin_); }
    int64_t NextLine() const { return line_; }
    //! The byte offset in the file at which the current record starts.
    uint64_t RecordOffset() const { return record_offset_; }
    //! Goes on reading at the record that starts at offset, on the given line (the buffer is kept).
    void Seek(uint64_t offset, int64_t line);

  private:
    struct Span {
        std::size_t offset;
        std::size_t length;
        bool in_scratch;
    };
    enum class Parse { Complete, NeedMore };

    Parse ParseRecord(std::size_t& record_end);
    void Refill();
    [[noreturn]] void Unterminated(std::size_t quote_position, std::size_t field) const;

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
    std::string scratch_;
    std::vector<std::string_view> fields_;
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

//! The CSV source: USE checks the file's structure and leaves the columns unread (csv_parallel.hpp).
class CsvSource : public DataSource {
  public:
    Dataset Read(const std::string& path) override;
};

//! Reads the header record (the first that is not empty) and returns its columns, named and unread;
//! throws UserError for an empty file, NUL bytes, empty or duplicate names, or too many columns.
std::vector<Column> ReadCsvHeader(CsvRecordReader& reader, const std::string& path);

//! Reads the whole file record by record with CsvRecordReader: the reference the parallel reader
//! matches in every value, kind, text and message.
Dataset ReadCsvSequentially(const std::string& path);

//! The field without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view s);

//! A field read as a number the way the CSV reader does (blanks around it and a leading "+" allowed;
//! no infinities or NaNs); false when it is no number.
bool ParseNumber(std::string_view text, double& value);

} // namespace hostk::data
