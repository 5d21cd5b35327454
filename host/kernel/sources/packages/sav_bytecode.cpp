// The decoder of compressed SPSS system files (sav_bytecode.hpp).
#include "sources/packages/sav_bytecode.hpp"

#include "hostkernel/session.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <fmt/format.h>
#include <libdeflate.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace hostk::data {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 20;
constexpr unsigned char kSkip = 0;
constexpr unsigned char kEnd = 252;
constexpr unsigned char kLiteral = 253;
constexpr unsigned char kBlanks = 254;
constexpr unsigned char kSystemMissing = 255;
// Threads that inflate zlib blocks ahead of the decoder, at most; each block (about 4 MB in the files
// SPSS and PSPP write) has a slot, and one more slot is the decoder's.
constexpr std::size_t kInflateWorkers = 6;

} // namespace

//! Where the stream's bytes come from: the file read in large blocks, or its zlib blocks inflated.
class SavBytecodeDecoder::Source {
  public:
    Source(int fd, const PackageLayout& layout, unsigned threads, uint64_t from) : fd_(fd), layout_(layout) {
        if (layout.coding == CaseCoding::Zlib) {
            const std::size_t workers = std::clamp<std::size_t>(threads, 1, kInflateWorkers);
            slots_.resize(std::min(workers + 1, std::max<std::size_t>(layout.blocks.size(), 1)));
            for (std::size_t w = 0; w < workers; ++w) {
                workers_.emplace_back([this] { Inflate(); });
            }
        } else {
            at_ = from;
            buffer_.resize(kReadBytes);
        }
    }
    ~Source() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    //! The next bytes of the stream, empty at its end.
    std::pair<const unsigned char*, std::size_t> Next() {
        if (layout_.coding != CaseCoding::Zlib) {
            const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at_));
            if (got <= 0) {
                return {nullptr, 0};
            }
            at_ += static_cast<uint64_t>(got);
            return {buffer_.data(), static_cast<std::size_t>(got)};
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (released_ < taken_) { // the block handed out before is done with: its slot is free
            slots_[released_ % slots_.size()].ready = false;
            released_ = taken_;
            changed_.notify_all();
        }
        if (taken_ == layout_.blocks.size()) {
            return {nullptr, 0};
        }
        Slot& s = slots_[taken_ % slots_.size()];
        changed_.wait(lock, [&] { return s.ready || failed_; });
        if (failed_) {
            throw ZlibBlockError(failure_);
        }
        ++taken_;
        return {s.bytes.data(), s.bytes.size()};
    }

  private:
    struct Slot {
        std::vector<unsigned char> bytes;
        bool ready = false;
    };

    void Inflate() {
        std::vector<unsigned char> compressed;
        const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
            libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
        for (;;) {
            std::size_t b = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // A block may be inflated once its slot is free: the block before it in the slot is released.
                changed_.wait(lock, [&] {
                    return quit_ || failed_ || claimed_ == layout_.blocks.size() ||
                           claimed_ < released_ + slots_.size();
                });
                if (quit_ || failed_ || claimed_ == layout_.blocks.size()) {
                    return;
                }
                b = claimed_++;
            }
            const ZlibBlock& block = layout_.blocks[b];
            // The slot is this worker's until it is marked ready: the block inflates straight into it.
            std::vector<unsigned char>& out = slots_[b % slots_.size()].bytes;
            out.resize(block.uncompressed);
            compressed.resize(block.compressed);
            bool ok = ReadExactly(fd_, block.offset, compressed.data(), compressed.size());
            std::size_t length = 0;
            ok = ok && inflater != nullptr &&
                 libdeflate_zlib_decompress(inflater.get(), compressed.data(), compressed.size(), out.data(),
                                            out.size(), &length) == LIBDEFLATE_SUCCESS &&
                 length == block.uncompressed;
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ok) {
                failed_ = true;
                failure_ = fmt::format("the compressed block {} of {} cannot be inflated", b + 1,
                                       layout_.blocks.size());
            } else {
                slots_[b % slots_.size()].ready = true;
            }
            changed_.notify_all();
        }
    }

    int fd_;
    const PackageLayout& layout_;
    uint64_t at_ = 0;
    std::vector<unsigned char> buffer_;
    // Zlib: blocks claimed by the workers and taken by the decoder; block b lives in slot b % slots.
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t claimed_ = 0;
    std::size_t taken_ = 0;
    std::size_t released_ = 0;
    bool quit_ = false;
    bool failed_ = false;
    std::string failure_;
};

SavBytecodeDecoder::SavBytecodeDecoder(int fd, const PackageLayout& layout, std::vector<int32_t> slot_of,
                                       unsigned threads, BytecodeStart start)
    : source_(std::make_unique<Source>(fd, layout, threads,
                                       start.offset != 0 ? start.offset : layout.data_offset)),
      slot_of_(std::move(slot_of)) {
    const auto bytes = [&](double v) {
        const auto u = std::bit_cast<uint64_t>(v);
        return layout.big_endian ? __builtin_bswap64(u) : u;
    };
    for (int code = 1; code < kEnd; ++code) {
        value_of_[code] = bytes(static_cast<double>(code) - layout.bias);
    }
    uint64_t blanks = 0;
    std::memset(&blanks, ' ', sizeof blanks);
    value_of_[kBlanks] = blanks;
    value_of_[kSystemMissing] = bytes(layout.system_missing);
    if (start.skip > 0) { // the commands of the cases before, and the segments they take from the stream
        if (!Take(command_)) {
            ended_ = true;
            return;
        }
        for (next_ = 0; next_ < start.skip; ++next_) {
            if (command_[next_] == kLiteral && !Take(nullptr)) {
                ended_ = true;
                return;
            }
        }
    }
}

