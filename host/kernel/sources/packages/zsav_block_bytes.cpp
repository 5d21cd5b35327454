// The bytes of a .zsav file's zlib blocks as the decoding threads take them (zsav_block_bytes.hpp).
#include "sources/packages/zsav_block_bytes.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fmt/format.h>

namespace hostk::data {

namespace {

// The inflated bytes a block not held gives at a time: a thread's whole share of it.
constexpr std::size_t kWindowBytes = std::size_t{64} << 10;

std::atomic<std::size_t> g_test_window{0};

//! Follows the guess's chain on over the command blocks that lie whole in the bytes p, which hold the
//! stream from offset base to end (the chain's next command block lies at or after base); the first
//! trace command blocks are noted.
template <bool kPopcount>
[[gnu::always_inline]] inline void FollowWith(Guess& g, const unsigned char* p, uint64_t base, uint64_t end,
                                              std::size_t trace) {
    using bytecode::BytesEqual;
    using bytecode::CountMarked;
    uint64_t at = g.exit;
    uint64_t codes = g.codes;
    // The chain's first command blocks noted, then the rest followed in locals alone (a store into the
    // notes would hold up the next load of the chain).
    while (!g.ended && g.at.size() < trace && at + 8 <= end) {
        uint64_t w = 0;
        std::memcpy(&w, p + (at - base), 8);
        g.at.push_back(at);
        g.done.push_back(codes);
        if (BytesEqual(w, bytecode::kEnd) != 0) {
            g.ended = true;
            break;
        }
        codes += 8 - CountMarked<kPopcount>(BytesEqual(w, bytecode::kSkip));
        at += 8 + 8 * CountMarked<kPopcount>(BytesEqual(w, bytecode::kLiteral));
    }
    while (!g.ended && at + 8 <= end) {
        uint64_t w = 0;
        std::memcpy(&w, p + (at - base), 8);
        if (BytesEqual(w, bytecode::kEnd) != 0) {
            g.ended = true;
            break;
        }
        codes += 8 - CountMarked<kPopcount>(BytesEqual(w, bytecode::kSkip));
        at += 8 + 8 * CountMarked<kPopcount>(BytesEqual(w, bytecode::kLiteral));
    }
    g.codes = codes;
    g.exit = at;
}

[[gnu::target("popcnt")]] void FollowPopcount(Guess& g, const unsigned char* p, uint64_t base, uint64_t end,
                                              std::size_t trace) {
    FollowWith<true>(g, p, base, end, trace);
}

} // namespace

void SetZlibWindowForTesting(std::size_t bytes) {
    g_test_window.store(bytes);
}

std::size_t ZlibWindowBytes() {
    const std::size_t forced = g_test_window.load();
    return forced != 0 ? forced : kWindowBytes;
}

void Follow(Guess& g, const unsigned char* p, uint64_t base, uint64_t end, std::size_t trace) {
    if (bytecode::HasPopcount()) {
        FollowPopcount(g, p, base, end, trace);
    } else {
        FollowWith<false>(g, p, base, end, trace);
    }
}

ZlibInflater& BlockTools::Inflater() {
    if (inflater == nullptr) {
        inflater = std::make_unique<ZlibInflater>();
    }
    return *inflater;
}

Reinflated::Reinflated(int fd, const ZlibBlock& block, std::size_t b, std::size_t blocks, uint64_t from,
                       BlockTools& tools)
    : inflater_(tools.Inflater()), window_(tools.window), from_(from), b_(b), blocks_(blocks) {
    window_.resize(ZlibWindowBytes());
    inflater_.Start(fd, block);
}

std::pair<std::span<const unsigned char>, uint64_t> Reinflated::Next() {
    for (;;) {
        std::size_t got = 0;
        if (!inflater_.Next(window_.data(), window_.size(), got)) {
            throw DamagedStream(
                fmt::format("the compressed block {} of {} cannot be inflated", b_ + 1, blocks_));
        }
        if (got == 0) {
            return {{}, inflater_.Given()};
        }
        const uint64_t first = inflater_.Given() - got;
        if (inflater_.Given() > from_) {
            const auto skip = static_cast<std::size_t>(std::max(from_, first) - first);
            return {{window_.data() + skip, got - skip}, first + skip};
        }
    }
}

UnitBytes::UnitBytes(int fd, const PackageLayout& layout, std::vector<Part> parts, BlockTools& tools)
    : fd_(fd), layout_(layout), parts_(std::move(parts)), tools_(tools) {}

std::pair<const unsigned char*, std::size_t> UnitBytes::Next() {
    while (next_ < parts_.size()) {
        const Part& p = parts_[next_];
        if (!kept_given_) {
            kept_given_ = true;
            if (p.from < p.bytes.size()) {
                return {p.bytes.data() + p.from, p.bytes.size() - p.from};
            }
        }
        if (!p.whole) {
            if (!again_) {
                again_.emplace(fd_, layout_.blocks[p.block], p.block, layout_.blocks.size(),
                               std::max<uint64_t>(p.from, p.bytes.size()), tools_);
            }
            const std::span<const unsigned char> s = again_->Next().first;
            if (!s.empty()) {
                return {s.data(), s.size()};
            }
            again_.reset();
        }
        ++next_;
        kept_given_ = false;
    }
    return {nullptr, 0};
}

} // namespace hostk::data
