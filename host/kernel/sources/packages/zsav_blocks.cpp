// The cases of a .zsav file decoded on several threads (zsav_blocks.hpp).
#include "sources/packages/zsav_blocks.hpp"

#include "sources/packages/zlib_inflater.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace hostk::data {

namespace {

// The inflated bytes of the blocks held at once, at most, besides those one case spans: each block is about
// 4 MB inflated in the files SPSS, PSPP and ReadStat write, so 11 or 12 blocks, of which 9 or 10 inflate at
// a time (their compressed bytes are read a piece at a time, not held). Each block held adds its bytes to
// the peak memory (J1 from the 10M-case files: about 33 MB and 4.5 MB a block, against 46 MB from the CSV
// file).
constexpr std::size_t kHeldBytes = std::size_t{50} << 20;

std::atomic<std::size_t> g_test_blocks_held{0};
std::atomic<std::size_t> g_guesses_met{0};

//! The inflated blocks a unit's cases lie in, the first from the unit's start on.
class BlockBytes : public ByteSource {
  public:
    explicit BlockBytes(std::vector<std::span<const unsigned char>> spans) : spans_(std::move(spans)) {}
    std::pair<const unsigned char*, std::size_t> Next() override {
        while (next_ < spans_.size()) {
            const std::span<const unsigned char> s = spans_[next_++];
            if (!s.empty()) {
                return {s.data(), s.size()};
            }
        }
        return {nullptr, 0};
    }

