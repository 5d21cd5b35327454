// Counting the cases of a command by cell on every CPU (cell_counts.hpp).
#include "data/cell_counts.hpp"

#include "data/cell_keys.hpp"
#include "data/column_forms.hpp"
#include "missing.hpp"
#include "runtime/threads.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace hostk::data {

namespace {

constexpr std::size_t kBlockCases = std::size_t{1} << 16; // cases between stop polls
constexpr std::size_t kLeastThreadCases = std::size_t{1} << 16;
//! The cell tables of all threads together; a count that needs more for one thread does not apply.
constexpr std::size_t kMostTableBytes = std::size_t{64} << 20;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
//! The threads of a count without weight and frequency (their number is kept in a byte by cell).
constexpr unsigned kMostPlainThreads = 255;
//! Cases numbered at a time.
constexpr std::size_t kRunCases = 4096;

using cell_count::Free;
using cell_count::KeyColumn;
using cell_count::kMostFrequency;
using cell_count::kNoCell;
using cell_count::Zeroed;

//! Marks in seen the stored integers of rows begin .. end - 1 of a one- or two-byte column.
template <class U> void MarkStored(const void* data, std::size_t begin, std::size_t end, uint8_t* seen) {
    const auto* const values = static_cast<const U*>(data);
    for (std::size_t r = begin; r < end; ++r) {
        seen[values[r]] = 1;
    }
}

//! The stored integers of the one- or two-byte columns among keys that occur, numbered densely (in the
//! order of the stored integers), as each column's parts before the stride; its radix is their number.
//! One parallel pass for all of them: each chunk of the rows marks the integers it meets in a table of its
//! own, and the tables are or-ed a word at a time.
void DenseCodes(std::vector<KeyColumn>& keys, std::size_t rows, unsigned threads) {
    auto values = [](const KeyColumn& k) {
        return std::size_t{k.kind == KeyColumn::Kind::Byte ? 256U : 65536U};
    };
    std::vector<std::size_t> offset(keys.size() + 1, 0); // each key's place in a chunk's table
    for (std::size_t j = 0; j < keys.size(); ++j) {
        offset[j + 1] = offset[j] + (keys[j].kind == KeyColumn::Kind::Text ? 0 : values(keys[j]));
    }
    if (offset.back() == 0) {
        return;
    }
    const std::size_t chunks =
        std::max<std::size_t>(1, std::min<std::size_t>(threads, rows / kLeastThreadCases));
    std::vector<std::vector<uint64_t>> seen(chunks);
    ParallelFor(chunks, threads, [&](std::size_t c) {
        std::vector<uint64_t>& words = seen[c];
        words.assign(offset.back() / 8, 0);
        auto* const table = reinterpret_cast<uint8_t*>(words.data());
        const std::size_t begin = rows * c / chunks;
        const std::size_t end = rows * (c + 1) / chunks;
        for (std::size_t j = 0; j < keys.size(); ++j) {
            if (keys[j].kind == KeyColumn::Kind::Byte) {
                MarkStored<uint8_t>(keys[j].data, begin, end, table + offset[j]);
            } else if (keys[j].kind == KeyColumn::Kind::Short) {
                MarkStored<uint16_t>(keys[j].data, begin, end, table + offset[j]);
            }
        }
        return true;
    });
    std::vector<uint64_t>& all = seen[0];
    for (std::size_t c = 1; c < chunks; ++c) {
        for (std::size_t w = 0; w < all.size(); ++w) {
            all[w] |= seen[c][w];
        }
    }
    const auto* const any = reinterpret_cast<const uint8_t*>(all.data());
    for (std::size_t j = 0; j < keys.size(); ++j) {
        KeyColumn& k = keys[j];
        if (k.kind == KeyColumn::Kind::Text) {
            continue;
        }
        k.part.assign(values(k), 0);
        uint32_t n = 0;
        for (std::size_t u = 0; u < k.part.size(); ++u) {
            if (any[offset[j] + u] != 0) {
                k.part[u] = n++;
            }
        }
        k.radix = std::max(n, 1U);
    }
}

//! One thread's sums by cell number: the position of the cell's first case (kNone: none yet), the
//! frequency, and with a weight the sums of frequency x weight and of frequency x weight^2.
struct CellTable {
    std::vector<uint32_t> first;
    std::vector<uint32_t> found; // the cells in the order of their first cases in the thread's range
    std::vector<uint64_t> frequency;
    std::vector<double> weighted;
    std::vector<double> squares;
    bool finite = true;
};

//! A numeric column's values read without a call: the stored integers of a compact form over their
//! divisor (the sentinel the missing value), the doubles of a flat f64 column, else through the column.
struct Values {
    const Column* column = nullptr;
    NumericColumn::Kind kind = NumericColumn::Kind::F64;
    const void* data = nullptr;
    double divisor = 1.0;
    bool user_missing = false;

