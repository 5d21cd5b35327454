// The decoder of compressed SPSS system files: the cases of a .sav file's bytecode (8 command bytes, then
// the 8-byte segments the commands 253 take from the stream) or of a .zsav file (the same stream cut into
// zlib blocks). The stream cannot be split by cases without reading it from its start, so USE scans it once
// (ScanBytecode: the commands eight at a time; a .zsav file's blocks inflated ahead on worker threads) for
// where every chunk of cases starts, and each chunk is then decoded on its own (a .zsav chunk inflating its
// blocks itself, from the one it starts in), keeping only the wanted segments.
//
// Owner: host kernel (data). Callers: the package-file reader (package_reader.cpp).
#pragma once

#include "data/package_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hostk::data {

//! Where a case's bytecode starts: the command block at offset in the stream (a file offset in a .sav
//! file, an offset in the inflated stream of a .zsav file), whose first skip commands belong to the cases
//! before.
struct BytecodeStart {
    uint64_t offset = 0;
    uint8_t skip = 0;
    std::size_t case_index = 0; //!< the case that starts there
};

//! Scans the bytecode from the data's start (a .zsav file's blocks inflated ahead on up to threads
//! workers), taking the commands eight at a time, and gives the start of cases 0, every, 2 x every, ...
//! below layout.rows; in a .zsav file, of the first case that starts in each zlib block instead (so that a
//! chunk's decoder inflates little more than its own block). False when the data hold fewer than layout.rows
//! cases (the file is cut short or damaged); UserError for a zlib block that cannot be inflated.
bool ScanBytecode(int fd, const PackageLayout& layout, std::size_t every, std::vector<BytecodeStart>& starts,
                  unsigned threads);

class SavBytecodeDecoder {
  public:
    //! slot_of: per segment of a case, where it goes in a staging record (its 8 bytes at 8 x slot), or -1
    //! when it is not wanted. start: the case to start from (ScanBytecode), read by this thread alone; none
    //! for the first, a .zsav file's blocks then inflated ahead by up to threads workers.
    SavBytecodeDecoder(int fd, const PackageLayout& layout, std::vector<int32_t> slot_of, unsigned threads,
                       const BytecodeStart* start = nullptr);
    ~SavBytecodeDecoder();
    SavBytecodeDecoder(const SavBytecodeDecoder&) = delete;
    SavBytecodeDecoder& operator=(const SavBytecodeDecoder&) = delete;

    //! Decodes up to n cases into out (stride bytes a case; each wanted segment's 8 bytes in the file's
    //! byte order, a number command as the double it stands for); the cases decoded, fewer when the data
    //! end first. Throws UserError for a zlib block that cannot be inflated.
    std::size_t Decode(unsigned char* out, std::size_t stride, std::size_t n);

    class Source; //!< where the stream's bytes come from

  private:
    bool Take(unsigned char* to);
    bool Refill();

    std::unique_ptr<Source> source_;
    std::vector<int32_t> slot_of_;
    uint64_t value_of_[256] = {}; // the 8 bytes each command other than 0, 252 and 253 stands for
    unsigned char command_[8] = {};
    std::size_t next_ = 8; // the next command of command_ (8: a new command block is due)
    const unsigned char* at_ = nullptr;
    const unsigned char* end_ = nullptr;
    bool ended_ = false;
};

} // namespace hostk::data
