// The decoder of compressed SPSS system files: the cases of a .sav file's bytecode (8 command bytes, then
// the 8-byte segments the commands 253 take from the stream) or of a .zsav file (the same stream cut into
// zlib blocks, inflated ahead on worker threads). The stream cannot be split by cases without reading it
// from its start: a .sav file's is scanned once (ScanBytecode) for where its chunks of cases start, which
// are then decoded in parallel; a .zsav file's is decoded by one thread, keeping only the wanted segments.
//
// Owner: host kernel (data). Callers: the package-file reader (package_reader.cpp).
#pragma once

#include "sources/packages/package_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace hostk::data {

//! Where a case's bytecode starts in a .sav file: the command block at offset, whose first skip commands
//! belong to the cases before.
struct BytecodeStart {
    uint64_t offset = 0;
    uint8_t skip = 0;
};

//! Scans the bytecode of a .sav file (not .zsav) from the data's start, taking the commands eight at a
//! time, and gives the start of cases 0, every, 2 x every, ... below layout.rows. False when the data hold
//! fewer than layout.rows cases (the file is cut short or damaged).
bool ScanBytecode(int fd, const PackageLayout& layout, std::size_t every, std::vector<BytecodeStart>& starts);

//! A zlib block of a .zsav file that cannot be inflated; what() says which.
struct ZlibBlockError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SavBytecodeDecoder {
  public:
    //! slot_of: per segment of a case, where it goes in a staging record (its 8 bytes at 8 x slot), or -1
    //! when it is not wanted. threads: the workers that inflate zlib blocks ahead. start: for a .sav file,
    //! the case to start from (ScanBytecode).
    SavBytecodeDecoder(int fd, const PackageLayout& layout, std::vector<int32_t> slot_of, unsigned threads,
                       BytecodeStart start = {});
    ~SavBytecodeDecoder();
    SavBytecodeDecoder(const SavBytecodeDecoder&) = delete;
    SavBytecodeDecoder& operator=(const SavBytecodeDecoder&) = delete;

    //! Decodes up to n cases into out (stride bytes a case; each wanted segment's 8 bytes in the file's
    //! byte order, a number command as the double it stands for); the cases decoded, fewer when the data
    //! end first. Throws ZlibBlockError for a zlib block that cannot be inflated.
    std::size_t Decode(unsigned char* out, std::size_t stride, std::size_t n);

  private:
    class Source;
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