  private:
    std::vector<std::span<const unsigned char>> spans_;
    std::size_t next_ = 0;
};

//! A block's chain of command blocks followed as if one began at the first multiple of 8 of the stream in
//! it (a guess), over the command blocks that lie whole in it: the offsets of its first command blocks
//! with the segments counted before each, the segments of the whole chain and where it leaves the block.
//! Once the true chain meets one of those command blocks, the two go on together to the exit.
struct Guess {
    std::vector<uint64_t> at;
    std::vector<uint64_t> done;
    uint64_t codes = 0;
    uint64_t exit = 0;
    bool ended = false; // a command 252: nothing to jump by
};

template <bool kPopcount>
[[gnu::always_inline]] inline Guess FollowWith(const unsigned char* p, uint64_t base, uint64_t end,
                                               std::size_t trace) {
    using bytecode::BytesEqual;
    using bytecode::CountMarked;
    Guess g;
    g.at.reserve(trace);
    g.done.reserve(trace);
    uint64_t at = (base + 7) / 8 * 8;
    uint64_t codes = 0;
    // The chain's first command blocks noted, then the rest followed in locals alone (a store into the
    // notes would hold up the next load of the chain).
    for (std::size_t noted = 0; at + 8 <= end; ++noted) {
        uint64_t w = 0;
        std::memcpy(&w, p + (at - base), 8);
        if (noted < trace) {
            g.at.push_back(at);
            g.done.push_back(codes);
        }
        if (BytesEqual(w, bytecode::kEnd) != 0) {
            g.ended = true;
            break;
        }
        codes += 8 - CountMarked<kPopcount>(BytesEqual(w, bytecode::kSkip));
        at += 8 + 8 * CountMarked<kPopcount>(BytesEqual(w, bytecode::kLiteral));
        if (noted + 1 == trace) {
            break;
        }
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
    return g;
}

[[gnu::target("popcnt")]] Guess FollowPopcount(const unsigned char* p, uint64_t base, uint64_t end,
                                               std::size_t trace) {
    return FollowWith<true>(p, base, end, trace);
}

Guess Follow(const unsigned char* p, uint64_t base, uint64_t end, std::size_t trace) {
    return bytecode::HasPopcount() ? FollowPopcount(p, base, end, trace)
                                   : FollowWith<false>(p, base, end, trace);
}

//! The work of the threads: inflating the blocks, scanning them in order, decoding the units.
class ZlibPipeline {
  public:
    ZlibPipeline(int fd, const PackageLayout& layout, const std::vector<int32_t>& slot_of, unsigned threads,
                 const UnitDecode& decode)
        : fd_(fd), layout_(layout), slot_of_(slot_of), decode_(decode),
          scanner_(layout.record_bytes / 8, layout.rows, 0), blocks_(layout.blocks.size()), bytes_(blocks_),
          guesses_(blocks_), state_(blocks_, State::Waiting), holds_(blocks_, 0), inflate_end_(blocks_) {
        base_.reserve(blocks_ + 1);
        uint64_t at = 0;
        std::size_t smallest = std::numeric_limits<std::size_t>::max();
        std::size_t largest = 1;
        for (std::size_t b = 0; b < blocks_; ++b) {
            base_.push_back(at);
            at += layout.blocks[b].uncompressed;
            largest = std::max<std::size_t>(largest, layout.blocks[b].uncompressed);
            if (b + 1 < blocks_ && layout.blocks[b].uncompressed > 0) { // the last block may be short
                smallest = std::min<std::size_t>(smallest, layout.blocks[b].uncompressed);
            }
        }
        base_.push_back(at);
        // The blocks the scan holds while it looks for the next unit's start: those one case's bytes may
        // span (its segments and their commands), and the blocks it starts and ends in. Fewer would leave
        // the scan waiting for a block that no free place can take. Empty blocks are not counted.
        const std::size_t case_bytes = layout.record_bytes + (layout.record_bytes / 8 + 7) / 8 * 8;
        const std::size_t spanned = smallest == std::numeric_limits<std::size_t>::max()
                                        ? blocks_
                                        : (case_bytes + smallest - 1) / smallest;
        const std::size_t forced = g_test_blocks_held.load();
        const std::size_t held =
            std::min<std::size_t>(std::size_t{threads} + 2, std::max<std::size_t>(3, kHeldBytes / largest));
        held_limit_ = std::max<std::size_t>(3 + std::min(spanned, blocks_), forced != 0 ? forced : held);
        // Two fewer threads than blocks held: more would only wait for a free place. Every thread the
        // process may use, up to that: with the scan passing over a few command blocks a block, more
        // threads were faster even on a loaded machine (J1 from the 10M-case files at a load of 11 on 15
        // CPUs: 0.17 and 0.25 s on 6 threads, 0.15 and 0.18 s on 7, 0.13 on 10, 0.12 on 15). It was not so
        // while the scan passed over every byte of every block, in order.
        threads_ = static_cast<unsigned>(std::clamp<std::size_t>(held - 2, 1, std::max(threads, 1U)));
        // On one or two threads the guesses would only add their work: one decoder takes the blocks in
        // order instead, its own scan, and inflates while it waits for one.
        in_order_ = threads_ <= 2;
    }

    std::vector<compact::RowRange> Run() {
        if (scanner_.Finished()) { // no cases
            return {};
        }
        if (blocks_ == 0) {
            throw DamagedStream(fmt::format("0 of its {} cases could be read", layout_.rows));
        }
        if (in_order_) {
            return RunInOrder();
        }
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads_; ++t) {
            try {
                pool.emplace_back([this] { Work(); });
            } catch (const std::exception&) {
                break; // no thread could start: fewer threads do the work
            }
        }
        Work();
        for (std::thread& t : pool) {
            t.join();
        }
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
        std::vector<compact::RowRange> units;
        units.reserve(units_.size());
        for (const Unit& u : units_) {
            units.push_back({u.first_case, u.count});
        }
        return units;
    }

  private:
    enum class State : uint8_t { Waiting, Inflating, Ready, Released };

    //! A thread's inflater, made when the thread first inflates a block.
    using Inflater = std::unique_ptr<ZlibInflater>;

    //! The inflated blocks in order, for the one decoder of RunInOrder.
    class InOrderBytes : public ByteSource {
      public:
        explicit InOrderBytes(ZlibPipeline& pipeline) : pipeline_(pipeline) {}
        std::pair<const unsigned char*, std::size_t> Next() override {
            return pipeline_.NextInOrder(inflater_);
        }

      private:
        ZlibPipeline& pipeline_;
        Inflater inflater_;
    };

    //! Every case decoded as one unit by the calling thread from the blocks in order, while the other
    //! threads inflate.
    std::vector<compact::RowRange> RunInOrder() {
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads_; ++t) {
            try {
                pool.emplace_back([this] { Work(); });
            } catch (const std::exception&) {
                break; // no thread could start: the decoder inflates alone
            }
        }
        try {
            SavBytecodeDecoder decoder(std::make_unique<InOrderBytes>(*this), layout_, slot_of_, 0);
            decode_(0, {0, layout_.rows}, decoder);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            Fail(std::current_exception());
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            decoded_in_order_ = true;
            changed_.notify_all();
        }
        for (std::thread& t : pool) {
            t.join();
        }
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
        return {{0, layout_.rows}};
    }

