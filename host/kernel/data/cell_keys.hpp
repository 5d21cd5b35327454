// The cell numbers of a count by cell (cell_counts.hpp) and the parts of the count shared by its files:
// each grouping column's part of a case's mixed-radix cell number, the cell numbers of a run of positions,
// and the count partitioned by cell ranges (cell_partition.cpp).
//
// Owner: host kernel (data). Callers: cell_counts.cpp, cell_partition.cpp.
#pragma once

#include "data/cell_counts.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace hostk::data::cell_count {

//! No cell: a position left out (not selected); above every cell number.
constexpr uint32_t kNoCell = std::numeric_limits<uint32_t>::max();
//! The largest frequency a cell may have.
constexpr double kMostFrequency = 2147483647.0;

//! A grouping column: its part of a case's cell number.
struct KeyColumn {
    enum class Kind : uint8_t { Text, Byte, Short };
    Kind kind = Kind::Text;
    const std::unique_ptr<int32_t[]>* blocks = nullptr; // Text: the codes
    const void* data = nullptr;                         // Byte, Short: the stored integers
    std::vector<uint32_t> part; // Byte, Short: stride x dense code of each stored value
    uint32_t stride = 1;
    uint32_t radix = 1;
};

//! The cell numbers of positions begin .. end - 1 into cells[0 .. end - begin - 1], kNoCell for a position
//! whose row is not selected.
void CellsOf(const CellCountInput& in, const std::vector<KeyColumn>& keys, std::size_t begin, std::size_t end,
             uint32_t* cells);

//! Memory the system gives zeroed (no zeroing pass); freed by free.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> std::unique_ptr<T[], Free> Zeroed(std::size_t n) {
    std::unique_ptr<T[], Free> p(static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T))));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

//! The count without weight and frequency of cells 0 .. n - 1, the cases partitioned by cell ranges: see
//! cell_partition.cpp. nullopt on a stop or a cell of more than 2^31 - 1 cases.
std::optional<CellCases> CountPartitioned(const CellCountInput& in, const std::vector<KeyColumn>& keys,
                                          std::size_t n, unsigned threads);

} // namespace hostk::data::cell_count
