// The decoder of compressed SPSS system files (sav_bytecode.hpp).
#include "sources/packages/sav_bytecode.hpp"

#include "hostkernel/user_error.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace hostk::data {

namespace {

using bytecode::kEnd;
using bytecode::kLiteral;
using bytecode::kReadBytes;
using bytecode::kSkip;
// Stands for a segment of eight spaces; the constructor enters it in value_of_.
constexpr unsigned char kBlanks = 254;
constexpr unsigned char kSystemMissing = 255;
// The marks of BytesEqual in every byte.
constexpr uint64_t kMarks = 0x8080808080808080ULL;

//! A file's bytes from an offset on, a block at a time.
class FileByteSource : public ByteSource {
  public:
    FileByteSource(int fd, uint64_t from) : fd_(fd), at_(from), buffer_(kReadBytes) {}
    std::pair<const unsigned char*, std::size_t> Next() override {
        // pread takes its offset from at_ and leaves the descriptor's own position alone, so
        // several sources can read one fd side by side. The pointer handed out leads into buffer_,
        // which the following call overwrites.
        const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at_));
        if (got <= 0) {
            return {nullptr, 0};
        }
        at_ += static_cast<uint64_t>(got);
        return {buffer_.data(), static_cast<std::size_t>(got)};
    }

  private:
    int fd_;
    uint64_t at_;
    std::vector<unsigned char> buffer_;
};

// Can only turn the POPCNT form off: HasPopcount still asks the CPU, so true does not force the
// form on a CPU without it.
std::atomic<bool> g_use_popcount{true};

} // namespace

bool bytecode::HasPopcount() {
    static const bool has = __builtin_cpu_supports("popcnt") != 0;
    return has && g_use_popcount.load(std::memory_order_relaxed);
}

void SetPopcountForTesting(bool use) {
    g_use_popcount.store(use);
}

std::unique_ptr<ByteSource> FileBytes(int fd, uint64_t from) {
    return std::make_unique<FileByteSource>(fd, from);
}

SavBytecodeDecoder::SavBytecodeDecoder(std::unique_ptr<ByteSource> source, const PackageLayout& layout,
                                       std::vector<int32_t> slot_of, uint8_t skip)
    : source_(std::move(source)), slot_of_(std::move(slot_of)) {
    // Values are kept in the file's byte order, so Decode copies a number command's 8 bytes as it
    // copies a literal's, with no swap in its loop.
    const auto bytes = [&](double v) {
        const auto u = std::bit_cast<uint64_t>(v);
        return layout.big_endian ? __builtin_bswap64(u) : u;
    };
    // With a bias of 100, command 103 stands for 3.0 and command 1 for -99.0.
    for (int code = 1; code < kEnd; ++code) {
        value_of_[code] = bytes(static_cast<double>(code) - layout.bias);
    }
    uint64_t blanks = 0;
    std::memset(&blanks, ' ', sizeof blanks);
    value_of_[kBlanks] = blanks;
    value_of_[kSystemMissing] = bytes(layout.system_missing);
    const std::size_t segments = slot_of_.size();
    wanted_from_.reserve(segments + 1);
    next_segment_.reserve(segments);
    cases_ended_.reserve(segments);
    // With 3 segments a case and a block starting at s = 2, command 0 is segment 2 of this case,
    // command 1 segment 0 of the next (next_case 1); the block ends 10 / 3 = 3 cases and the next
    // one starts at segment 10 % 3 = 1.
    for (std::size_t s = 0; s < segments; ++s) {
        wanted_from_.push_back(static_cast<uint32_t>(wanted_.size()));
        for (std::size_t i = 0; i < 8; ++i) {
            if (const int32_t slot = slot_of_[(s + i) % segments]; slot >= 0) {
                wanted_.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>((s + i) / segments), slot});
            }
        }
        next_segment_.push_back(static_cast<uint32_t>((s + 8) % segments));
        cases_ended_.push_back(static_cast<uint8_t>((s + 8) / segments));
    }
    // The closing entry, so that wanted_from_[s + 1] exists for the last segment too.
    wanted_from_.push_back(static_cast<uint32_t>(wanted_.size()));
    if (skip > 0) { // the commands of the cases before, and the segments they take from the stream
        if (!Take(command_)) {
            ended_ = true;
            return;
        }
        // Literals of the skipped commands lie between the block and this case's own, so they must
        // be passed here. next_ ends at skip, and Decode goes on within command_.
        for (next_ = 0; next_ < skip; ++next_) {
            if (command_[next_] == kLiteral && !Take(nullptr)) {
                ended_ = true;
                return;
            }
        }
    }
}

