// The CSV reader: a header row of column names, then one record per case (RFC 4180 quoting, UTF-8 with
// an optional byte-order mark, LF or CRLF line ends).
//
// Owner: host kernel (data). Callers: SourceForPath.
#pragma once

#include "data/data_source.hpp"

#include <string>

namespace hostk::data {

//! The CSV source: USE checks the file's structure and leaves the columns unread (csv_parallel.hpp).
class CsvSource : public DataSource {
  public:
    Dataset Read(const std::string& path) override;
};

//! Reads the whole file record by record with CsvRecordReader: the reference the parallel reader
//! matches in every value, kind, text and message.
Dataset ReadCsvSequentially(const std::string& path);

} // namespace hostk::data
