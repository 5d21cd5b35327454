// A .zsav block's guess followed as two chains at once (FollowWhole) against the one chain of Follow, on
// bytecode of several kinds: the same notes, count, exit and end, with and without POPCNT.
#include "sources/packages/sav_bytecode.hpp"
#include "sources/packages/zsav_block_bytes.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace hostk::data {
namespace {

//! Command blocks of random commands, each 253 followed by 8 random bytes (which may look like commands):
//! literals chance in 16 a command, a 252 at the byte end252 (none past the bytes).
std::vector<unsigned char> RandomBytecode(std::size_t bytes, unsigned literals, std::size_t end252,
                                          uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> out;
    out.reserve(bytes + 80);
    while (out.size() < bytes) {
        unsigned char block[8];
        unsigned taken = 0;
        for (unsigned char& c : block) {
            const unsigned r = rng() % 16;
            c = r < literals ? 253 : r == 15 ? 0 : static_cast<unsigned char>(1 + rng() % 251);
            taken += c == 253 ? 1 : 0;
        }
        if (out.size() <= end252 && end252 < out.size() + 8) {
            block[rng() % 8] = 252;
        }
        out.insert(out.end(), block, block + 8);
        for (unsigned k = 0; k < 8 * taken; ++k) {
            out.push_back(static_cast<unsigned char>(rng()));
        }
    }
    out.resize(bytes);
    return out;
}

void ExpectSameGuess(const std::vector<unsigned char>& bytes, uint64_t base, const std::string& what) {
    constexpr std::size_t kTrace = 70;
    const uint64_t end = base + bytes.size();
    Guess one;
    one.exit = (base + 7) / 8 * 8;
    Guess two = one;
    Follow(one, bytes.data(), base, end, kTrace);
    FollowWhole(two, bytes.data(), base, end, kTrace);
    EXPECT_EQ(two.at, one.at) << what;
    EXPECT_EQ(two.done, one.done) << what;
    EXPECT_EQ(two.codes, one.codes) << what;
    EXPECT_EQ(two.exit, one.exit) << what;
    EXPECT_EQ(two.ended, one.ended) << what;
}

TEST(ZsavGuess, TwoChainsGiveTheGuessOfOne) {
    for (const bool popcount : {true, false}) {
        SetPopcountForTesting(popcount);
        const std::string mode = popcount ? " popcount" : " portable";
        for (const std::size_t bytes : {std::size_t{300000}, std::size_t{1} << 20, std::size_t{4190208}}) {
            for (const unsigned literals : {0U, 3U, 8U, 15U}) {
                const std::string what =
                    std::to_string(bytes) + " bytes, literals " + std::to_string(literals);
                // Blocks that start at any byte of a command block; a 252 in neither half, the first half
                // (before the second chain's start), the second chain's notes, its later bytes, and within
                // the stretch where the first chain looks for the second's notes.
                ExpectSameGuess(RandomBytecode(bytes, literals, bytes, 1), 12345, what + mode);
                ExpectSameGuess(RandomBytecode(bytes, literals, bytes, 2), 8, what + mode);
                for (const std::size_t at : {bytes / 4, bytes / 2 + 40, bytes / 2 + 700, bytes * 3 / 4}) {
                    ExpectSameGuess(RandomBytecode(bytes, literals, at, 3), 3,
                                    what + " 252 at " + std::to_string(at) + mode);
                }
            }
        }
        // Chains that never fall in step: every command block takes one literal that looks like such a
        // block, so a chain begun at an odd block passes the odd ones alone (the second chain's start is
        // odd or even by the block's size).
        for (const std::size_t bytes : {std::size_t{400000}, std::size_t{400008}}) {
            std::vector<unsigned char> same(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                same[i] = i % 8 == 0 ? 253 : 7;
            }
            ExpectSameGuess(same, 0, "chains out of step, " + std::to_string(bytes) + mode);
        }
    }
    SetPopcountForTesting(true);
}

} // namespace
} // namespace hostk::data
