// The CSV reader's chunks and threads: the file is cut into chunks of about a megabyte or more, and each
// pass over the file hands the chunks out to the threads the process may use, each thread with its own
// record reader and read buffer.
//
// Owner: host kernel (CSV source). Callers: the structural scan (csv_parallel.cpp) and the column loader.
#pragma once

#include "runtime/interrupts.hpp"
#include "runtime/progress.hpp"
#include "runtime/threads.hpp"
#include "sources/csv/record_reader.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace hostk::data::csv {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kMinChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 26;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

//! The threads a pass runs on: as set for testing, else as many as the process may use.
unsigned ReaderThreads();
//! The nominal chunk size set for testing; 0 when none is set.
std::size_t TestChunkBytes();
//! The read buffer of one thread for chunks of chunk_bytes.
std::size_t BufferBytes(std::size_t chunk_bytes);

//! Where a chunk's records are, once the scan is done.
struct Chunk {
    uint64_t offset = 0;     //!< its first record
    int64_t line = 0;        //!< the line of that record
    std::size_t records = 0; //!< how many records it owns
    std::size_t row = 0;     //!< the rows before it
};

//! A fast path's block when its last line goes on past it: the bytes from pos on move to the front and
//! the rest is filled from the file; base (the file offset of block[0]) and have (the bytes in block)
//! follow. False when nothing was added: the line fills the whole block, or the read failed or met the
//! file's end.
bool RefillBlock(int fd, std::span<char> block, std::size_t pos, uint64_t& base, std::size_t& have);

//! Runs body(index, reader) for index 0..count-1 on up to threads threads, each with its own reader;
//! stops handing out indices once body returns false. The first exception is rethrown here.
template <class F>
void ForEachChunk(std::size_t count, unsigned threads, int fd, const std::string& path, std::size_t buffer,
                  F&& body) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    // The bar, if shown, goes once the pass ends, whether or not it failed.
    const auto end_progress = [count] {
        out::Progress(static_cast<int32_t>(count), static_cast<int32_t>(count));
    };
    const auto pass = [&](std::atomic<bool>& quit) {
        std::optional<CsvRecordReader> made;
        try {
            made.emplace(fd, path, 0, 0, buffer);
        } catch (const std::bad_alloc&) {
            if (std::this_thread::get_id() != caller) {
                return; // a helper without memory for its buffer: the others take its chunks
            }
            throw;
        }
        CsvRecordReader& reader = *made;
        while (!quit.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count) {
                break;
            }
            if (!body(k, reader)) {
                quit.store(true);
            }
            // The progress bar (on a terminal) shows the chunks read, drawn by the calling thread.
            const std::size_t finished = done.fetch_add(1) + 1;
            if (std::this_thread::get_id() == caller && finished < count) {
                out::Progress(static_cast<int32_t>(finished), static_cast<int32_t>(count));
            }
        }
    };
    try {
        RunOnThreads(count, threads, pass);
    } catch (...) {
        end_progress();
        throw;
    }
    end_progress();
}

} // namespace hostk::data::csv
