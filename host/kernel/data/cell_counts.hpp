// Counting the cases of a command by cell on every CPU. The cases of the current settings (every BY
// group, the sample) are grouped by the stored values of the command's categories and BY variables;
// each distinct combination (a cell of every table of the command) gets its frequency, its sum of
// frequency x weight and of frequency x weight^2 and the position of its first case, and the cells come
// in the order of first appearance. The data file then serves one case per cell, with the cell's
// frequency and mean weight, so that the module counts each cell once instead of once per case.
//
// Owner: host kernel (data). Caller: DataFile::CountCells.
//
// The positions are split into one contiguous range per thread; each thread sums its range into a table
// of its own indexed by the cell's mixed-radix number, and the tables are added in thread order (without
// weight and frequency the tables are 32-bit counts, and the first positions come from each thread's list
// of the cells it met or, where the lists would take too much memory, from a second pass over its range).
// Without weight and frequency and with many cells, the cases are instead partitioned by ranges of cell
// numbers, each range counted by one thread at a time in one table for all (cell_partition.cpp). The
// cells and their order do not depend on the thread count or the way, nor do the sums of whole numbers. A
// cell whose frequency times its mean weight would not give back its sum exactly becomes two cases (frequency
// - 1 cases of the mean weight, one of the rest), so that the module's sum of the cell is the host's.
#pragma once

#include "data/dataset.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace hostk::data {

struct CellCountInput {
    //! The grouping columns: the command's categories and BY variables.
    std::vector<const Column*> keys;
    //! The weight and frequency columns (null: none).
    const Column* weight = nullptr;
    const Column* frequency = nullptr;
    //! The cases: positions 0 .. positions - 1, position p the row order[p] (order null: row p), those
    //! with selected[row] == 0 left out (selected null: every row).
    std::size_t positions = 0;
    const int32_t* order = nullptr;
    const uint8_t* selected = nullptr;
    //! Threads (0: as many as the process may use, one per 65536 cases at most).
    unsigned threads = 0;
    //! Polled between blocks of cases; when it says yes the counting gives up.
    std::function<bool()> stop_requested;
    //! Without weight and frequency: the memory the threads' lists of the cells they meet may take; past
    //! it each thread goes over its cases a second time instead (0: always, for the tests).
    std::size_t list_bytes = std::size_t{64} << 20;
    //! Without weight and frequency, from this many cells on: the cases partitioned by cell ranges, so that
    //! one table of counts serves every thread (0: always, for the tests); in chunks of this many cases.
    std::size_t partition_cells = std::size_t{1} << 17;
    std::size_t chunk_cases = std::size_t{1} << 18;
};

//! One case per cell (two for a cell split as above), in the order of the positions of first appearance.
struct CellCases {
    std::vector<uint32_t> positions; //!< the position of the cell's first case, ascending
    std::vector<int32_t> frequency;
    //! With a weight: the mean weight, the sum of frequency x weight / frequency (0 if none), and the sum of
    //! frequency x weight^2 (on the first case of a split cell). Empty without a weight: weight 1, the
    //! square sum the frequency.
    std::vector<double> weight;
    std::vector<double> squares;
};

//! The cells of the input; nullopt when the counting does not apply: a grouping column of four-byte or
//! f64 form, more cells than fit the memory kept for the count, a frequency x weight that is not finite,
//! a cell of more than 2^31 - 1 cases, or a stop.
std::optional<CellCases> CountCells(const CellCountInput& input);

} // namespace hostk::data