    explicit Values(const Column* c) : column(c) {
        if (c == nullptr) {
            return;
        }
        kind = c->numbers.kind();
        data =
            kind == NumericColumn::Kind::F64 ? static_cast<const void*>(c->numbers.flat()) : c->numbers.raw();
        divisor = c->numbers.divisor();
        user_missing = !c->user_missing.values.empty() || !c->user_missing.ranges.empty();
    }
    template <class I> double Compact(std::size_t row) const {
        const I n = static_cast<const I*>(data)[row];
        return n == std::numeric_limits<I>::min() ? kMissing : static_cast<double>(n) / divisor;
    }
    double At(std::size_t row) const {
        switch (kind) {
        case NumericColumn::Kind::I8:
            return Compact<int8_t>(row);
        case NumericColumn::Kind::I16:
            return Compact<int16_t>(row);
        case NumericColumn::Kind::I32:
            return Compact<int32_t>(row);
        case NumericColumn::Kind::F64:
            break;
        }
        return data != nullptr ? static_cast<const double*>(data)[row] : column->numbers[row];
    }
    //! The file rules: a frequency that is missing, user-missing or not above 0 counts 0 cases, else it is
    //! rounded; a missing or user-missing weight is 0.
    int32_t Frequency(std::size_t row) const {
        const double x = At(row);
        if (IsMissing(x) || !(x > 0.0) || (user_missing && column->user_missing.Has(x))) {
            return 0;
        }
        return static_cast<int32_t>(std::min(std::round(x), kMostFrequency));
    }
    double Weight(std::size_t row) const {
        const double x = At(row);
        return (IsMissing(x) || (user_missing && column->user_missing.Has(x))) ? 0.0 : x;
    }
};

//! Calls each(p, row, cell) for the selected positions begin .. end - 1; false when a stop came.
template <class F>
bool ForEachCell(const CellCountInput& in, const std::vector<KeyColumn>& keys, std::size_t begin,
                 std::size_t end, F&& each) {
    uint32_t cells[kRunCases];
    for (std::size_t block = begin; block < end; block += kBlockCases) {
        if (in.stop_requested && in.stop_requested()) {
            return false;
        }
        const std::size_t block_end = std::min(end, block + kBlockCases);
        for (std::size_t run = block; run < block_end; run += kRunCases) {
            const std::size_t run_end = std::min(block_end, run + kRunCases);
            cell_count::CellsOf(in, keys, run, run_end, cells);
            for (std::size_t p = run; p < run_end; ++p) {
                const uint32_t cell = cells[p - run];
                if (cell != kNoCell) {
                    each(p, in.order == nullptr ? p : static_cast<std::size_t>(in.order[p]), cell);
                }
            }
        }
    }
    return true;
}

//! Counts positions begin .. end - 1 into t; false when a stop came.
bool CountRange(const CellCountInput& in, const std::vector<KeyColumn>& keys, std::size_t begin,
                std::size_t end, CellTable& t) {
    const bool weighted = in.weight != nullptr;
    const Values weights(in.weight);
    const Values frequencies(in.frequency);
    return ForEachCell(in, keys, begin, end, [&](std::size_t p, std::size_t row, uint32_t cell) {
        const int32_t f = in.frequency == nullptr ? 1 : frequencies.Frequency(row);
        if (t.first[cell] == kNone) {
            t.first[cell] = static_cast<uint32_t>(p);
            t.found.push_back(cell);
        }
        t.frequency[cell] += static_cast<uint64_t>(f);
        if (weighted) {
            // As the module forms a case's sums: frequency x weight, then that times the weight.
            const double w = weights.Weight(row);
            const double fw = static_cast<double>(f) * w;
            const double q = fw * w;
            t.weighted[cell] += fw;
            t.squares[cell] += q;
            t.finite = t.finite && std::isfinite(q) && std::isfinite(fw);
        }
    });
}

//! Adds tables 1.. into tables[0] for cells begin .. end - 1, in thread order.
void MergeTables(std::vector<CellTable>& tables, bool weighted, std::size_t begin, std::size_t end) {
    CellTable& to = tables[0];
    for (std::size_t t = 1; t < tables.size(); ++t) {
        const CellTable& from = tables[t];
        for (std::size_t c = begin; c < end; ++c) {
            if (from.first[c] == kNone) {
                continue;
            }
            if (to.first[c] == kNone) {
                to.first[c] = from.first[c];
            }
            to.frequency[c] += from.frequency[c];
            if (weighted) {
                to.weighted[c] += from.weighted[c];
                to.squares[c] += from.squares[c];
            }
        }
    }
}

//! The count by cell without weight and frequency, in three parallel passes: each thread counts its range
//! of positions; the counts are added into the first thread's table over ranges of cells, noting the first
//! thread that met each cell; each thread then writes out the cells that no earlier thread met, at their
//! first positions, in their order: from the list of the cells it met where the lists fit the memory kept
//! for the count, else going over its range again (a bit by cell says which it has written).
std::optional<CellCases> CountPlain(const CellCountInput& in, const std::vector<KeyColumn>& keys,
                                    std::size_t n, unsigned threads) {
    auto range = [&](std::size_t t) {
        return std::pair{in.positions * t / threads, in.positions * (t + 1) / threads};
    };
    std::vector<std::unique_ptr<uint32_t[], Free>> counts(threads);
    // Where the lists fit the memory kept for the count (few threads or few cells), each thread lists the
    // cells it meets with their first positions, and no second pass is made.
    const std::size_t most_found = std::min(n, in.positions / threads + 1);
    const bool listed = threads * most_found * 2 * sizeof(uint32_t) <= in.list_bytes;
    std::vector<std::vector<uint32_t>> found(listed ? threads : 0);
    std::vector<std::vector<uint32_t>> first_positions(listed ? threads : 0);
    std::atomic<bool> stopped{false};
    ParallelFor(threads, threads, [&](std::size_t t) {
        counts[t] = Zeroed<uint32_t>(n);
        uint32_t* const count = counts[t].get();
        const auto [begin, end] = range(t);
        bool all = true;
        if (listed) {
            found[t].reserve(most_found);
            first_positions[t].reserve(most_found);
            all = ForEachCell(in, keys, begin, end, [&](std::size_t p, std::size_t, uint32_t cell) {
                if (count[cell]++ == 0) {
                    found[t].push_back(cell);
                    first_positions[t].push_back(static_cast<uint32_t>(p));
                }
            });
        } else {
            all = ForEachCell(in, keys, begin, end,
                              [&](std::size_t, std::size_t, uint32_t cell) { ++count[cell]; });
        }
        if (!all) {
            stopped.store(true);
        }
        return all;
    });
    if (stopped.load()) {
        return std::nullopt;
    }
    std::vector<uint8_t> owner(n); // the first thread that met the cell
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 4096));
    std::vector<std::vector<std::size_t>> owned(parts, std::vector<std::size_t>(threads, 0));
    std::atomic<bool> too_many{false};
    ParallelFor(parts, threads, [&](std::size_t part) {
        uint32_t* const sum = counts[0].get();
        for (std::size_t c = n * part / parts; c < n * (part + 1) / parts; ++c) {
            uint64_t total = sum[c];
            uint8_t first = 0;
            for (std::size_t t = 1; t < threads; ++t) {
                const uint32_t k = counts[t][c];
                first = total == 0 && k != 0 ? static_cast<uint8_t>(t) : first;
                total += k;
            }
            if (total > static_cast<uint64_t>(kMostFrequency)) {
                too_many.store(true);
            }
            sum[c] = static_cast<uint32_t>(std::min<uint64_t>(total, kNone));
            owner[c] = first;
            owned[part][first] += total != 0 ? 1 : 0;
        }
        return true;
    });
    if (too_many.load()) {
        return std::nullopt;
    }
    for (std::size_t t = 1; t < threads; ++t) {
        counts[t].reset();
    }
    std::vector<std::size_t> start(threads + 1, 0);
    for (std::size_t t = 0; t < threads; ++t) {
        start[t + 1] = start[t];
        for (const std::vector<std::size_t>& o : owned) {
            start[t + 1] += o[t];
        }
    }
    CellCases out;
    out.positions.resize(start.back());
    out.frequency.resize(start.back());
    const uint32_t* const sum = counts[0].get();
    ParallelFor(threads, threads, [&](std::size_t t) {
        std::size_t i = start[t];
        if (listed) {
            for (std::size_t j = 0; j < found[t].size(); ++j) {
                const uint32_t cell = found[t][j];
                if (owner[cell] == t) {
                    out.positions[i] = first_positions[t][j];
                    out.frequency[i] = static_cast<int32_t>(sum[cell]);
                    ++i;
                }
            }
            return true;
        }
        const std::unique_ptr<uint64_t[], Free> written = Zeroed<uint64_t>((n + 63) / 64);
        const auto [begin, end] = range(t);
        const bool all = ForEachCell(in, keys, begin, end, [&](std::size_t p, std::size_t, uint32_t cell) {
            uint64_t& word = written[cell / 64];
            const uint64_t bit = uint64_t{1} << (cell % 64);
            if (owner[cell] == t && (word & bit) == 0) {
                word |= bit;
                out.positions[i] = static_cast<uint32_t>(p);
                out.frequency[i] = static_cast<int32_t>(sum[cell]);
                ++i;
            }
        });
        if (!all) {
            stopped.store(true);
        }
        return all;
    });
    if (stopped.load()) {
        return std::nullopt;
    }
    return out;
}

} // namespace

