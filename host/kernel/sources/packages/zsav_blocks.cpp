// The cases of a .zsav file decoded on several threads (zsav_blocks.hpp).
#include "sources/packages/zsav_blocks.hpp"

#include "sources/packages/huge_page_buffer.hpp"
#include "sources/packages/zsav_block_bytes.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace hostk::data {

namespace {

// The inflated bytes of the blocks held at once, at most, besides those one case spans: each block is about
// 4 MB inflated in the files SPSS, PSPP and ReadStat write, so 11 blocks (their compressed bytes are read a
// piece at a time, not held). Each block held adds its bytes to the peak memory (J1 from the 10M-case
// files: about 41 MB and 4 MB a block, 85 MB in all, against 47 MB from the CSV file); the threads past
// those the blocks held keep busy count blocks instead (a thread's window and state, a few hundred KB).
constexpr std::size_t kHeldBytes = std::size_t{47} << 20;

std::atomic<std::size_t> g_test_blocks_held{0};
std::atomic<std::size_t> g_guesses_met{0};
std::atomic<std::size_t> g_blocks_counted{0};

//! Of threads processors, those no other process keeps busy now: the kernel's count of threads running
//! (this one among them) taken from threads; all of them when it cannot be read.
std::size_t IdleProcessors(unsigned threads) {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) {
        return threads;
    }
    unsigned running = 0;
    unsigned total = 0;
    const bool read = std::fscanf(f, "%*f %*f %*f %u/%u", &running, &total) == 2;
    std::fclose(f);
    if (!read || running == 0) {
        return threads;
    }
    return running - 1 >= threads ? 0 : threads - (running - 1);
}

