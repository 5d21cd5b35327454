// The stages of the exact tests' network on every thread (see network_walker.hpp and network.cpp).
//
// A stage of many nodes is expanded on every thread (Budget::threads) with the same answer to the last bit:
// its nodes are taken in chunks, and the tables a chunk counts are summed on their own and added in the
// order of the chunks, on one thread as on many. The children are found in shards (network_shards.hpp) and
// numbered afterwards by the first vector that reached each, as one thread numbers them; the vectors that
// carry paths are kept per chunk and shard, and each shard merges them in the order of the chunks, which is
// the order of one thread. Before the last two columns a first pass finds which children need their
// completions and from which vector on, the completions are gathered on every thread, and a second pass
// counts.
#include "exact/network_walker.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace hostk::exact::walk {

template <class Task> void Walker::OnThreads(int64_t count, Task&& task) {
    if (pool_ == nullptr) {
        pool_ = std::make_unique<TaskPool>(threads_);
    }
    pool_->Run(count, [&](int64_t i, int32_t worker) {
        if (failed_.load(std::memory_order_relaxed) != 0) {
            return;
        }
        try {
            task(i, worker);
        } catch (const std::bad_alloc&) {
            Fail(Outcome::OverMemory);
        }
    });
}

void Walker::Fail(Outcome o) {
    int32_t none = 0;
    failed_.compare_exchange_strong(none, static_cast<int32_t>(o));
}

Outcome Walker::Failed() const {
    return failed_.load() == 0 ? Outcome::Done : static_cast<Outcome>(failed_.load());
}

void Walker::BoundChildren(int32_t k) {
    mode_ = Mode::Children;
    for (uint32_t node = 0; node < Stage(k).Size(); ++node) {
        if (Current().Size(node) != 0) {
            Enumerate(scratch_[0], node, k, k + 1 == last_ ? Visit::Meet : Visit::Carry);
        }
    }
    NodeSet& children = Stage(k + 1);
    if (static_cast<double>(children.Size()) < budget_.vectors_for_threads / 16.0) {
        return;
    }
    while (scratch_.size() < static_cast<std::size_t>(threads_)) {
        scratch_.emplace_back(l_, C_ - 1);
    }
    const std::size_t per_task = 64;
    OnThreads(static_cast<int64_t>((children.Size() + per_task - 1) / per_task), [&](int64_t t,
                                                                                     int32_t worker) {
        RelaxedBounds& relaxed = scratch_[static_cast<std::size_t>(worker)].relaxed;
        const std::size_t end = std::min(children.Size(), (static_cast<std::size_t>(t) + 1) * per_task);
        for (auto node = static_cast<uint32_t>(static_cast<std::size_t>(t) * per_task); node < end; ++node) {
            children.Rest(node) = relaxed.At(children.Key(node), k + 1);
        }
    });
}

