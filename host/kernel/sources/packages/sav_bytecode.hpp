// The decoder of compressed SPSS system files: the cases of a .sav file's bytecode (8 command bytes, then
// the 8-byte segments the commands 253 take from the stream) or of a .zsav file (the same stream cut into
// zlib blocks). The stream cannot be split by cases without reading it from its start: BytecodeScanner
// passes over it once, eight commands at a time, for where chosen cases start, and decoders then start
// there, in parallel (a .sav file's chunks; a .zsav file's units, zsav_blocks.hpp).
//
// Owner: host kernel (data). Callers: the package-file reader (package_reader.cpp), zsav_blocks.cpp.
#pragma once

#include "sources/packages/package_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hostk::data {

namespace bytecode {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr unsigned char kSkip = 0;
constexpr unsigned char kEnd = 252;
constexpr unsigned char kLiteral = 253;

//! The bytes of w equal to byte (as 0x80 in each such byte).
inline uint64_t BytesEqual(uint64_t w, unsigned char byte) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t t = w ^ (0x0101010101010101ULL * byte);
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

//! The bytes marked (0x80) in a mask of BytesEqual, counted by one multiplication (std::popcount is a
//! library call without the POPCNT instruction).
inline uint64_t MarkedBytes(uint64_t mask) {
    return ((mask >> 7) * 0x0101010101010101ULL) >> 56;
}

//! MarkedBytes by the POPCNT instruction, in a function compiled for it (target "popcnt", on a CPU that
//! has it: HasPopcount) into which this is inlined; elsewhere a library call.
[[gnu::always_inline]] inline uint64_t PopcountBytes(uint64_t mask) {
    return static_cast<uint64_t>(__builtin_popcountll(mask));
}

//! Marked bytes counted one way or the other, for loops compiled both ways.
template <bool kPopcount> [[gnu::always_inline]] inline uint64_t CountMarked(uint64_t mask) {
    if constexpr (kPopcount) {
        return PopcountBytes(mask);
    } else {
        return MarkedBytes(mask);
    }
}

//! The CPU has the POPCNT instruction (and the tests have not set it aside).
bool HasPopcount();

//! The mask of the bytes below byte i (i from 0 to 8).
inline uint64_t BytesBelow(std::size_t i) {
    return i == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * i);
}

} // namespace bytecode

//! Where a case's bytecode starts: the command block at offset (in the file for a .sav file, in the
//! inflated stream for a .zsav file), whose first skip commands belong to the cases before.
struct BytecodeStart {
    uint64_t offset = 0;
    uint8_t skip = 0;
};

//! The stream's bytes that a case's commands are read from is damaged: what() says how.
struct DamagedStream : std::runtime_error {
    using std::runtime_error::runtime_error;
};

//! Passes over a bytecode stream handed to it in pieces, in order, counting the cases' segments, and
//! finds where wanted cases start: cases 0, every, 2 x every, ...; or, with every 0, case 0 and the first
//! case whose command block starts in each piece (a zlib block).
class BytecodeScanner {
  public:
    //! A case found: where it starts, its number, and where the bytes of the cases before it end.
    struct Found {
        BytecodeStart start;
        uint64_t case_number = 0;
        uint64_t before_ends = 0;
    };

    BytecodeScanner(uint64_t segments, uint64_t rows, uint64_t every);
    //! Goes on from a command block (the next bytes scanned) before which done segments were counted.
    void Resume(uint64_t done);

    //! Scans the next n bytes of the stream, which start at offset base of it; appends the cases found.
    //! piece: the bytes begin a new piece (with every 0, a case starting in it is looked for); false for the
    //! rest of a piece handed over in parts.
    void Scan(const unsigned char* p, std::size_t n, uint64_t base, std::vector<Found>& found,
              bool piece = true);
    //! No case start is looked for now, and the next byte to scan begins a command block (none of a block
    //! begun is pending): the scan may go on from another command block (JumpTo).
    bool MayJump() const {
        return !want_ && want_from_ == std::numeric_limits<uint64_t>::max() && carried_ == 0 && !finished_ &&
               !stopped_;
    }
    //! Where the next command block starts, when MayJump: base + n of the last Scan, plus the literals
    //! still to pass.
    uint64_t NextBlock(uint64_t scanned_to) const { return scanned_to + pending_; }
    //! Goes on from a command block further on, before which done segments (fewer than all) are counted,
    //! and which starts pending bytes after the next byte to scan.
    void JumpTo(uint64_t done, uint64_t pending) {
        done_ = done;
        pending_ = pending;
    }
    //! Every case's segments are counted; End() is where the bytes of the last case end.
    bool Finished() const { return finished_; }
    //! The data end early (a command 252); no more is scanned.
    bool Stopped() const { return stopped_; }
    uint64_t End() const { return end_; }
    //! The whole cases counted so far.
    uint64_t Cases() const { return segments_ == 0 ? 0 : done_ / segments_; }
    //! The segments counted so far, and the bytes of literals still to pass after the last piece.
    uint64_t Done() const { return done_; }
    //! The segments of all the cases.
    uint64_t Total() const { return total_; }
    uint64_t Pending() const { return pending_; }

