// The bytes of a .zsav file's zlib blocks as the decoding threads take them (zsav_blocks.hpp): a block's
// chain of command blocks followed for its guess, window by window or over the whole block; a block not
// held inflated again window by window; and the bytes of the blocks a unit's cases lie in, held or not.
//
// Owner: host kernel (data). Callers: zsav_blocks.cpp.
#pragma once

#include "sources/packages/package_layout.hpp"
#include "sources/packages/sav_bytecode.hpp"
#include "sources/packages/zlib_inflater.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace hostk::data {

//! The inflated bytes a block not held gives at a time.
std::size_t ZlibWindowBytes();

//! A block's chain of command blocks followed as if one began at the first multiple of 8 of the stream in
//! it (a guess), over the command blocks that lie whole in it: the offsets of its first command blocks
//! with the segments counted before each, the segments of the whole chain and where it leaves the block.
//! Once the true chain meets one of those command blocks, the two go on together to the exit.
struct Guess {
    std::vector<uint64_t> at;
    std::vector<uint64_t> done;
    uint64_t codes = 0;
    uint64_t exit = 0;  // while the chain is followed, its next command block
    bool ended = false; // a command 252: nothing to jump by
};

//! Follows the guess's chain on over the command blocks that lie whole in the bytes p, which hold the
//! stream from offset base to end (the chain's next command block lies at or after base); the first
//! trace command blocks are noted.
void Follow(Guess& g, const unsigned char* p, uint64_t base, uint64_t end, std::size_t trace);

//! Follow over a whole block from the guess's start (a fresh guess): the same guess, from two chains
//! followed at once in a block of some size.
void FollowWhole(Guess& g, const unsigned char* p, uint64_t base, uint64_t end, std::size_t trace);

//! What a thread inflates with: its inflater and a window for the bytes of a block not held whole.
struct BlockTools {
    std::unique_ptr<ZlibInflater> inflater;
    std::vector<unsigned char> window;

    ZlibInflater& Inflater();
};

//! A block's inflated bytes from an offset on, inflated again window by window (a block not held).
class Reinflated {
  public:
    //! Block number b of blocks (for the error), from the byte from of its inflated bytes.
    Reinflated(int fd, const ZlibBlock& block, std::size_t b, std::size_t blocks, uint64_t from,
               BlockTools& tools);
    //! The next bytes, and the offset in the block of the first; empty at the block's end. Throws
    //! DamagedStream when the block cannot be inflated.
    std::pair<std::span<const unsigned char>, uint64_t> Next();

  private:
    ZlibInflater& inflater_;
    std::vector<unsigned char>& window_;
    uint64_t from_;
    std::size_t b_;
    std::size_t blocks_;
};

//! The bytes of the blocks a unit's cases lie in, the first from the unit's start on: a block held gives
//! its bytes; one not held gives the first bytes kept of it, then the rest inflated again.
class UnitBytes : public ByteSource {
  public:
    struct Part {
        std::size_t block = 0;
        uint64_t from = 0;                    // the unit's first byte in the block (0 past the first)
        std::span<const unsigned char> bytes; // the block's bytes held, or the first ones kept
        bool whole = false;                   // bytes is the whole block
    };

    UnitBytes(int fd, const PackageLayout& layout, std::vector<Part> parts, BlockTools& tools);
    std::pair<const unsigned char*, std::size_t> Next() override;

  private:
    int fd_;
    const PackageLayout& layout_;
    std::vector<Part> parts_;
    BlockTools& tools_;
    std::size_t next_ = 0;
    bool kept_given_ = false;
    std::optional<Reinflated> again_;
};

} // namespace hostk::data