namespace {

//! The bytes of w equal to byte (as 0x80 in each such byte).
uint64_t BytesEqual(uint64_t w, unsigned char byte) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t t = w ^ (0x0101010101010101ULL * byte);
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

//! The bytes marked (0x80) in a mask of BytesEqual, counted by one multiplication (std::popcount is a
//! library call without the POPCNT instruction).
uint64_t MarkedBytes(uint64_t mask) {
    return ((mask >> 7) * 0x0101010101010101ULL) >> 56;
}

} // namespace

bool ScanBytecode(int fd, const PackageLayout& layout, std::size_t every,
                  std::vector<BytecodeStart>& starts) {
    const uint64_t segments = layout.record_bytes / 8;
    const uint64_t rows = layout.rows;
    if (segments == 0) {
        return rows == 0;
    }
    std::vector<unsigned char> buffer(kReadBytes);
    uint64_t base = layout.data_offset; // the file offset of buffer[0]
    std::size_t have = 0;
    uint64_t at = layout.data_offset; // the next command block
    uint64_t done = 0;                // segments of the cases so far
    uint64_t next_case = 0;           // the next case whose start is wanted
    const auto ensure = [&](uint64_t offset, std::size_t n) {
        if (offset >= base && offset + n <= base + have) {
            return true;
        }
        base = offset;
        have = 0;
        while (have < buffer.size()) {
            const ssize_t got =
                ::pread(fd, buffer.data() + have, buffer.size() - have, static_cast<off_t>(base + have));
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        return have >= n;
    };
    while (done < rows * segments) {
        if (!ensure(at, 8)) {
            return false;
        }
        uint64_t w = 0;
        std::memcpy(&w, buffer.data() + (at - base), 8);
        const uint64_t zeros = BytesEqual(w, kSkip);
        const uint64_t ends = BytesEqual(w, kEnd);
        const auto codes = 8 - MarkedBytes(zeros);
        const uint64_t wanted_at = next_case * segments;
        if (ends == 0 && (next_case >= rows || done + codes <= wanted_at)) {
            done += codes;
        } else {
            for (std::size_t i = 0; i < 8; ++i) {
                const unsigned char c = buffer[at - base + i];
                if (c == kSkip) {
                    continue;
                }
                if (c == kEnd || done == rows * segments) {
                    return done == rows * segments;
                }
                if (next_case < rows && done == next_case * segments) {
                    starts.push_back({at, static_cast<uint8_t>(i)});
                    next_case += every;
                }
                ++done;
            }
        }
        at += 8 + 8 * MarkedBytes(BytesEqual(w, kLiteral));
    }
    return true;
}

SavBytecodeDecoder::~SavBytecodeDecoder() = default;

bool SavBytecodeDecoder::Refill() {
    const auto [p, n] = source_->Next();
    at_ = p;
    end_ = p + n;
    return n > 0;
}

bool SavBytecodeDecoder::Take(unsigned char* to) {
    std::size_t have = 0;
    while (have < 8) {
        if (at_ == end_ && !Refill()) {
            return false;
        }
        const std::size_t n = std::min<std::size_t>(8 - have, static_cast<std::size_t>(end_ - at_));
        if (to != nullptr) {
            std::memcpy(to + have, at_, n);
        }
        at_ += n;
        have += n;
    }
    return true;
}

std::size_t SavBytecodeDecoder::Decode(unsigned char* out, std::size_t stride, std::size_t n) {
    // The stream position and the command block live in locals (a store into a record may alias any
    // member, which the loop would load again); Take, which refills, sees them written back.
    const std::size_t segments = slot_of_.size();
    const int32_t* slot_of = slot_of_.data();
    const uint64_t* value_of = value_of_;
    const unsigned char* at = at_;
    const unsigned char* end = end_;
    std::size_t next = next_;
    static_assert(std::endian::native == std::endian::little, "command i is byte i of the word");
    uint64_t command = 0;
    std::memcpy(&command, command_, 8);
    const auto take = [&](unsigned char* to) {
        if (end - at >= 8) {
            if (to != nullptr) {
                std::memcpy(to, at, 8);
            }
            at += 8;
            return true;
        }
        at_ = at;
        end_ = end;
        const bool ok = Take(to);
        at = at_;
        end = end_;
        return ok;
    };
    std::size_t r = 0;
    for (; r < n && !ended_; ++r) {
        unsigned char* record = out + r * stride;
        for (std::size_t s = 0; s < segments;) {
            if (next == 8) {
                unsigned char block[8];
                if (!take(block)) {
                    ended_ = true;
                    break;
                }
                std::memcpy(&command, block, 8);
                next = 0;
            }
            const auto code = static_cast<unsigned char>(command >> (8 * next));
            ++next;
            const int32_t slot = slot_of[s];
            if (code == kSkip) {
                continue;
            }
            if (code == kLiteral) {
                if (!take(slot >= 0 ? record + 8 * static_cast<std::size_t>(slot) : nullptr)) {
                    ended_ = true;
                    break;
                }
            } else if (code == kEnd) {
                ended_ = true;
                break;
            } else if (slot >= 0) {
                std::memcpy(record + 8 * static_cast<std::size_t>(slot), &value_of[code], 8);
            }
            ++s;
        }
        if (ended_) {
            break;
        }
    }
    at_ = at;
    end_ = end;
    next_ = next;
    std::memcpy(command_, &command, 8);
    return r;
}

} // namespace hostk::data