namespace cell_count {

namespace {

//! Adds part(row) of each position's row into cells (sets it for the first key).
template <bool kFirst, class P>
void AddParts(const int32_t* order, std::size_t begin, std::size_t size, uint32_t* cells, P part) {
    if (order == nullptr) {
        for (std::size_t i = 0; i < size; ++i) {
            cells[i] = (kFirst ? 0 : cells[i]) + part(begin + i);
        }
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        cells[i] = (kFirst ? 0 : cells[i]) + part(static_cast<std::size_t>(order[begin + i]));
    }
}

template <class P>
void AddKey(const int32_t* order, std::size_t begin, std::size_t size, bool first, uint32_t* cells, P part) {
    if (first) {
        AddParts<true>(order, begin, size, cells, part);
    } else {
        AddParts<false>(order, begin, size, cells, part);
    }
}

//! A one- or two-byte column's parts: by its stored integers.
template <class U>
void AddStored(const int32_t* order, std::size_t begin, std::size_t size, bool first, uint32_t* cells,
               const KeyColumn& k) {
    const auto* const data = static_cast<const U*>(k.data);
    const uint32_t* const part = k.part.data();
    AddKey(order, begin, size, first, cells, [data, part](std::size_t row) { return part[data[row]]; });
}

} // namespace

void CellsOf(const CellCountInput& in, const std::vector<KeyColumn>& keys, std::size_t begin, std::size_t end,
             uint32_t* cells) {
    const std::size_t size = end - begin;
    if (keys.empty()) {
        std::fill_n(cells, size, 0);
    }
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const KeyColumn& k = keys[j];
        const bool first = j == 0;
        switch (k.kind) {
        case KeyColumn::Kind::Text: {
            using Codes = ChunkedArray<int32_t>;
            const std::unique_ptr<int32_t[]>* const blocks = k.blocks;
            const uint32_t stride = k.stride;
            AddKey(in.order, begin, size, first, cells, [blocks, stride](std::size_t row) {
                return static_cast<uint32_t>(blocks[row >> Codes::kShift][row & (Codes::kBlock - 1)]) *
                       stride;
            });
            break;
        }
        case KeyColumn::Kind::Byte:
            AddStored<uint8_t>(in.order, begin, size, first, cells, k);
            break;
        case KeyColumn::Kind::Short:
            AddStored<uint16_t>(in.order, begin, size, first, cells, k);
            break;
        }
    }
    if (in.selected != nullptr) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t row =
                in.order == nullptr ? begin + i : static_cast<std::size_t>(in.order[begin + i]);
            cells[i] = in.selected[row] != 0 ? cells[i] : kNoCell;
        }
    }
}

} // namespace cell_count