using bytecode::BytesBelow;
using bytecode::BytesEqual;
using bytecode::MarkedBytes;

BytecodeScanner::BytecodeScanner(uint64_t segments, uint64_t rows, uint64_t every)
    : segments_(segments), total_(segments * rows), every_(every),
      want_from_(std::numeric_limits<uint64_t>::max()), finished_(total_ == 0) {}

void BytecodeScanner::Resume(uint64_t done) {
    done_ = done;
    const uint64_t step = std::max<uint64_t>(every_, 1) * segments_;
    // Rounds done up to a wanted case's start: with every 10 and 3 segments the step is 30, so 31
    // gives 60, while 30 stays 30. With every 0 the step is one case, but want_ stays false.
    wanted_at_ = (done + step - 1) / step * step;
    want_ = every_ != 0 && wanted_at_ < total_;
    finished_ = done_ >= total_;
}

// One command block at offset at: its segments counted, a wanted case's start noted; the bytes of
// literals that follow it.
[[gnu::always_inline]] inline uint64_t BytecodeScanner::Word(uint64_t w, uint64_t at,
                                                             std::vector<Found>& found) {
    const uint64_t literals = BytesEqual(w, kLiteral);
    if (!want_ && at >= want_from_) { // the first case that starts from here on is wanted
        want_ = true;
        // Rounds up to a whole case: 7 segments counted at 3 a case give 9, the start of case 3.
        wanted_at_ = (done_ + segments_ - 1) / segments_ * segments_;
        want_from_ = std::numeric_limits<uint64_t>::max();
    }
    const uint64_t codes = 8 - MarkedBytes(BytesEqual(w, kSkip));
    // The quick way, for a block in which nothing has to be placed. Reaching total_ is left to the
    // loop below, which sets end_. Equality with wanted_at_ is allowed: with 10 counted, 8 codes
    // and a case wanted at 18, this block takes segments 10 to 17 and the case starts in a later
    // one.
    if (BytesEqual(w, kEnd) == 0 && done_ + codes < total_ && (!want_ || done_ + codes <= wanted_at_)) {
        done_ += codes;
        return 8 * MarkedBytes(literals);
    }
    static_assert(std::endian::native == std::endian::little, "command i is byte i of the word");
    for (std::size_t i = 0; i < 8; ++i) {
        const auto c = static_cast<unsigned char>(w >> (8 * i));
        if (c == kSkip) {
            continue;
        }
        if (done_ == total_ || c == kEnd) {
            finished_ = done_ == total_;
            stopped_ = !finished_;
            // Literals of commands before i still belong to the counted segments; those from i on
            // do not.
            end_ = at + 8 + 8 * MarkedBytes(literals & BytesBelow(i));
            return 0;
        }
        if (want_ && done_ == wanted_at_) {
            // At offset 1000 with i = 3 and two literals before it, the earlier cases end at 1000
            // + 8 + 16 = 1024. When i is 0, they end before this block.
            const uint64_t before = i == 0 ? at : at + 8 + 8 * MarkedBytes(literals & BytesBelow(i));
            found.push_back({{at, static_cast<uint8_t>(i)}, done_ / segments_, before});
            wanted_at_ += every_ * segments_;
            want_ = every_ != 0 && wanted_at_ < total_;
        }
        ++done_;
    }
    // The last segment was taken in this block and at most zeros followed it, so its literals all
    // belong to the data.
    if (done_ == total_) {
        finished_ = true;
        end_ = at + 8 + 8 * MarkedBytes(literals);
        return 0;
    }
    return 8 * MarkedBytes(literals);
}

