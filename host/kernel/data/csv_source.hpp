// The CSV reader: a header row of column names, then one record per case (RFC 4180 quoting, UTF-8 with
// an optional byte-order mark, LF or CRLF line ends).
//
// Owner: host kernel (data). Callers: SourceForPath.
#pragma once

#include "data/data_source.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::data {

//! Streams the records of a CSV file in large blocks. The fields of a record stay valid until the next
//! call of Next. Completely empty lines are skipped.
class CsvRecordReader {
  public:
    explicit CsvRecordReader(const std::string& path);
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
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool first_block_ = true;
    uint64_t file_pos_ = 0; // bytes read from the file so far
    int64_t line_ = 1;
    int64_t record_line_ = 0;
    std::vector<Span> spans_;
    std::string scratch_;
    std::vector<std::string_view> fields_;
};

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
