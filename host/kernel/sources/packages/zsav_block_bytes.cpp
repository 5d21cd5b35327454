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

//! One step of a chain in locals: the command block at at (which lies whole in the bytes p, the stream
//! from offset base on) is passed and its segments counted; false at a command 252 (at left there).
template <bool kPopcount>
[[gnu::always_inline]] inline bool Step(const unsigned char* p, uint64_t base, uint64_t& at,
                                        uint64_t& codes) {
    using bytecode::BytesEqual;
    using bytecode::CountMarked;
    uint64_t w = 0;
    std::memcpy(&w, p + (at - base), 8);
    if (BytesEqual(w, bytecode::kEnd) != 0) {
        return false;
    }
    codes += 8 - CountMarked<kPopcount>(BytesEqual(w, bytecode::kSkip));
    at += 8 + 8 * CountMarked<kPopcount>(BytesEqual(w, bytecode::kLiteral));
    return true;
}

//! The guess's first trace command blocks noted, as far as the bytes p (the stream from base to end) hold
//! them.
template <bool kPopcount>
[[gnu::always_inline]] inline void NoteWith(Guess& g, const unsigned char* p, uint64_t base, uint64_t end,
                                            std::size_t trace) {
    while (!g.ended && g.at.size() < trace && g.exit + 8 <= end) {
        g.at.push_back(g.exit);
        g.done.push_back(g.codes);
        g.ended = !Step<kPopcount>(p, base, g.exit, g.codes);
    }
}

//! Follows the guess's chain on over the command blocks that lie whole in the bytes p, which hold the
//! stream from offset base to end (the chain's next command block lies at or after base); the first
//! trace command blocks are noted.
template <bool kPopcount>
[[gnu::always_inline]] inline void FollowWith(Guess& g, const unsigned char* p, uint64_t base, uint64_t end,
                                              std::size_t trace) {
    NoteWith<kPopcount>(g, p, base, end, trace);
    // The rest followed in locals alone (a store into the notes would hold up the next load of the chain).
    uint64_t at = g.exit;
    uint64_t codes = g.codes;
    bool ended = g.ended;
    while (!ended && at + 8 <= end) {
        ended = !Step<kPopcount>(p, base, at, codes);
    }
    g.ended = ended;
    g.codes = codes;
    g.exit = at;
}

// Blocks from this size on are followed as two chains at once (FollowWhole).
constexpr std::size_t kTwoChainsFrom = std::size_t{256} << 10;

//! Follow over a whole block as two chains at once: the guess's own from the block's start, and a second
//! guess from the first multiple of 8 past the block's middle. Each step of a chain waits for the one
//! before (the load of its command block, the count of its literals), so a second chain in the same loop
//! takes the processor's idle cycles. Once the first chain has reached the second's first noted command
//! blocks it meets one of them (the chains fall in step within a few command blocks, as the scan meets a
//! guess): from there the second's count and exit hold. Without a meeting it goes on alone, as Follow does.
template <bool kPopcount>
[[gnu::always_inline]] inline void FollowWholeWith(Guess& g, const unsigned char* p, uint64_t base,
                                                   uint64_t end, std::size_t trace) {
    NoteWith<kPopcount>(g, p, base, end, trace);
    Guess h;
    h.exit = (base + (end - base) / 2 + 7) / 8 * 8;
    NoteWith<kPopcount>(h, p, base, end, trace);
    if (g.ended || h.at.empty() || g.exit >= h.at.front()) {
        FollowWith<kPopcount>(g, p, base, end, trace);
        return;
    }
    uint64_t a = g.exit;
    uint64_t a_codes = g.codes;
    uint64_t b = h.exit;
    uint64_t b_codes = h.codes;
    bool b_on = !h.ended;
    const uint64_t a_stop = h.at.front();
    // Both chains while the first is short of the second's notes and the second has bytes.
    while (b_on && a < a_stop && b + 8 <= end) {
        if (!Step<kPopcount>(p, base, a, a_codes)) {
            g.ended = true;
            break;
        }
        b_on = Step<kPopcount>(p, base, b, b_codes);
    }
    while (!g.ended && a < a_stop) {
        if (!Step<kPopcount>(p, base, a, a_codes)) {
            g.ended = true;
        }
    }
    while (b_on && b + 8 <= end) {
        b_on = Step<kPopcount>(p, base, b, b_codes);
    }
    g.exit = a;
    g.codes = a_codes;
    if (g.ended) {
        return;
    }
    // The first chain among the second's notes: met, or on alone.
    std::size_t j = 0;
    while (g.exit <= h.at.back()) {
        while (h.at[j] < g.exit) {
            ++j;
        }
        if (h.at[j] == g.exit) {
            g.codes += b_codes - h.done[j];
            g.exit = b;
            g.ended = !b_on && b + 8 <= end; // the second chain stopped at a command 252
            return;
        }
        if (!Step<kPopcount>(p, base, g.exit, g.codes)) {
            g.ended = true;
            return;
        }
    }
    FollowWith<kPopcount>(g, p, base, end, trace);
}

[[gnu::target("popcnt")]] void FollowWholePopcount(Guess& g, const unsigned char* p, uint64_t base,
                                                   uint64_t end, std::size_t trace) {
    FollowWholeWith<true>(g, p, base, end, trace);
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

void FollowWhole(Guess& g, const unsigned char* p, uint64_t base, uint64_t end, std::size_t trace) {
    if (end - base < kTwoChainsFrom) {
        Follow(g, p, base, end, trace);
    } else if (bytecode::HasPopcount()) {
        FollowWholePopcount(g, p, base, end, trace);
    } else {
        FollowWholeWith<false>(g, p, base, end, trace);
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