void BytecodeScanner::Scan(const unsigned char* p, std::size_t n, uint64_t base, std::vector<Found>& found,
                           bool piece) {
    if (finished_ || stopped_) {
        return;
    }
    // A block carried over from the piece before keeps its offset below base, so a case starting
    // in it does not count as one of this piece.
    if (every_ == 0 && !want_ && piece) {
        want_from_ = base;
    }
    // Bytes still pending and a carried block exclude each other: a piece that ends within
    // literals leaves nothing over to carry.
    std::size_t pos = std::min<uint64_t>(pending_, n);
    pending_ -= pos;
    if (carried_ > 0 && pos < n) { // a command block begun in the piece before
        const std::size_t more = std::min(8 - carried_, n - pos);
        std::memcpy(carry_ + carried_, p + pos, more);
        carried_ += more;
        pos += more;
        // The piece was too short to complete the block; the next call adds to carry_.
        if (carried_ < 8) {
            return;
        }
        carried_ = 0;
        uint64_t w = 0;
        std::memcpy(&w, carry_, 8);
        // The block is reported at the offset where it began, in the earlier piece.
        pending_ = Word(w, carry_at_, found);
        if (finished_ || stopped_) {
            return;
        }
        const std::size_t pass = std::min<uint64_t>(pending_, n - pos);
        pos += pass;
        pending_ -= pass;
    }
    while (pos + 8 <= n) {
        uint64_t w = 0;
        std::memcpy(&w, p + pos, 8);
        const uint64_t pass = Word(w, base + pos, found);
        if (finished_ || stopped_) {
            return;
        }
        pos += 8;
        if (pass <= n - pos) {
            pos += pass;
        } else {
            // With 24 bytes of literals to pass and 10 left in the piece, 14 stay pending for the
            // next call.
            pending_ = pass - (n - pos);
            pos = n;
        }
    }
    // Fewer than 8 bytes are left here, the beginning of a command block.
    if (pos < n) {
        carried_ = n - pos;
        carry_at_ = base + pos;
        std::memcpy(carry_, p + pos, carried_);
    }
}

SavBytecodeDecoder::~SavBytecodeDecoder() = default;

// Replaces the piece at hand, so it may be called only once at_ has reached end_.
bool SavBytecodeDecoder::Refill() {
    const auto [p, n] = source_->Next();
    at_ = p;
    end_ = p + n;
    return n > 0;
}

// Gathers one 8-byte segment, across pieces if it is cut; a null target passes over it. On false,
// part of it may already be consumed.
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
    return bytecode::HasPopcount() ? DecodePopcount(out, stride, n) : DecodeWith<false>(out, stride, n);
}

std::size_t SavBytecodeDecoder::DecodePopcount(unsigned char* out, std::size_t stride, std::size_t n) {
    return DecodeWith<true>(out, stride, n);
}

