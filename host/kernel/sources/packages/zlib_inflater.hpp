// One zlib block of a .zsav file inflated a window at a time: its compressed bytes are read from the file
// a piece at a time, and the inflated bytes come out in windows of the caller's size, so a thread holds
// the inflater's state and one piece of input, not the block (ISA-L's streaming inflate; the zlib
// checksum is checked at the block's end).
//
// Owner: host kernel (data). Callers: zsav_blocks.cpp.
#pragma once

#include "sources/packages/package_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct inflate_state;

namespace hostk::data {

class ZlibInflater {
  public:
    ZlibInflater();
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    //! Starts on block, whose compressed bytes are read from the file open as fd.
    void Start(int fd, const ZlibBlock& block);
    //! Inflates the block's next bytes into out, n at most: the bytes given, n unless the block ends first
    //! (0 once it has ended). False when the block cannot be read or inflated, inflates to more or fewer
    //! bytes than its size, or fails its checksum (found with its last bytes).
    bool Next(unsigned char* out, std::size_t n, std::size_t& got);
    //! The whole block into out (its inflated size): Start, then Next to its end.
    bool Inflate(int fd, const ZlibBlock& block, unsigned char* out);
    //! The bytes given since Start.
    uint64_t Given() const { return given_; }

  private:
    bool Finish();
    bool Run(unsigned char* out, std::size_t n, std::size_t& got);

    std::unique_ptr<inflate_state> state_;
    std::vector<unsigned char> input_;
    int fd_ = -1;
    uint64_t read_at_ = 0;  // the next compressed byte to read
    uint64_t read_end_ = 0; // the end of the block's compressed bytes
    uint64_t given_ = 0;
    uint64_t size_ = 0; // the block's inflated bytes
    bool failed_ = false;
    bool finished_ = false; // the stream's end is checked
};

//! The compressed bytes read at a time, for tests (few makes the input end inside every structure of the
//! stream); 0 restores the default.
void SetZlibInputPieceForTesting(std::size_t bytes);

} // namespace hostk::data
