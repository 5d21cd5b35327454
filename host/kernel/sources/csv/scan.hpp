// The CSV reader's structural scan of one chunk: where its records start, how many it owns, and the first
// error among them (a record of the wrong field count, a quote not closed, a record too long).
//
// Owner: host kernel (CSV source). Callers: OpenCsvLazily (csv_parallel.cpp).
#pragma once

#include "sources/csv/record_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostk::data::csv {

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

//! Scans the records that start in [start, limit) (the first may start later, after empty lines): the
//! fast path over plain lines, then the record reader from where it stops.
void ScanChunk(CsvRecordReader& reader, int fd, uint64_t start, uint64_t limit, uint64_t file_end,
               std::size_t ncols, ScanResult& r);

//! The first line start at or after offset (a chunk's speculative start); file_end when there is none.
uint64_t LineStartFrom(int fd, uint64_t offset, uint64_t file_end, const std::string& path);

} // namespace hostk::data::csv