template <bool kPopcount>
[[gnu::always_inline]] inline std::size_t SavBytecodeDecoder::DecodeWith(unsigned char* out,
                                                                         std::size_t stride, std::size_t n) {
    using bytecode::CountMarked;
    // The stream position and the command block live in locals (a store into a record may alias any
    // member, which the loop would load again); Take, which refills, sees them written back.
    const std::size_t segments = slot_of_.size();
    // Cases without segments take nothing from the stream, and the tables indexed by s below are
    // empty.
    if (segments == 0) {
        return n;
    }
    const int32_t* slot_of = slot_of_.data();
    const uint64_t* value_of = value_of_;
    const WantedCommand* wanted = wanted_.data();
    const uint32_t* wanted_from = wanted_from_.data();
    const uint32_t* next_segment = next_segment_.data();
    const uint8_t* cases_ended = cases_ended_.data();
    const unsigned char* at = at_;
    const unsigned char* end = end_;
    std::size_t next = next_;
    static_assert(std::endian::native == std::endian::little, "command i is byte i of the word");
    uint64_t command = 0;
    std::memcpy(&command, command_, 8);
    // Copies from the piece at hand when 8 bytes are there. Otherwise the position goes back to
    // the members for Take and is loaded again, as a refill moves both pointers.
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
    std::size_t r = 0; // the case being decoded
    std::size_t s = 0; // its next segment
    while (r < n && !ended_) {
        // A whole command block at once when it has no 252, its commands 0 come after all its others (the
        // padding of a block that ends a case, as some writers make it), its literals lie in the bytes at
        // hand and its cases are all wanted: only its wanted commands are looked at, the literals passed by
        // their count.
        if (next == 8 && end - at >= 72 && r + cases_ended[s] < n) {
            // The 72 bytes cover the block and up to eight literals, so no copy below needs a
            // bounds check. Keeping r + cases_ended[s] under n leaves a record in out even for the
            // case that the block breaks off in.
            uint64_t w = 0;
            std::memcpy(&w, at, 8);
            const uint64_t zeros = BytesEqual(w, kSkip);
            const auto codes = static_cast<std::size_t>(8 - CountMarked<kPopcount>(zeros));
            // With 6 codes, the marks of zeros must be exactly those of bytes 6 and 7.
            if (BytesEqual(w, kEnd) == 0 && zeros == (kMarks & ~BytesBelow(codes))) {
                const uint64_t literals = BytesEqual(w, kLiteral);
                const unsigned char* data = at + 8;
                // The wanted commands of a start segment are in ascending order, so the first one
                // in the padding ends the loop.
                for (uint32_t k = wanted_from[s]; k < wanted_from[s + 1] && wanted[k].command < codes; ++k) {
                    const WantedCommand c = wanted[k];
                    unsigned char* to =
                        out + (r + c.next_case) * stride + 8 * static_cast<std::size_t>(c.slot);
                    const auto code = static_cast<unsigned char>(w >> (8 * c.command));
                    if (code == kLiteral) {
                        // A literal's place is the count of literals before it: with literals at
                        // commands 0, 2 and 5, command 5 reads data + 16.
                        std::memcpy(to, data + 8 * CountMarked<kPopcount>(literals & BytesBelow(c.command)),
                                    8);
                    } else {
                        std::memcpy(to, &value_of[code], 8);
                    }
                }
                at = data + 8 * CountMarked<kPopcount>(literals);
                if (codes == 8) {
                    r += cases_ended[s];
                    s = next_segment[s];
                } else {
                    // The tables hold for 8 codes only. With 3 segments, s = 2 and 6 codes, s goes
                    // from 8 to 5 to 2 and r rises by 2.
                    for (s += codes; s >= segments; s -= segments) {
                        ++r;
                    }
                }
                continue;
            }
        }
        // One command.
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
        if (code == kSkip) {
            continue;
        }
        const int32_t slot = slot_of[s];
        unsigned char* record = out + r * stride;
        if (code == kLiteral) {
            // An unwanted literal is still taken from the stream, or the next command block would
            // be read from the wrong place.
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
        if (++s == segments) {
            s = 0;
            ++r;
        }
    }
    // s is not kept: r reaches n only in the step above, which sets s to 0, so the next call
    // begins at a case's first segment. A case cut off by the end of the data is not counted in r.
    at_ = at;
    end_ = end;
    next_ = next;
    std::memcpy(command_, &command, 8);
    return r;
}

} // namespace hostk::data
