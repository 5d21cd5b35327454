// The parallel CSV reader: USE checks the file's structure in one parallel scan over chunks of the file
// (field counts, quotes, rows per chunk); a column is read, in parallel over the same chunks, the first
// time something needs it, and kept. Values, kinds, texts and error messages are those of the sequential
// reader (ReadCsvSequentially).
//
// Owner: host kernel (data). Callers: CsvSource, ReadDataset.
//
// The file is read with pread into one buffer per thread (about a megabyte each); between passes only the
// chunk table is kept (where each chunk's records start, how many there are, their first line). Chunks
// start at the first line start after a nominal offset; a chunk owns the records that start before the
// next chunk's nominal offset, so the last record of a chunk may run past it. Chunks are scanned
// speculatively as if they started at a record; when the chunk before ends its last record elsewhere (a
// quoted field held the line end), the chunk is scanned again from there before its results are used.
#pragma once

#include "data/dataset.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace hostk::data {

//! Checks the header and the records of a CSV file and returns its columns unread (loaded = false), with
//! a loader that reads them on demand. Throws UserError as the sequential reader does; a stop request
//! (Ctrl-C) ends the scan with "reading stopped".
Dataset OpenCsvLazily(const std::string& path);

//! The nominal chunk size of the reader in bytes (0: chosen from the file size and the threads); for
//! tests that need chunk boundaries everywhere. Small chunks also get small read buffers. Threads: 0 for
//! as many as the process may use.
void SetCsvChunkingForTesting(std::size_t chunk_bytes, unsigned threads);

} // namespace hostk::data