Outcome Walker::ExpandOnThreads(int32_t k) {
    while (scratch_.size() < static_cast<std::size_t>(threads_)) {
        scratch_.emplace_back(l_, C_ - 1);
    }
    const std::size_t nodes = Stage(k).Size();
    const std::size_t chunks = ChunkCount(nodes);
    std::vector<double> sums(chunks, 0.0);
    int32_t bits = 1;
    while ((int32_t{1} << bits) < 4 * threads_ && bits < kShardBits) {
        ++bits;
    }
    shards_ = std::make_unique<ShardedNodes>(R_, largest_, bits);
    for (Scratch& s : scratch_) {
        s.seen = std::make_unique<NodeSet>(R_, largest_);
        s.seen_at.clear();
    }
    if (k + 1 < last_) {
        // Waves of chunks: a wave takes the chunks not done in order, until the paths they carry pass
        // the limit (a quarter of the memory budget); then the paths of the chunks done from the first
        // one not yet merged are merged, shard by shard in the order of the chunks.
        mode_ = Mode::Shards;
        const std::size_t limit = budget_.carried_bytes > 0 ? budget_.carried_bytes : budget_.bytes / 4;
        std::vector<std::vector<std::vector<Carried>>> carried(chunks);
        std::vector<std::size_t> bytes(chunks, 0);
        std::vector<char> done(chunks, 0);
        std::atomic<std::size_t> held{0};
        for (std::size_t merged = 0; merged < chunks;) {
            std::vector<std::size_t> todo;
            for (std::size_t c = merged; c < chunks; ++c) {
                if (done[c] == 0) {
                    todo.push_back(c);
                }
            }
            OnThreads(static_cast<int64_t>(todo.size()), [&](int64_t i, int32_t worker) {
                if (i > 0 && held.load() > limit) {
                    return;
                }
                const std::size_t c = todo[static_cast<std::size_t>(i)];
                carried[c].resize(shards_->Shards());
                Scratch& sc = scratch_[static_cast<std::size_t>(worker)];
                sc.carried = &carried[c];
                if (Chunk(sc, k, c, sums, false)) {
                    for (const auto& v : carried[c]) {
                        bytes[c] += v.capacity() * sizeof(Carried);
                    }
                    held += bytes[c];
                    done[c] = 1;
                }
            });
            std::size_t end = merged;
            while (end < chunks && done[end] != 0) {
                ++end;
            }
            if (const Outcome o = Check(held.load()); o != Outcome::Done) {
                return o;
            }
            OnThreads(static_cast<int64_t>(shards_->Shards()), [&](int64_t shard, int32_t /*worker*/) {
                PathLists& lists = shards_->Paths(static_cast<uint32_t>(shard));
                for (std::size_t c = merged; c < end; ++c) {
                    if (const Outcome o = Poll(); o != Outcome::Done) {
                        Fail(o);
                        return;
                    }
                    for (const Carried& e : carried[c][static_cast<std::size_t>(shard)]) {
                        const std::vector<Path>& paths = Current().Sorted(e.parent);
                        for (uint32_t i = e.open; i < e.counted; ++i) {
                            lists.Add(e.node, paths[i].past + e.score, paths[i].weight * e.h, quantum_);
                        }
                    }
                }
            });
            if (const Outcome o = Failed(); o != Outcome::Done) {
                return o;
            }
            for (; merged < end; ++merged) {
                std::vector<std::vector<Carried>>().swap(carried[merged]);
                held -= bytes[merged];
                const auto [first, last] = ChunkOf(nodes, merged);
                for (uint32_t node = first; node < last; ++node) {
                    Current().Release(node);
                }
            }
        }
        shards_->Number(Stage(k + 1), Next(), nullptr);
    } else {
        // The children of the last two columns: first found, with the least stamp of a vector that
        // needs each one's completions (before it the relaxed bounds decide, after it the completions'
        // own, as on one thread); their completions gathered; then the paths counted.
        mode_ = Mode::MeetFirst;
        if (const Outcome o = Chunks(k, 0, chunks, sums, false); o != Outcome::Done) {
            return o;
        }
        shards_->Number(Stage(k + 1), Next(), &trigger_);
        rests_.resize(Stage(last_).Size());
        std::vector<uint32_t> needed;
        for (uint32_t node = 0; node < trigger_.size(); ++node) {
            if (trigger_[node] != ShardedNodes::kNever) {
                needed.push_back(node);
            }
        }
        OnThreads(static_cast<int64_t>(needed.size()), [&](int64_t i, int32_t worker) {
            if (failed_.load(std::memory_order_relaxed) == 0) {
                RestsOf(scratch_[static_cast<std::size_t>(worker)], needed[static_cast<std::size_t>(i)],
                        false);
            }
        });
        for (Scratch& s : scratch_) {
            rest_bytes_ += s.rest_bytes;
            s.rest_bytes = 0;
        }
        if (const Outcome o = Failed(); o != Outcome::Done) {
            return o;
        }
        if (const Outcome o = Check(); o != Outcome::Done) {
            return o;
        }
        mode_ = Mode::MeetSecond;
        if (const Outcome o = Chunks(k, 0, chunks, sums, true); o != Outcome::Done) {
            return o;
        }
    }
    shards_.reset();
    for (Scratch& s : scratch_) {
        s.seen.reset();
        std::vector<std::array<uint32_t, 3>>().swap(s.seen_at);
    }
    for (const double sum : sums) {
        p_ += sum;
    }
    return Check();
}

Outcome Walker::Chunks(int32_t k, std::size_t w, std::size_t n, std::vector<double>& sums, bool release) {
    OnThreads(static_cast<int64_t>(n), [&](int64_t i, int32_t worker) {
        Chunk(scratch_[static_cast<std::size_t>(worker)], k, w + static_cast<std::size_t>(i), sums, release);
    });
    return Failed();
}

bool Walker::Chunk(Scratch& s, int32_t k, std::size_t c, std::vector<double>& sums, bool release) {
    s.p = 0.0;
    const auto [first, last] = ChunkOf(Stage(k).Size(), c);
    for (uint32_t node = first; node < last; ++node) {
        if (const Outcome o = Poll(); o != Outcome::Done) {
            Fail(o);
            return false;
        }
        Open(s, node, k, release);
    }
    sums[c] = s.p;
    return true;
}

} // namespace hostk::exact::walk
