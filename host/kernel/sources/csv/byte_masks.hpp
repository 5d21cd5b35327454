// Byte masks of the CSV reader's fast paths: which bytes of a word, of 16 or of 64 bytes are a given byte,
// and the count of set bits (with the POPCNT instruction where the processor has it).
//
// Owner: host kernel (CSV source). Callers: the record reader, the structural scan, the column loader's
// fast path.
#pragma once

#include "runtime/bits.hpp"

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hostk::data::csv {

//! 0x80 in each byte of word that is c (given as c in every byte), 0 in the others; exact, no byte's
//! carry reaches the next.
inline uint64_t BytesEqual(uint64_t word, uint64_t c) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t x = word ^ c; // a zero byte where the byte is c
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

//! Bit i set when byte i of the 16 at p is c.
[[gnu::always_inline]] inline uint32_t ByteMask16(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
#else
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask |= static_cast<uint32_t>(p[i] == c) << i;
    }
    return mask;
#endif
}

//! Bit i set when byte i of the 64 at p is c.
[[gnu::always_inline]] inline uint64_t ByteMask64(const char* p, char c) {
    return static_cast<uint64_t>(ByteMask16(p, c)) | static_cast<uint64_t>(ByteMask16(p + 16, c)) << 16 |
           static_cast<uint64_t>(ByteMask16(p + 32, c)) << 32 |
           static_cast<uint64_t>(ByteMask16(p + 48, c)) << 48;
}

//! The set bits of x: the POPCNT instruction when the processor has it (kPopcnt), else CountBits.
template <bool kPopcnt> [[gnu::always_inline]] inline std::size_t SetBits(uint64_t x) {
    if constexpr (kPopcnt) {
        return static_cast<std::size_t>(__builtin_popcountll(x));
    } else {
        return CountBits(x);
    }
}

} // namespace hostk::data::csv
