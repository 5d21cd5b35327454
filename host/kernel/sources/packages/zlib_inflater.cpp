// One zlib block inflated a window at a time (zlib_inflater.hpp).
#include "sources/packages/zlib_inflater.hpp"

#include <algorithm>
#include <atomic>
#include <isa-l/igzip_lib.h>

namespace hostk::data {

namespace {

// Compressed bytes read at a time: a few reads a block, little memory a thread.
constexpr std::size_t kInputPiece = std::size_t{128} << 10;

std::atomic<std::size_t> g_test_input_piece{0};

} // namespace

void SetZlibInputPieceForTesting(std::size_t bytes) {
    g_test_input_piece.store(bytes);
}

ZlibInflater::ZlibInflater() : state_(std::make_unique<inflate_state>()) {}

ZlibInflater::~ZlibInflater() = default;

void ZlibInflater::Start(int fd, const ZlibBlock& block) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;
    state_->avail_in = 0;
    const std::size_t forced = g_test_input_piece.load();
    input_.resize(forced != 0 ? forced : kInputPiece);
    fd_ = fd;
    read_at_ = block.offset;
    read_end_ = block.offset + block.compressed;
    given_ = 0;
    size_ = block.uncompressed;
    failed_ = false;
    finished_ = false;
}

// Inflates into out (n bytes at most) until it is full or the stream has ended, reading input as needed.
bool ZlibInflater::Run(unsigned char* out, std::size_t n, std::size_t& got) {
    inflate_state& s = *state_;
    s.next_out = out;
    s.avail_out = static_cast<uint32_t>(n);
    while (s.avail_out > 0 && s.block_state != ISAL_BLOCK_FINISH) {
        // With all the input read, the inflater may still hold bytes to give (its state
        // ISAL_BLOCK_INPUT_DONE) and the checksum to check.
        if (s.avail_in == 0 && read_at_ < read_end_) {
            const auto piece =
                static_cast<std::size_t>(std::min<uint64_t>(input_.size(), read_end_ - read_at_));
            if (!ReadExactly(fd_, read_at_, input_.data(), piece)) {
                return false;
            }
            read_at_ += piece;
            s.next_in = input_.data();
            s.avail_in = static_cast<uint32_t>(piece);
        }
        const uint32_t in_before = s.avail_in;
        const uint32_t out_before = s.avail_out;
        const isal_block_state state_before = s.block_state;
        if (isal_inflate(&s) != ISAL_DECOMP_OK) {
            return false;
        }
        if (s.avail_in == in_before && s.avail_out == out_before && s.block_state == state_before) {
            return false; // no way on: the compressed bytes end before the stream
        }
    }
    got = n - s.avail_out;
    return true;
}

// After the block's last byte: the stream must end there (its checksum read and checked).
bool ZlibInflater::Finish() {
    unsigned char extra = 0;
    std::size_t more = 0;
    return Run(&extra, 1, more) && more == 0 && state_->block_state == ISAL_BLOCK_FINISH;
}

bool ZlibInflater::Next(unsigned char* out, std::size_t n, std::size_t& got) {
    got = 0;
    if (failed_) {
        return false;
    }
    const auto want = static_cast<std::size_t>(std::min<uint64_t>(n, size_ - given_));
    bool ok = true;
    if (want > 0) {
        ok = Run(out, want, got) && got == want; // fewer: the stream ended before the block's size
        given_ += got;
    }
    if (ok && given_ == size_ && !finished_) {
        ok = Finish();
        finished_ = ok;
    }
    failed_ = !ok;
    return ok;
}

bool ZlibInflater::Inflate(int fd, const ZlibBlock& block, unsigned char* out) {
    Start(fd, block);
    std::size_t got = 0;
    return Next(out, block.uncompressed, got) && got == block.uncompressed;
}

} // namespace hostk::data