//! The work of the threads: inflating the blocks, scanning them in order, decoding the units.
class ZlibPipeline {
  public:
    ZlibPipeline(int fd, const PackageLayout& layout, const std::vector<int32_t>& slot_of, unsigned threads,
                 const UnitDecode& decode)
        : fd_(fd), layout_(layout), slot_of_(slot_of), decode_(decode),
          scanner_(layout.record_bytes / 8, layout.rows, 0), blocks_(layout.blocks.size()), bytes_(blocks_),
          guesses_(blocks_), tails_(blocks_), state_(blocks_, State::Waiting), holds_(blocks_, 0),
          inflate_end_(blocks_) {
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
        // Two fewer threads than blocks held keep those busy; more threads were faster even on a loaded
        // machine (J1 from the 10M-case files at a load of 11 on 15 CPUs: 0.17 and 0.25 s on 6 threads,
        // 0.15 and 0.18 s on 7, 0.13 on 10). The threads past those count blocks instead (CountNext),
        // which costs each such block a second inflating: worth it on processors that would otherwise be
        // idle, not on those other processes keep busy (at a load of 13: 0.175 s on 9 threads, 0.19 s on
        // 15 of which 6 counted; quiet, 0.12 s on 15). So there are as many as the processors the process
        // may use less the threads other processes run at the start (every one in tests that set the
        // blocks held).
        const std::size_t idle = forced != 0 ? threads : IdleProcessors(threads);
        threads_ = static_cast<unsigned>(
            std::clamp<std::size_t>(std::max(held_limit_ - 2, idle), 1, std::max(threads, 1U)));
        count_limit_ = std::size_t{threads_} + 2 > held_limit_ ? std::size_t{threads_} + 2 - held_limit_ : 0;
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
    //! Ready: inflated and held whole; Counted: inflated and followed, its first bytes kept alone.
    enum class State : uint8_t { Waiting, Inflating, Ready, Counted, Released };

    //! The inflated blocks in order, for the one decoder of RunInOrder.
    class InOrderBytes : public ByteSource {
      public:
        explicit InOrderBytes(ZlibPipeline& pipeline) : pipeline_(pipeline) {}
        std::pair<const unsigned char*, std::size_t> Next() override { return pipeline_.NextInOrder(tools_); }

      private:
        ZlibPipeline& pipeline_;
        BlockTools tools_;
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
    std::pair<const unsigned char*, std::size_t> NextInOrder(BlockTools& tools) {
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
                InflateNext(lock, tools);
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

    static BlockBuffer Spare(std::vector<BlockBuffer>& spare) {
        BlockBuffer v;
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
        BlockTools tools;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!failed_ && !Finished()) {
            try {
                if (!in_order_ && !scanning_ && !scanned_ && next_scan_ < blocks_ && Inflated(next_scan_)) {
                    ScanNext(lock, tools);
                } else if (!ready_.empty()) {
                    DecodeNext(lock, tools);
                } else if (next_inflate_ < inflate_end_ && held_ < held_limit_) {
                    InflateNext(lock, tools);
                } else if (MayCount()) {
                    CountNext(lock, tools);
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
        if (!scanning_ && !scanned_ && next_scan_ < blocks_ && Inflated(next_scan_)) {
            ++tasks;
        }
        if (next_inflate_ < inflate_end_ && held_ < held_limit_) {
            tasks += std::min(held_limit_ - held_, inflate_end_ - next_inflate_);
        } else if (MayCount()) {
            tasks += std::min<std::size_t>(count_limit_ - counted_, inflate_end_ - next_inflate_);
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

    void InflateNext(std::unique_lock<std::mutex>& lock, BlockTools& tools) {
        const std::size_t b = next_inflate_++;
        held_ += layout_.blocks[b].uncompressed > 0 ? 1 : 0;
        state_[b] = State::Inflating;
        // Buffers are passed on from block to block: a block held has one for its bytes.
        BlockBuffer out = Spare(spare_);
        lock.unlock();
        const ZlibBlock& block = layout_.blocks[b];
        out.resize(block.uncompressed);
        const bool ok = tools.Inflater().Inflate(fd_, block, out.data());
        Guess guess;
        if (ok && !in_order_) { // while the bytes are at hand
            guess.exit = (base_[b] + 7) / 8 * 8;
            FollowWhole(guess, out.data(), base_[b], base_[b + 1], Trace());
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

    //! The command blocks a guess notes: those the scan may meet it at.
    std::size_t Trace() const { return 64 + layout_.record_bytes / 32; }

    //! Block b is inflated, held whole or counted.
    bool Inflated(std::size_t b) const { return state_[b] == State::Ready || state_[b] == State::Counted; }

    //! A block may be counted: no place to hold one is free, and fewer blocks are counted and not given
    //! back than there are threads past those the blocks held keep busy (two fewer than the blocks).
    bool MayCount() const {
        return !in_order_ && next_inflate_ < inflate_end_ && held_ >= held_limit_ && counted_ < count_limit_;
    }

    //! Inflates the next block window by window and follows its guess, keeping its first bytes (those the
    //! scan passes over until it meets the guess) and its last ones after the guess's exit; the rest is
    //! inflated again for the units that lie in it.
    void CountNext(std::unique_lock<std::mutex>& lock, BlockTools& tools) {
        const std::size_t b = next_inflate_++;
        ++counted_;
        state_[b] = State::Inflating;
        lock.unlock();
        g_blocks_counted.fetch_add(1, std::memory_order_relaxed);
        const ZlibBlock& block = layout_.blocks[b];
        const std::size_t n = block.uncompressed;
        const std::size_t window = ZlibWindowBytes();
        // A command block begun at a window's end is carried to the next window's start (8 bytes at most).
        tools.window.resize(window + 8);
        unsigned char* w = tools.window.data();
        ZlibInflater& inflater = tools.Inflater();
        inflater.Start(fd_, block);
        Guess guess;
        guess.exit = (base_[b] + 7) / 8 * 8;
        const std::size_t trace = Trace();
        const std::size_t head_bytes = std::min(n, (trace + 2) * 72);
        BlockBuffer head;
        head.reserve(head_bytes);
        uint64_t w_base = base_[b]; // the stream's offset of w[0]
        std::size_t have = 0;       // the bytes in w
        bool ok = true;
        while (ok && inflater.Given() < n) {
            std::size_t got = 0;
            ok = inflater.Next(w + have, window, got) && got > 0;
            if (!ok) {
                break;
            }
            if (head.size() < head_bytes) {
                const std::size_t take = std::min(got, head_bytes - head.size());
                head.insert(head.end(), w + have, w + have + take);
            }
            have += got;
            Follow(guess, w, w_base, w_base + have, trace);
            const std::size_t keep = !guess.ended && guess.exit < w_base + have
                                         ? static_cast<std::size_t>(w_base + have - guess.exit)
                                         : 0;
            std::memmove(w, w + have - keep, keep);
            w_base += have - keep;
            have = keep;
        }
        if (ok && n == 0) {
            std::size_t got = 0;
            ok = inflater.Next(w, window, got);
        }
        lock.lock();
        if (!ok) {
            throw DamagedStream(
                fmt::format("the compressed block {} of {} cannot be inflated", b + 1, blocks_));
        }
        guesses_[b] = std::move(guess);
        bytes_[b] = std::move(head);
        tails_[b].assign(w, w + have); // from the guess's exit to the block's end
        state_[b] = State::Counted;
        QueueEnded();
        Wake();
    }

    void ScanNext(std::unique_lock<std::mutex>& lock, BlockTools& tools) {
        const std::size_t b = next_scan_;
        scanning_ = true;
        lock.unlock();
        found_.clear();
        ScanBlock(b, tools);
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
    //! reach) the block is scanned whole (a block counted, not held, is inflated again for that).
    void ScanBlock(std::size_t b, BlockTools& tools) {
        const unsigned char* p = bytes_[b].data();
        const std::size_t n = layout_.blocks[b].uncompressed;
        const std::size_t kept = bytes_[b].size(); // n when the block is held
        const uint64_t base = base_[b];
        const Guess& g = guesses_[b];
        // Bytes scanned at a time until the chains meet: a command block and its literals at most.
        constexpr std::size_t kStep = 72;
        std::size_t pos = 0;
        bool piece = true;
        while (!g.ended && !g.at.empty() && pos < kept && base + pos <= g.at.back()) {
            const std::size_t step = std::min(kStep, kept - pos);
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
            if (state_[b] == State::Counted) { // the bytes from the exit on are kept
                scanner_.Scan(tails_[b].data(), tails_[b].size(), g.exit, found_, false);
                return;
            }
            break;
        }
        if (pos < kept || (piece && kept == n)) {
            scanner_.Scan(p + pos, kept - pos, base + pos, found_, piece);
            piece = false;
            pos = kept;
        }
        if (pos < n) {
            Reinflated again(fd_, layout_.blocks[b], b, blocks_, pos, tools);
            for (;;) {
                const auto [bytes, at] = again.Next();
                if (bytes.empty()) {
                    break;
                }
                scanner_.Scan(bytes.data(), bytes.size(), base + at, found_, piece);
                piece = false;
            }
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
                inflated = Inflated(b);
            }
            if (inflated) {
                ready_.push_back(*w);
                w = waiting_.erase(w);
            } else {
                ++w;
            }
        }
    }

    void DecodeNext(std::unique_lock<std::mutex>& lock, BlockTools& tools) {
        const std::size_t k = ready_.front();
        ready_.pop_front();
        const Unit u = units_[k];
        std::vector<UnitBytes::Part> parts;
        for (std::size_t b = u.first_block; b <= u.last_block; ++b) {
            UnitBytes::Part part;
            part.block = b;
            part.from = b == u.first_block ? u.start.offset - base_[b] : 0;
            part.bytes = bytes_[b];
            part.whole = state_[b] == State::Ready;
            parts.push_back(part);
        }
        lock.unlock();
        SavBytecodeDecoder decoder(std::make_unique<UnitBytes>(fd_, layout_, std::move(parts), tools),
                                   layout_, slot_of_, u.start.skip);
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
            } else if (state_[b] == State::Counted && holds_[b] == 0) {
                state_[b] = State::Released;
                bytes_[b] = {};
                tails_[b] = {};
                --counted_;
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
    std::vector<BlockBuffer> bytes_;                // each block's inflated bytes, while held
    std::vector<Guess> guesses_;                    // each block's guess, from its inflating to its scan
    std::vector<std::vector<unsigned char>> tails_; // a block counted: its bytes from its guess's exit on
    std::vector<BlockBuffer> spare_;                // buffers given back, for the next blocks
    std::vector<State> state_;
    std::vector<unsigned> holds_; // per block, the ended units not yet decoded that lie in it
    std::size_t held_ = 0;        // blocks inflating or inflated, not given back (empty ones not counted)
    std::size_t counted_ = 0;     // blocks counted or being counted, not given back
    std::size_t count_limit_ = 0;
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

std::size_t ZlibBlocksCounted() {
    return g_blocks_counted.load();
}

std::vector<compact::RowRange> DecodeZlibBlocks(int fd, const PackageLayout& layout,
                                                const std::vector<int32_t>& slot_of, unsigned threads,
                                                const UnitDecode& decode) {
    return ZlibPipeline(fd, layout, slot_of, threads, decode).Run();
}

} // namespace hostk::data
