// The count by cell without weight and frequency for many cells, partitioned by cell ranges (cell_keys.hpp).
//
// The cell numbers are cut into slices of 2^shift cells (a slice's counts take at most 64 KB, so they stay
// in a processor's cache) and the positions into blocks of 2^bits. Each block's cases are numbered by cell
// and placed by slice into the block's part of one array (a counting sort; each case takes 4 bytes, its
// cell within the slice and its position within the block). Then each slice's cases are counted block
// after block, so that a slice sees its cases in the order of their positions: a cell whose count was 0 is
// met for the first time, and its position is its first case's. The first positions are marked in a bitmap
// of the positions; a cell's place among all cells in the order of first appearance is the number of marks
// before its first position. There is one table of counts (no table per thread and no adding of tables).
//
// The steps (place the blocks, count the slices, mark them, count the marks of pieces of the bitmap, add
// those up, write the cells out) are taken by the threads in that order, each item of a step by whichever
// thread comes first; a step's items wait until the step before is done.
#include "data/cell_keys.hpp"
#include "runtime/bits.hpp"
#include "runtime/release.hpp"
#include "runtime/threads.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace hostk::data::cell_count {

namespace {

//! The most positions of a block and cells of a slice, as powers of two whose sum is at most 32 (a case's
//! entry): 262,144 positions (a megabyte of entries), 16,384 cells (64 KB of counts).
constexpr unsigned kMostBlockBits = 18;
constexpr unsigned kMostSliceShift = 14;
//! Slices per thread at least, so that a slice of many cases leaves the other threads work.
constexpr std::size_t kSlicesPerThread = 4;

//! Waits until done == items; false if quit came first.
bool WaitFor(const std::atomic<bool>& quit, const std::atomic<std::size_t>& done, std::size_t items) {
    while (done.load(std::memory_order_acquire) != items) {
        if (quit.load(std::memory_order_relaxed)) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

enum Step : uint8_t { kPlace, kCount, kMark, kRank, kPrefix, kWrite, kSteps };

} // namespace

std::optional<CellCases> CountPartitioned(const CellCountInput& in, const std::vector<KeyColumn>& keys,
                                          std::size_t n, unsigned threads) {
    const std::size_t positions = in.positions;
    if (positions == 0) {
        return CellCases{};
    }
    unsigned bits = 0;
    while (bits < kMostBlockBits && (std::size_t{2} << bits) <= std::max<std::size_t>(1, in.chunk_cases)) {
        ++bits;
    }
    const std::size_t block = std::size_t{1} << bits;
    const std::size_t blocks = (positions + block - 1) >> bits;
    unsigned shift = 0;
    while (shift < kMostSliceShift && shift + bits < 32 && (n >> (shift + 1)) >= kSlicesPerThread * threads) {
        ++shift;
    }
    const std::size_t slices = (n + (std::size_t{1} << shift) - 1) >> shift;
    const std::size_t stride = slices + 2; // a block's bounds: each slice's start, the unselected's, the end
    const std::size_t words = (positions + 63) / 64;
    const std::size_t pieces = threads;
    const std::size_t piece_words = (words + pieces - 1) / pieces;
    const uint32_t in_block = static_cast<uint32_t>(block - 1);
    auto slice_cells = [&](std::size_t s) { return std::pair{s << shift, std::min(n, (s + 1) << shift)}; };

    auto entries = std::make_unique_for_overwrite<uint32_t[]>(positions);
    std::vector<uint32_t> bounds(blocks * stride);
    // Each cell's count (zeroed by its slice's count) and, once counted, its first position.
    const auto counts = std::make_unique_for_overwrite<uint32_t[]>(n);
    const auto first = std::make_unique_for_overwrite<uint32_t[]>(n);
    const std::unique_ptr<uint64_t[], Free> marks = Zeroed<uint64_t>(words);
    std::vector<uint32_t> word_rank(words);
    std::vector<std::size_t> piece_base(pieces + 1, 0);
    std::atomic<bool> stopped{false};
    std::atomic<bool> too_many{false};
    CellCases out;

    // A block's cases: their cells, placed by slice.
    auto place = [&](std::size_t b, std::vector<uint32_t>& cells, std::vector<uint32_t>& next) {
        const std::size_t begin = b << bits;
        const std::size_t size = std::min(positions, begin + block) - begin;
        cells.resize(block);
        CellsOf(in, keys, begin, begin + size, cells.data());
        uint32_t* const bound = bounds.data() + b * stride;
        for (std::size_t i = 0; i < size; ++i) {
            ++bound[std::min<std::size_t>(cells[i] >> shift, slices) + 1];
        }
        for (std::size_t s = 1; s < stride; ++s) {
            bound[s] += bound[s - 1];
        }
        next.assign(bound, bound + slices + 1);
        uint32_t* const to = entries.get() + begin;
        const uint32_t in_slice = static_cast<uint32_t>((std::size_t{1} << shift) - 1);
        for (std::size_t i = 0; i < size; ++i) {
            const uint32_t cell = cells[i];
            to[next[std::min<std::size_t>(cell >> shift, slices)]++] =
                ((cell & in_slice) << bits) | static_cast<uint32_t>(i);
        }
    };
    // A slice's cases, block after block, in the order of their positions.
    auto count = [&](std::size_t s) {
        const auto [c_begin, c_end] = slice_cells(s);
        uint32_t* const sums = counts.get() + c_begin;
        uint32_t* const firsts = first.get() + c_begin;
        std::fill(sums, sums + (c_end - c_begin), 0);
        for (std::size_t b = 0; b < blocks; ++b) {
            const uint32_t* const bound = bounds.data() + b * stride;
            const uint32_t* const from = entries.get() + (b << bits);
            const auto base = static_cast<uint32_t>(b << bits);
            for (uint32_t j = bound[s]; j < bound[s + 1]; ++j) {
                const uint32_t e = from[j];
                if (sums[e >> bits]++ == 0) {
                    firsts[e >> bits] = base + (e & in_block);
                }
            }
        }
    };
    // The first positions of a slice's cells marked in the bitmap of the positions.
    auto mark = [&](std::size_t s) {
        const auto [c_begin, c_end] = slice_cells(s);
        for (std::size_t c = c_begin; c < c_end; ++c) {
            if (counts[c] != 0) {
                const uint32_t p = first[c];
                std::atomic_ref<uint64_t>(marks[p / 64])
                    .fetch_or(uint64_t{1} << (p % 64), std::memory_order_relaxed);
                if (counts[c] > static_cast<uint32_t>(kMostFrequency)) {
                    too_many.store(true, std::memory_order_relaxed);
                }
            }
        }
    };
    // The marks before each word of a piece of the bitmap, and the piece's marks.
    auto rank = [&](std::size_t p) {
        std::size_t sum = 0;
        for (std::size_t w = std::min(words, p * piece_words); w < std::min(words, (p + 1) * piece_words);
             ++w) {
            word_rank[w] = static_cast<uint32_t>(sum);
            sum += CountBits(marks[w]);
        }
        piece_base[p + 1] = sum;
    };
    auto prefix = [&] {
        for (std::size_t p = 0; p < pieces; ++p) {
            piece_base[p + 1] += piece_base[p];
        }
        out.positions.resize(piece_base[pieces]);
        out.frequency.resize(piece_base[pieces]);
    };
    // Each cell of a slice at its place: the marks before its first position.
    auto write = [&](std::size_t s) {
        const auto [c_begin, c_end] = slice_cells(s);
        for (std::size_t c = c_begin; c < c_end; ++c) {
            if (counts[c] != 0) {
                const uint32_t p = first[c];
                const std::size_t w = p / 64;
                const uint64_t below = marks[w] & ((uint64_t{1} << (p % 64)) - 1);
                const std::size_t at = piece_base[w / piece_words] + word_rank[w] + CountBits(below);
                out.positions[at] = p;
                out.frequency[at] = static_cast<int32_t>(counts[c]);
            }
        }
    };

    const std::size_t step_items[kSteps] = {blocks, slices, slices, pieces, 1, slices};
    std::size_t step_end[kSteps];
    std::size_t items = 0;
    for (std::size_t k = 0; k < kSteps; ++k) {
        items += step_items[k];
        step_end[k] = items;
    }
    std::atomic<std::size_t> done[kSteps] = {};
    std::atomic<std::size_t> next_item{0};
    RunOnThreads(threads, threads, [&](std::atomic<bool>& quit) {
        std::vector<uint32_t> cells;
        std::vector<uint32_t> next;
        std::size_t step = 0;
        while (!quit.load(std::memory_order_relaxed)) {
            const std::size_t i = next_item.fetch_add(1);
            if (i >= items) {
                return;
            }
            while (i >= step_end[step]) {
                ++step;
            }
            for (std::size_t before = 0; before < step;
                 ++before) { // every step before (one may have no items)
                if (!WaitFor(quit, done[before], step_items[before])) {
                    return;
                }
            }
            const std::size_t item = i - (step_end[step] - step_items[step]);
            switch (step) {
            case kPlace:
                if (in.stop_requested && in.stop_requested()) {
                    stopped.store(true);
                    quit.store(true);
                    return;
                }
                place(item, cells, next);
                break;
            case kCount:
                count(item);
                break;
            case kMark:
                mark(item);
                break;
            case kRank:
                rank(item);
                break;
            case kPrefix:
                prefix();
                break;
            default:
                write(item);
                break;
            }
            done[step].fetch_add(1, std::memory_order_release);
        }
    });
    if (positions * sizeof(uint32_t) >= kReleaseApartBytes) {
        uint32_t* const placed = entries.release();
        ReleaseApart(placed, positions * sizeof(uint32_t), [placed] { delete[] placed; });
    }
    if (stopped.load() || too_many.load()) {
        return std::nullopt;
    }
    return out;
}

} // namespace hostk::data::cell_count