    //! The next block in order with bytes, once inflated (inflating blocks while it waits); the block
    //! before, which the decoder has passed, is given back.
    std::pair<const unsigned char*, std::size_t> NextInOrder(Inflater& inflater) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (next_in_order_ > 0) {
            const std::size_t b = next_in_order_ - 1;
            state_[b] = State::Released;
            spare_.push_back(std::move(bytes_[b]));
            bytes_[b] = {};
            held_ -= layout_.blocks[b].uncompressed > 0 ? 1 : 0;
            Wake();
        }
        while (next_in_order_ < blocks_) {
            if (failed_) {
                throw DamagedStream("stopped"); // another thread's failure is the one reported
            }
            const std::size_t b = next_in_order_;
            if (state_[b] == State::Ready) {
                ++next_in_order_;
                if (bytes_[b].empty()) {
                    state_[b] = State::Released;
                    continue;
                }
                return {bytes_[b].data(), bytes_[b].size()};
            }
            if (next_inflate_ < inflate_end_ && held_ < held_limit_) {
                InflateNext(lock, inflater);
            } else {
                changed_.wait(lock);
            }
        }
        return {nullptr, 0};
    }

    //! Everything is done: every unit decoded, or the one decoder of RunInOrder has returned.
    bool Finished() const { return in_order_ ? decoded_in_order_ : scanned_ && decoded_ == units_.size(); }
    struct Unit {
        BytecodeStart start;
        std::size_t first_case = 0;
        std::size_t count = 0;
        std::size_t first_block = 0;
        std::size_t last_block = 0;
    };

    static std::vector<unsigned char> Spare(std::vector<std::vector<unsigned char>>& spare) {
        std::vector<unsigned char> v;
        if (!spare.empty()) {
            v = std::move(spare.back());
            spare.pop_back();
        }
        return v;
    }

    //! The block whose inflated bytes hold the stream's byte at offset (the last for the stream's end).
    std::size_t BlockOf(uint64_t offset) const {
        const auto after = std::upper_bound(base_.begin(), base_.end() - 1, offset);
        return static_cast<std::size_t>(after - base_.begin()) - 1;
    }

    //! Takes on tasks until the work is done or has failed: scanning first (everything waits for it), then
    //! decoding (which gives blocks back), then inflating.
    void Work() {
        Inflater inflater;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!failed_ && !Finished()) {
            try {
                if (!in_order_ && !scanning_ && !scanned_ && next_scan_ < blocks_ &&
                    state_[next_scan_] == State::Ready) {
                    ScanNext(lock);
                } else if (!ready_.empty()) {
                    DecodeNext(lock);
                } else if (next_inflate_ < inflate_end_ && held_ < held_limit_) {
                    InflateNext(lock, inflater);
                } else {
                    changed_.wait(lock);
                }
            } catch (...) {
                if (!lock.owns_lock()) {
                    lock.lock();
                }
                Fail(std::current_exception());
            }
        }
        changed_.notify_all();
    }

    //! Wakes as many waiting threads as there are tasks to take: an event makes a few, and waking every
    //! thread on each one crowded them at the lock on a loaded machine.
    void Wake() {
        if (Finished() || in_order_) { // the decoder in order waits for one block in particular
            changed_.notify_all();
            return;
        }
        std::size_t tasks = ready_.size();
        if (!scanning_ && !scanned_ && next_scan_ < blocks_ && state_[next_scan_] == State::Ready) {
            ++tasks;
        }
        if (next_inflate_ < inflate_end_ && held_ < held_limit_) {
            tasks += std::min(held_limit_ - held_, inflate_end_ - next_inflate_);
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(tasks, threads_); ++i) {
            changed_.notify_one();
        }
    }

    void Fail(std::exception_ptr e) {
        if (!failed_) {
            failed_ = true;
            failure_ = std::move(e);
        }
        changed_.notify_all();
    }

    void InflateNext(std::unique_lock<std::mutex>& lock, Inflater& inflater) {
        const std::size_t b = next_inflate_++;
        held_ += layout_.blocks[b].uncompressed > 0 ? 1 : 0;
        state_[b] = State::Inflating;
        // Buffers are passed on from block to block: a block held has one for its bytes.
        std::vector<unsigned char> out = Spare(spare_);
        lock.unlock();
        const ZlibBlock& block = layout_.blocks[b];
        if (inflater == nullptr) {
            inflater = std::make_unique<ZlibInflater>();
        }
        out.resize(block.uncompressed);
        const bool ok = inflater->Inflate(fd_, block, out.data());
        Guess guess;
        if (ok && !in_order_) { // while the bytes are at hand
            guess = Follow(out.data(), base_[b], base_[b + 1], 64 + layout_.record_bytes / 32);
        }
        lock.lock();
        guesses_[b] = std::move(guess);
        if (!ok) {
            throw DamagedStream(
                fmt::format("the compressed block {} of {} cannot be inflated", b + 1, blocks_));
        }
        bytes_[b] = std::move(out);
        state_[b] = State::Ready;
        QueueEnded();
        Wake();
    }

    void ScanNext(std::unique_lock<std::mutex>& lock) {
        const std::size_t b = next_scan_;
        scanning_ = true;
        lock.unlock();
        found_.clear();
        ScanBlock(b);
        lock.lock();
        guesses_[b] = {};
        scanning_ = false;
        ++next_scan_;
        for (const BytecodeScanner::Found& f : found_) {
            if (!units_.empty()) {
                End(units_.back(), f.case_number, f.before_ends);
            }
            Unit u;
            u.start = f.start;
            u.first_case = f.case_number;
            u.first_block = BlockOf(f.start.offset);
            units_.push_back(u);
        }
        if (scanner_.Finished()) {
            End(units_.back(), layout_.rows, std::min(scanner_.End(), base_.back()));
            scanned_ = true;
            inflate_end_ = std::max(next_inflate_, units_.back().last_block + 1);
        } else if (scanner_.Stopped() || next_scan_ == blocks_) {
            throw DamagedStream(
                fmt::format("{} of its {} cases could be read", scanner_.Cases(), layout_.rows));
        }
        QueueEnded();
        Release();
        Wake();
    }

    //! Scans block b from where the true chain of command blocks enters it until it has found the case
    //! start looked for in the block (if any) and meets the block's guess; from there the guess's count
    //! holds, and the scan goes on from where the guess leaves the block. Without a meeting among the
    //! guess's first command blocks (or with a guess that met a command 252, or the data's last case in
    //! reach) the block is scanned whole.
    void ScanBlock(std::size_t b) {
        const unsigned char* p = bytes_[b].data();
        const std::size_t n = bytes_[b].size();
        const uint64_t base = base_[b];
        const Guess& g = guesses_[b];
        // Bytes scanned at a time until the chains meet: a command block and its literals at most.
        constexpr std::size_t kStep = 72;
        std::size_t pos = 0;
        bool piece = true;
        while (!g.ended && !g.at.empty() && pos < n && base + pos <= g.at.back()) {
            const std::size_t step = std::min(kStep, n - pos);
            scanner_.Scan(p + pos, step, base + pos, found_, piece);
            piece = false;
            pos += step;
            if (!scanner_.MayJump()) {
                continue;
            }
            const uint64_t next = scanner_.NextBlock(base + pos);
            const auto it = std::lower_bound(g.at.begin(), g.at.end(), next);
            if (it == g.at.end() || *it != next) {
                continue;
            }
            const uint64_t done =
                scanner_.Done() + g.codes - g.done[static_cast<std::size_t>(it - g.at.begin())];
            if (done >= scanner_.Total()) {
                break; // the last case ends in this block: scanned to its end
            }
            g_guesses_met.fetch_add(1, std::memory_order_relaxed);
            if (g.exit >= base + n) {
                scanner_.JumpTo(done, g.exit - (base + n));
                return;
            }
            scanner_.JumpTo(done, 0);
            pos = static_cast<std::size_t>(g.exit - base);
            break;
        }
        if (pos < n || piece) {
            scanner_.Scan(p + pos, n - pos, base + pos, found_, piece);
        }
    }

    //! The unit's last case is the one before case next, and its bytes end at offset ends.
    void End(Unit& u, uint64_t next, uint64_t ends) {
        u.count = static_cast<std::size_t>(next) - u.first_case;
        u.last_block = std::max(u.first_block, BlockOf(ends == 0 ? 0 : ends - 1));
        for (std::size_t b = u.first_block; b <= u.last_block; ++b) {
            ++holds_[b];
        }
        waiting_.push_back(static_cast<std::size_t>(&u - units_.data()));
    }

    //! The units whose last case is known and whose blocks are all inflated are ready to decode.
    void QueueEnded() {
        for (auto w = waiting_.begin(); w != waiting_.end();) {
            const Unit& u = units_[*w];
            bool inflated = true;
            for (std::size_t b = u.first_block; b <= u.last_block && inflated; ++b) {
                inflated = state_[b] == State::Ready;
            }
            if (inflated) {
                ready_.push_back(*w);
                w = waiting_.erase(w);
            } else {
                ++w;
            }
        }
    }

    void DecodeNext(std::unique_lock<std::mutex>& lock) {
        const std::size_t k = ready_.front();
        ready_.pop_front();
        const Unit u = units_[k];
        std::vector<std::span<const unsigned char>> spans;
        for (std::size_t b = u.first_block; b <= u.last_block; ++b) {
            const std::size_t from =
                b == u.first_block ? static_cast<std::size_t>(u.start.offset - base_[b]) : 0;
            spans.emplace_back(bytes_[b].data() + from, bytes_[b].size() - from);
        }
        lock.unlock();
        SavBytecodeDecoder decoder(std::make_unique<BlockBytes>(std::move(spans)), layout_, slot_of_,
                                   u.start.skip);
        decode_(k, {u.first_case, u.count}, decoder);
        lock.lock();
        for (std::size_t b = u.first_block; b <= u.last_block; ++b) {
            --holds_[b];
        }
        ++decoded_;
        Release();
        Wake();
    }

    //! Gives back the inflated blocks that nothing needs any more: the scan has passed them, no unit to
    //! decode lies in them, and the unit whose end the scan looks for does not start in or before them.
    void Release() {
        const bool open = !scanned_ && !units_.empty();
        const std::size_t open_from = open ? units_.back().first_block : blocks_;
        const std::size_t scanned_to = scanned_ ? blocks_ : next_scan_;
        for (std::size_t b = lowest_; b < std::min(scanned_to, open_from); ++b) {
            if (state_[b] == State::Ready && holds_[b] == 0) {
                state_[b] = State::Released;
                spare_.push_back(std::move(bytes_[b]));
                bytes_[b] = {};
                held_ -= layout_.blocks[b].uncompressed > 0 ? 1 : 0;
            }
        }
        while (lowest_ < blocks_ && state_[lowest_] == State::Released) {
            ++lowest_;
        }
    }

    int fd_;
    const PackageLayout& layout_;
    const std::vector<int32_t>& slot_of_;
    const UnitDecode& decode_;
    BytecodeScanner scanner_; // the scanning thread's alone
    std::vector<BytecodeScanner::Found> found_;
    std::size_t blocks_;
    std::vector<uint64_t> base_; // where each block starts in the stream; the stream's end last
    unsigned threads_ = 1;
    bool in_order_ = false; // one decoder takes the blocks in order (RunInOrder)

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<unsigned char>> bytes_; // each block's inflated bytes, while held
    std::vector<Guess> guesses_;                    // each block's guess, from its inflating to its scan
    std::vector<std::vector<unsigned char>> spare_; // buffers given back, for the next blocks
    std::vector<State> state_;
    std::vector<unsigned> holds_; // per block, the ended units not yet decoded that lie in it
    std::size_t held_ = 0;        // blocks inflating or inflated, not given back (empty ones not counted)
    std::size_t held_limit_ = 3;
    std::size_t next_inflate_ = 0;
    std::size_t inflate_end_;
    std::size_t next_scan_ = 0;
    std::size_t lowest_ = 0; // the first block not given back
    bool scanning_ = false;
    bool scanned_ = false;
    std::size_t next_in_order_ = 0; // RunInOrder: the next block its decoder takes
    bool decoded_in_order_ = false;
    std::vector<Unit> units_;
    std::vector<std::size_t> waiting_; // ended units waiting for a block to be inflated
    std::deque<std::size_t> ready_;
    std::size_t decoded_ = 0;
    bool failed_ = false;
    std::exception_ptr failure_;
};

} // namespace

void SetZlibBlocksHeldForTesting(std::size_t blocks) {
    g_test_blocks_held.store(blocks);
}

std::size_t ZlibGuessesMet() {
    return g_guesses_met.load();
}

std::vector<compact::RowRange> DecodeZlibBlocks(int fd, const PackageLayout& layout,
                                                const std::vector<int32_t>& slot_of, unsigned threads,
                                                const UnitDecode& decode) {
    return ZlibPipeline(fd, layout, slot_of, threads, decode).Run();
}

} // namespace hostk::data
