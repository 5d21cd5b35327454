// The parallel CSV reader's opening of a file (csv_parallel.hpp): the header, the chunks and their
// structural scan, then the column loader.
#include "sources/csv/csv_parallel.hpp"

#include "sources/csv/chunks.hpp"
#include "sources/csv/column_loader.hpp"
#include "sources/csv/record_reader.hpp"
#include "sources/csv/scan.hpp"
#include "sources/file_check.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostk::data {

using csv::BufferBytes;
using csv::Chunk;
using csv::CsvColumnLoader;
using csv::ForEachChunk;
using csv::kMaxChunkBytes;
using csv::kMinChunkBytes;
using csv::kNoLimit;
using csv::LineStartFrom;
using csv::ReaderThreads;
using csv::ScanChunk;
using csv::ScanResult;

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
    std::size_t chunk_bytes = csv::TestChunkBytes();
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

} // namespace hostk::data