std::optional<CellCases> CountCells(const CellCountInput& in) {
    const unsigned process_threads = in.threads != 0 ? in.threads : UsableThreads();
    const std::size_t rows = in.positions; // every row has a position
    // The cell number: mixed radix over the grouping columns, the first the most significant.
    std::vector<KeyColumn> keys(in.keys.size());
    for (std::size_t j = 0; j < in.keys.size(); ++j) {
        const Column& c = *in.keys[j];
        KeyColumn& k = keys[j];
        if (c.is_string) {
            k.kind = KeyColumn::Kind::Text;
            k.blocks = c.codes.Blocks();
            k.radix = static_cast<uint32_t>(c.texts.size() + 1);
        } else if (c.numbers.kind() == NumericColumn::Kind::I8) {
            k.kind = KeyColumn::Kind::Byte;
            k.data = c.numbers.raw();
        } else if (c.numbers.kind() == NumericColumn::Kind::I16) {
            k.kind = KeyColumn::Kind::Short;
            k.data = c.numbers.raw();
        } else {
            return std::nullopt;
        }
    }
    DenseCodes(keys, rows, process_threads);
    uint64_t cells = 1;
    for (std::size_t j = in.keys.size(); j-- > 0;) {
        KeyColumn& k = keys[j];
        k.stride = static_cast<uint32_t>(cells);
        for (uint32_t& part : k.part) {
            part *= k.stride;
        }
        cells *= k.radix;
        if (cells > kNone) {
            return std::nullopt;
        }
    }
    const bool weighted = in.weight != nullptr;
    const bool plain = !weighted && in.frequency == nullptr;
    const std::size_t cell_bytes = plain ? sizeof(uint32_t) : weighted ? 28 : 12;
    if (cells * cell_bytes > kMostTableBytes || in.positions >= kNone) {
        return std::nullopt;
    }
    const auto n = static_cast<std::size_t>(cells);
    // Threads asked for by number take part however few the cases (the tests).
    const std::size_t by_cases = in.threads != 0 ? in.threads : in.positions / kLeastThreadCases;
    if (plain && n >= in.partition_cells) {
        const auto threads = static_cast<unsigned>(
            std::clamp<std::size_t>(std::min<std::size_t>(process_threads, by_cases), 1, process_threads));
        return cell_count::CountPartitioned(in, keys, n, threads);
    }
    const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>({process_threads, by_cases, kMostTableBytes / (n * cell_bytes)}), 1,
        process_threads));
    if (plain) {
        return CountPlain(in, keys, n, std::min(threads, kMostPlainThreads));
    }

    std::vector<CellTable> tables(threads);
    std::atomic<bool> stopped{false};
    ParallelFor(threads, threads, [&](std::size_t t) {
        CellTable& table = tables[t];
        table.first.assign(n, kNone);
        table.frequency.assign(n, 0);
        if (weighted) {
            table.weighted.assign(n, 0.0);
            table.squares.assign(n, 0.0);
        }
        if (!CountRange(in, keys, in.positions * t / threads, in.positions * (t + 1) / threads, table)) {
            stopped.store(true);
            return false;
        }
        return true;
    });
    if (stopped.load()) {
        return std::nullopt;
    }
    for (const CellTable& t : tables) {
        if (!t.finite) {
            return std::nullopt;
        }
    }

    // The tables added up, in parts of the cell numbers.
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 4096));
    ParallelFor(parts, threads, [&](std::size_t part) {
        MergeTables(tables, weighted, n * part / parts, n * (part + 1) / parts);
        return true;
    });
    // The cells in the order of their first cases: each thread's in its order, less those an earlier
    // thread found first (whose first case is another thread's).
    std::vector<uint32_t> order;
    for (const CellTable& t : tables) {
        for (const uint32_t c : t.found) {
            if (tables[0].first[c] == t.first[c]) {
                order.push_back(c);
            }
        }
    }

    const CellTable& sums = tables[0];
    CellCases out;
    out.positions.reserve(order.size());
    out.frequency.reserve(order.size());
    if (weighted) {
        out.weight.reserve(order.size());
        out.squares.reserve(order.size());
    }
    auto add = [&](uint32_t position, double frequency, double weight, double squares) {
        out.positions.push_back(position);
        out.frequency.push_back(static_cast<int32_t>(frequency));
        if (weighted) {
            out.weight.push_back(weight);
            out.squares.push_back(squares);
        }
    };
    for (const uint32_t c : order) {
        const uint32_t position = sums.first[c];
        const auto frequency = static_cast<double>(sums.frequency[c]);
        if (frequency > kMostFrequency) {
            return std::nullopt;
        }
        if (!weighted) {
            add(position, frequency, 1.0, frequency);
            continue;
        }
        const double sum = sums.weighted[c];
        const double mean = frequency > 0.0 ? sum / frequency : 0.0;
        if (frequency < 2.0 || frequency * mean == sum) {
            add(position, frequency, mean, sums.squares[c]);
            continue;
        }
        // frequency - 1 cases of the mean weight and one of the rest: the module's sum of the two is the
        // cell's sum exactly, as rest = sum - most is exact (most lies between sum / 2 and sum).
        const double most = (frequency - 1.0) * mean;
        add(position, frequency - 1.0, mean, sums.squares[c]);
        add(position, 1.0, sum - most, 0.0);
    }
    return out;
}

} // namespace hostk::data
