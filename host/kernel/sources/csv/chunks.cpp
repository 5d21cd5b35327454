// The CSV reader's chunks and threads (chunks.hpp).
#include "sources/csv/chunks.hpp"

#include "runtime/threads.hpp"
#include "sources/csv/csv_parallel.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace hostk::data {

namespace csv {

namespace {

// Settles how many threads and how large a buffer a read uses, and refills a block from a given
// file offset. The two atomics hold test settings shared by all threads, where 0 means none is
// set.
std::atomic<std::size_t> g_test_chunk_bytes{0};
std::atomic<unsigned> g_test_threads{0};

} // namespace

unsigned ReaderThreads() {
    const unsigned forced = g_test_threads.load();
    return forced != 0 ? forced : UsableThreads();
}

std::size_t BufferBytes(std::size_t chunk_bytes) {
    return std::clamp<std::size_t>(chunk_bytes, 1, kBufferBytes);
}

std::size_t TestChunkBytes() {
    return g_test_chunk_bytes.load();
}

bool RefillBlock(int fd, std::span<char> block, std::size_t pos, uint64_t& base, std::size_t& have) {
    if (pos == 0 && have == block.size()) {
        return false;
    }
    char* const b = block.data();
    // The ranges may overlap, hence memmove. With a block of 100 bytes, have 100 and pos 70, the
    // last 30 move to the front, base grows by 70 and up to 70 bytes are read at base + 30.
    std::memmove(b, b + pos, have - pos);
    base += pos;
    have -= pos;
    ssize_t got = 0;
    do {
        got = ::pread(fd, b + have, block.size() - have, static_cast<off_t>(base + have));
    } while (got < 0 && errno == EINTR);
    // The move has already changed base and have, even when false is returned here.
    if (got <= 0) {
        return false;
    }
    have += static_cast<std::size_t>(got);
    return true;
}

} // namespace csv

void SetCsvChunkingForTesting(std::size_t chunk_bytes, unsigned threads) {
    csv::g_test_chunk_bytes.store(chunk_bytes);
    csv::g_test_threads.store(threads);
}

} // namespace hostk::data
