// The count of set bits of a word without the POPCNT instruction, for the generic x86-64 build, where
// std::popcount is a library call.
//
// Owner: host kernel (runtime). Callers: the CSV reader's byte masks, the partitioned count by cell.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostk {

//! The set bits of x.
inline std::size_t CountBits(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

} // namespace hostk
