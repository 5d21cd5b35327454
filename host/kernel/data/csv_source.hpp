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
    int64_t line_ = 1;
    int64_t record_line_ = 0;
    std::vector<Span> spans_;
    std::string scratch_;
    std::vector<std::string_view> fields_;
};

class CsvSource : public DataSource {
  public:
    Dataset Read(const std::string& path) override;
};

//! A field read as a number the way the CSV reader does (blanks around it and a leading "+" allowed;
//! no infinities or NaNs); false when it is no number.
bool ParseNumber(std::string_view text, double& value);

} // namespace hostk::data