  private:
    uint64_t Word(uint64_t w, uint64_t at, std::vector<Found>& found);

    uint64_t segments_;
    uint64_t total_; // segments of all the cases
    uint64_t every_;
    uint64_t done_ = 0;      // segments counted
    bool want_ = true;       // a case start is looked for: the one where done_ reaches wanted_at_
    uint64_t wanted_at_ = 0; //
    uint64_t want_from_;     // every 0: a case start is looked for from the command block at this offset
    uint64_t pending_ = 0;   // bytes of literals still to pass before the next command block
    unsigned char carry_[8] = {};
    std::size_t carried_ = 0; // bytes of a command block that the previous piece ended within
    uint64_t carry_at_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    uint64_t end_ = 0;
};

//! Scans the bytecode of a .sav file (not .zsav) of size bytes from the data's start and gives the start
//! of cases 0, every, 2 x every, ... below layout.rows, on up to threads threads (sav_scan.cpp). False
//! when the data hold fewer than layout.rows cases (the file is cut short or damaged).
bool ScanBytecode(int fd, uint64_t size, const PackageLayout& layout, std::size_t every, unsigned threads,
                  std::vector<BytecodeStart>& starts);

//! For tests: the loops compiled both ways take the form without POPCNT (false) or the CPU's (true).
void SetPopcountForTesting(bool use);

//! The bytes of the pieces that the parallel scan cuts the data into (0: chosen from the file); for
//! tests that need piece boundaries everywhere.
void SetBytecodePiecesForTesting(std::size_t bytes);
//! The scans in pieces that disagreed with themselves and were done again in one pass (none expected).
std::size_t BytecodeScanFallbacks();

//! Where a decoder's stream comes from, piece by piece.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    //! The next bytes of the stream, empty at its end.
    virtual std::pair<const unsigned char*, std::size_t> Next() = 0;
};

//! The bytes of the file open as fd from offset from on, read in large blocks.
std::unique_ptr<ByteSource> FileBytes(int fd, uint64_t from);

class SavBytecodeDecoder {
  public:
    //! source: the stream from a case's command block on, whose first skip commands belong to the cases
    //! before. slot_of: per segment of a case, where it goes in a staging record (its 8 bytes at 8 x
    //! slot), or -1 when it is not wanted.
    SavBytecodeDecoder(std::unique_ptr<ByteSource> source, const PackageLayout& layout,
                       std::vector<int32_t> slot_of, uint8_t skip = 0);
    ~SavBytecodeDecoder();
    SavBytecodeDecoder(const SavBytecodeDecoder&) = delete;
    SavBytecodeDecoder& operator=(const SavBytecodeDecoder&) = delete;

    //! Decodes up to n cases into out (stride bytes a case; each wanted segment's 8 bytes in the file's
    //! byte order, a number command as the double it stands for); the cases decoded, fewer when the data
    //! end first.
    std::size_t Decode(unsigned char* out, std::size_t stride, std::size_t n);

  private:
    bool Take(unsigned char* to);
    bool Refill();
    //! Decode, with the marked bytes counted by POPCNT or not (the two forms of the loop).
    template <bool kPopcount> std::size_t DecodeWith(unsigned char* out, std::size_t stride, std::size_t n);
    [[gnu::target("popcnt")]] std::size_t DecodePopcount(unsigned char* out, std::size_t stride,
                                                         std::size_t n);

    //! A wanted segment among the 8 commands of a command block that starts at segment s of a case: the
    //! command's place in the block, the case it belongs to (0: the one of s), its slot.
    struct WantedCommand {
        uint8_t command = 0;
        uint8_t next_case = 0;
        int32_t slot = 0;
    };

    std::unique_ptr<ByteSource> source_;
    std::vector<int32_t> slot_of_;
    // Per segment s of a case, for a command block that starts there: its wanted commands (from
    // wanted_from_[s] to wanted_from_[s + 1] of wanted_), the segment the next block starts at and the cases
    // it ends; for blocks of 8 commands that take one segment each.
    std::vector<WantedCommand> wanted_;
    std::vector<uint32_t> wanted_from_;
    std::vector<uint32_t> next_segment_;
    std::vector<uint8_t> cases_ended_;
    uint64_t value_of_[256] = {}; // the 8 bytes each command other than 0, 252 and 253 stands for
    unsigned char command_[8] = {};
    std::size_t next_ = 8; // the next command of command_ (8: a new command block is due)
    const unsigned char* at_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool ended_ = false;
};

} // namespace hostk::data
