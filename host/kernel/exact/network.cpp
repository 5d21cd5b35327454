// The network algorithm (see network.hpp).
// Long because it is one algorithm: its stages, nodes, bounds and completions share the layout of the
// turned table and are read together.
//
// The table is turned so that it has no more rows than columns, and its rows are grouped by their weight in
// the ordering's score (one group but for Pearson's statistic, whose cell score depends on the row total).
// Its columns are taken in decreasing order of their totals but for the two largest, which come last:
// settled together at the end, they give the most completions, and the smallest column comes just before
// them, where each vector of a node meets the completions of a child (the most expensive step). A node of
// stage k is the vector of row totals left after columns 0 .. k-1; rows of one group are interchangeable,
// so a node keeps them in decreasing order.
//
// Each node holds its open paths, merged by their score so far ("past", quantised to a hundredth of the
// tolerance) with the summed probability of every table through them, in increasing order of the past. A
// path's probability is kept as the probability of all tables through it, so it never underflows: a step from
// a node with totals r' (sum n) by the column x (sum c) multiplies it by the multivariate hypergeometric
// probability prod C(r'_i, x_i) / C(n, c).
//
// A node made gets bounds on the rest of the score below it (bounds.hpp). For each column vector of a node,
// the paths whose past plus the column's score plus the child's least rest reaches the threshold count whole
// (a suffix of the node's paths, added as one sum), those that stay below it with the child's largest rest
// are dropped (a prefix), and the ones between go on to the child. A node of the last two columns keeps its
// completions instead (a vector of its column, the last one forced): their rests merged by value, decreasing,
// with the running sums of their probabilities, gathered the first time a path needs them. A path that
// reaches such a node is settled there at once: it adds the summed probability of the rests that reach the
// threshold with it, found by a binary search, or by one walk over the rests for all the paths of the parent.
//
// A stage of many nodes is expanded on every thread (Budget::threads) with the same answer to the last bit:
// its nodes are taken in chunks, and the tables a chunk counts are summed on their own and added in the
// order of the chunks, on one thread as on many. The children are found in shards (network_shards.hpp) and
// numbered afterwards by the first vector that reached each, as one thread numbers them; the vectors that
// carry paths are kept per chunk and shard, and each shard merges them in the order of the chunks, which is
// the order of one thread. Before the last two columns a first pass finds which children need their
// completions and from which vector on, the completions are gathered on every thread, and a second pass
// counts.
#include "exact/network.hpp"

#include "exact/bounds.hpp"
#include "exact/network_shards.hpp"
#include "exact/network_tables.hpp"
#include "exact/tasks.hpp"
#include "runtime/interrupts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

namespace hostk::exact {

namespace {

//! The table turned and ordered for the network, with its ordering.
struct Layout {
    WholeTable t;
    Ordering o;
    std::vector<std::pair<int32_t, int32_t>> groups; //!< [first, last) rows of equal weight
};

Layout MakeLayout(const WholeTable& in, Criterion criterion, const std::vector<double>& lnfact) {
    const bool turn = in.R > in.C;
    const int32_t R = turn ? in.C : in.R;
    const int32_t C = turn ? in.R : in.C;
    const auto at = [&](int32_t i, int32_t j) { return turn ? in.At(j, i) : in.At(i, j); };
    const std::vector<int64_t>& rows = turn ? in.col : in.row;
    const std::vector<int64_t>& cols = turn ? in.row : in.col;
    std::vector<int32_t> ri(static_cast<std::size_t>(R));
    std::vector<int32_t> ci(static_cast<std::size_t>(C));
    std::iota(ri.begin(), ri.end(), 0);
    std::iota(ci.begin(), ci.end(), 0);
    std::stable_sort(ri.begin(), ri.end(), [&](int32_t a, int32_t b) {
        return rows[static_cast<std::size_t>(a)] < rows[static_cast<std::size_t>(b)];
    });
    std::stable_sort(ci.begin(), ci.end(), [&](int32_t a, int32_t b) {
        return cols[static_cast<std::size_t>(a)] < cols[static_cast<std::size_t>(b)];
    });
    std::reverse(ci.begin(), ci.end() - 2);
    Layout l;
    l.t.R = R;
    l.t.C = C;
    l.t.N = in.N;
    for (const int32_t i : ri) {
        l.t.row.push_back(rows[static_cast<std::size_t>(i)]);
        for (const int32_t j : ci) {
            l.t.cells.push_back(at(i, j));
        }
    }
    for (const int32_t j : ci) {
        l.t.col.push_back(cols[static_cast<std::size_t>(j)]);
    }
    l.o = MakeOrdering(l.t, criterion, lnfact);
    for (int32_t i = 0; i < R;) {
        int32_t e = i + 1;
        while (e < R && (criterion != kPearson ||
                         l.t.row[static_cast<std::size_t>(e)] == l.t.row[static_cast<std::size_t>(i)])) {
            ++e;
        }
        l.groups.emplace_back(i, e);
        i = e;
    }
    return l;
}

//! What the enumeration of a node's column vectors does with each vector.
//! What the enumeration of a node's column vectors does with each vector.
enum class Visit {
    Carry,   //!< the node's paths counted, dropped or carried to the child
    Meet,    //!< the node's paths counted against the child's rests (the child of the last two columns)
    Collect, //!< at the last two columns: the node's completions gathered
};

//! How the children of a stage are found: on one thread, or on several (the first pass over the vectors
//! of the stage before the last two columns, which finds the children that need completions, and the
//! second, which counts).
enum class Mode { OneThread, Shards, MeetFirst, MeetSecond };

//! A rest of the score from a node of the last two columns and the probability of its completions with
//! that rest.
struct Rest {
    int64_t key; //!< the quantised rest
    double rest;
    double weight;
    double from_top; //!< the summed weight of this and the larger rests
};

//! An enumeration of the column vectors of a node in progress.
struct Column {
    std::vector<int32_t> key; //!< the node's totals
    Visit visit = Visit::Carry;
    std::vector<char> tied;          //!< row i tied with row i - 1 (the same group and total)
    std::vector<int64_t> caps_after; //!< the totals of rows i .. R-1
    std::vector<int32_t> x;          //!< the column vector so far
};

//! What one thread needs to expand nodes.
struct alignas(64) Scratch {
    Scratch(const Layout& l, int32_t stages)
        : relaxed(l.t, l.o), columns(static_cast<std::size_t>(stages)),
          child(static_cast<std::size_t>(l.t.R)) {
        for (Column& c : columns) {
            c.key.resize(static_cast<std::size_t>(l.t.R));
            c.tied.resize(static_cast<std::size_t>(l.t.R));
            c.caps_after.resize(static_cast<std::size_t>(l.t.R) + 1);
            c.x.resize(static_cast<std::size_t>(l.t.R));
        }
    }
    RelaxedBounds relaxed;
    std::vector<Column> columns; //!< per stage
    std::vector<int32_t> child;
    std::vector<double> past;      //!< of the node whose paths are carried: their pasts, increasing
    std::vector<double> weight;    //!< their probabilities
    std::vector<double> from_here; //!< the summed probability of paths i .. end
    std::vector<Rest> gather;      //!< of RestsOf
    std::vector<std::vector<Carried>>* carried = nullptr; //!< per shard, of the chunk (Mode::Shards)
    std::unique_ptr<NodeSet> seen;                        //!< the next stage's nodes this thread met
    std::vector<std::array<uint32_t, 3>> seen_at;         //!< their shard, node there and whether triggered
    uint64_t stamp = 0;                                   //!< of the vector being visited
    uint32_t parent = 0;                                  //!< the node whose vectors are visited
    double p = 0.0;             //!< the probability of the tables counted in the chunk
    std::size_t rest_bytes = 0; //!< of the completions gathered
};

//! The nodes of a stage are taken in chunks of consecutive nodes, at most this many chunks a stage: the
//! tables counted by a chunk are summed on their own and the sums added in the order of the chunks, on any
//! number of threads.
constexpr std::size_t kChunks = 256;
//! The shards of the next stage's nodes: 2^kShardBits.
constexpr int32_t kShardBits = 8;

class Walker {
  public:
    Walker(const Layout& l, const std::vector<double>& lnfact, const Budget& budget)
        : l_(l), lnf_(lnfact), budget_(budget), R_(l.t.R), C_(l.t.C), last_(l.t.C - 2),
          quantum_(kTieTolerance * l.o.scale / 100.0),
          largest_(l.t.row.empty() ? 0 : *std::max_element(l.t.row.begin(), l.t.row.end())),
          threads_(std::max(1, budget.threads)), group_(static_cast<std::size_t>(R_)) {
        for (std::size_t g = 0; g < l.groups.size(); ++g) {
            for (int32_t i = l.groups[g].first; i < l.groups[g].second; ++i) {
                group_[static_cast<std::size_t>(i)] = static_cast<int32_t>(g);
            }
        }
        stages_.reserve(static_cast<std::size_t>(C_) - 1);
        for (int32_t k = 0; k + 1 < C_; ++k) {
            stages_.emplace_back(R_, largest_);
        }
        scratch_.reserve(static_cast<std::size_t>(threads_));
        scratch_.emplace_back(l, C_ - 1);
    }

    NetworkAnswer Run() {
        Scratch& s = scratch_[0];
        std::vector<int32_t> root(l_.t.row.begin(), l_.t.row.end());
        Canonical(root.data());
        Stage(0).Insert(root.data());
        if (last_ == 0) {
            const std::vector<Rest>& rests = RestsOf(s, 0, true);
            if (const Outcome o = Check(); o != Outcome::Done) {
                return {o, 0.0};
            }
            return {Outcome::Done, std::min(AtLeast(rests, l_.o.threshold), 1.0)};
        }
        if (RestOf(s, 0, 0)[0] >= l_.o.threshold) {
            return {Outcome::Done, 1.0};
        }
        p_ = 0.0;
        Current().Add(0, 0.0, 1.0, quantum_);
        for (int32_t k = 0; k < last_; ++k) {
            Next().Clear();
            const Outcome o =
                threads_ > 1 && Stage(k).Size() >= budget_.nodes_for_threads ? ExpandOnThreads(k) : Expand(k);
            if (o != Outcome::Done) {
                return {o, 0.0};
            }
            current_ ^= 1;
        }
        if (const Outcome o = Check(); o != Outcome::Done) {
            return {o, 0.0};
        }
        return {Outcome::Done, std::min(p_, 1.0)};
    }

  private:
    NodeSet& Stage(int32_t k) { return stages_[static_cast<std::size_t>(k)]; }
    PathLists& Current() { return lists_[current_]; }
    PathLists& Next() { return lists_[current_ ^ 1]; }

    //! The nodes of chunk c of a stage of size nodes: [first, last).
    static std::pair<uint32_t, uint32_t> ChunkOf(std::size_t nodes, std::size_t c) {
        const std::size_t size = std::max<std::size_t>(1, (nodes + kChunks - 1) / kChunks);
        return {static_cast<uint32_t>(std::min(nodes, c * size)),
                static_cast<uint32_t>(std::min(nodes, (c + 1) * size))};
    }
    static std::size_t ChunkCount(std::size_t nodes) {
        const std::size_t size = std::max<std::size_t>(1, (nodes + kChunks - 1) / kChunks);
        return (nodes + size - 1) / size;
    }

    //! Stage k expanded on this thread.
    Outcome Expand(int32_t k) {
        Scratch& s = scratch_[0];
        mode_ = Mode::OneThread;
        const std::size_t nodes = Stage(k).Size();
        for (std::size_t c = 0; c < ChunkCount(nodes); ++c) {
            const auto [first, last] = ChunkOf(nodes, c);
            s.p = 0.0;
            for (uint32_t node = first; node < last; ++node) {
                if ((node & 63U) == 0) {
                    if (const Outcome o = Check(); o != Outcome::Done) {
                        return o;
                    }
                }
                Open(s, node, k, true);
            }
            p_ += s.p;
        }
        return Outcome::Done;
    }

    //! Enumerates the vectors of node of stage k with its paths (given back when release).
    void Open(Scratch& s, uint32_t node, int32_t k, bool release) {
        const std::vector<Path>& paths = Current().Sorted(node);
        if (paths.empty()) {
            return;
        }
        s.past.clear();
        s.weight.clear();
        s.from_here.assign(paths.size() + 1, 0.0);
        for (const Path& q : paths) {
            s.past.push_back(q.past);
            s.weight.push_back(q.weight);
        }
        for (std::size_t i = paths.size(); i-- > 0;) {
            s.from_here[i] = s.from_here[i + 1] + s.weight[i];
        }
        if (release) {
            Current().Release(node);
        }
        s.stamp = static_cast<uint64_t>(node) << 32;
        s.parent = node;
        Enumerate(s, node, k, k + 1 == last_ ? Visit::Meet : Visit::Carry);
    }

    //! Stage k expanded on every thread: the same node numbers, merges and sums as Expand.
    Outcome ExpandOnThreads(int32_t k) {
        while (scratch_.size() < static_cast<std::size_t>(threads_)) {
            scratch_.emplace_back(l_, C_ - 1);
        }
        const std::size_t nodes = Stage(k).Size();
        const std::size_t chunks = ChunkCount(nodes);
        std::vector<double> sums(chunks, 0.0);
        shards_ = std::make_unique<ShardedNodes>(R_, largest_, kShardBits);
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

    //! Chunks [w, w + n) of stage k on every thread, the sums of their tables into sums.
    Outcome Chunks(int32_t k, std::size_t w, std::size_t n, std::vector<double>& sums, bool release) {
        OnThreads(static_cast<int64_t>(n), [&](int64_t i, int32_t worker) {
            Chunk(scratch_[static_cast<std::size_t>(worker)], k, w + static_cast<std::size_t>(i), sums,
                  release);
        });
        return Failed();
    }
    //! Chunk c of stage k on s, the sum of its tables into sums[c]; false when the computation stops.
    bool Chunk(Scratch& s, int32_t k, std::size_t c, std::vector<double>& sums, bool release) {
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

    //! task(i, worker) for i in [0, count) on the threads, a failure (memory) noted for Failed.
    template <class Task> void OnThreads(int64_t count, Task&& task) {
        RunTasks(count, threads_, [&](int64_t i, int32_t worker) {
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
    void Fail(Outcome o) {
        int32_t none = 0;
        failed_.compare_exchange_strong(none, static_cast<int32_t>(o));
    }
    Outcome Failed() const {
        return failed_.load() == 0 ? Outcome::Done : static_cast<Outcome>(failed_.load());
    }

    //! Outcome::Done, or a stop request or the time past.
    Outcome Poll() const {
        if (failed_.load(std::memory_order_relaxed) != 0) {
            return Failed();
        }
        if (out::StopPending()) {
            return Outcome::Stopped;
        }
        if (std::chrono::steady_clock::now() > budget_.deadline) {
            return Outcome::OverTime;
        }
        return Outcome::Done;
    }

    //! Outcome::Done, or why the computation stops: a stop request, the time or the memory (with more
    //! bytes held elsewhere).
    Outcome Check(std::size_t more = 0) const {
        if (const Outcome o = Poll(); o != Outcome::Done) {
            return o;
        }
        std::size_t bytes = lists_[0].Bytes() + lists_[1].Bytes() + more;
        for (const NodeSet& s : stages_) {
            bytes += s.Bytes();
        }
        if (shards_ != nullptr) {
            bytes += shards_->Bytes();
        }
        for (const Scratch& s : scratch_) {
            bytes += s.seen != nullptr ? s.seen->Bytes() + s.seen_at.capacity() * sizeof(s.seen_at[0]) : 0;
        }
        bytes += rest_bytes_;
        return bytes > budget_.bytes ? Outcome::OverMemory : Outcome::Done;
    }

    //! The least and the largest rest of the score from node of stage k: the relaxations' on the first
    //! call, at the last two columns the completions' own once they are gathered.
    std::array<double, 2> RestOf(Scratch& s, int32_t k, uint32_t node) {
        if (const std::array<double, 2> r = Stage(k).Rest(node); r[0] <= r[1]) {
            return r;
        }
        const std::array<double, 2> r = s.relaxed.At(Stage(k).Key(node), k);
        Stage(k).Rest(node) = r;
        return r;
    }

    //! Orders the totals of each group decreasingly.
    void Canonical(int32_t* key) const {
        for (const auto& [first, last] : l_.groups) {
            for (int32_t i = first + 1; i < last; ++i) {
                const int32_t v = key[i];
                int32_t j = i;
                for (; j > first && key[j - 1] < v; --j) {
                    key[j] = key[j - 1];
                }
                key[j] = v;
            }
        }
    }

    int64_t Col(int32_t j) const { return l_.t.col[static_cast<std::size_t>(j)]; }

    //! Every column vector x of column k below the totals of node (of stage k), each visited.
    void Enumerate(Scratch& s, uint32_t node, int32_t k, Visit visit) {
        Column& col = s.columns[static_cast<std::size_t>(k)];
        const int32_t* key = Stage(k).Key(node);
        std::copy(key, key + R_, col.key.begin());
        for (int32_t i = 0; i < R_; ++i) {
            col.tied[static_cast<std::size_t>(i)] =
                i > 0 && group_[static_cast<std::size_t>(i)] == group_[static_cast<std::size_t>(i) - 1] &&
                        key[i] == key[i - 1]
                    ? 1
                    : 0;
        }
        col.visit = visit;
        col.caps_after[static_cast<std::size_t>(R_)] = 0;
        for (int32_t i = R_ - 1; i >= 0; --i) {
            col.caps_after[static_cast<std::size_t>(i)] =
                col.caps_after[static_cast<std::size_t>(i) + 1] + key[i];
        }
        const int64_t n = col.caps_after[0];
        const int64_t c = Col(k);
        double base = lnf_[static_cast<std::size_t>(c)] + lnf_[static_cast<std::size_t>(n - c)] -
                      lnf_[static_cast<std::size_t>(n)];
        for (int32_t i = 0; i < R_; ++i) {
            base += lnf_[static_cast<std::size_t>(key[i])];
        }
        Step(s, col, k, 0, c, 0.0, base);
    }

    //! Row i of the column vector. A row tied with the one before takes no more than it, and Finish
    //! counts the orders of each run of tied rows.
    void Step(Scratch& s, Column& col, int32_t k, int32_t i, int64_t need, double score, double log_h) {
        const auto ui = static_cast<std::size_t>(i);
        const int64_t cap = col.key[ui];
        const int64_t before = col.tied[ui] != 0 ? col.x[ui - 1] : cap;
        if (i == R_ - 1) {
            if (need > before) {
                return;
            }
            col.x[ui] = static_cast<int32_t>(need);
            Finish(s, col, k, score + l_.o.Cell(i, k, need),
                   log_h - lnf_[static_cast<std::size_t>(need)] - lnf_[static_cast<std::size_t>(cap - need)]);
            return;
        }
        const int64_t lo = std::max<int64_t>(0, need - col.caps_after[ui + 1]);
        const int64_t hi = std::min({cap, need, before});
        for (int64_t v = lo; v <= hi; ++v) {
            col.x[ui] = static_cast<int32_t>(v);
            Step(s, col, k, i + 1, need - v, score + l_.o.Cell(i, k, v),
                 log_h - lnf_[static_cast<std::size_t>(v)] - lnf_[static_cast<std::size_t>(cap - v)]);
        }
    }

    //! The rests of the score from node of the last two columns with their probabilities, decreasing, from
    //! every completion (a vector of column k, the last column forced), gathered on the first call; bound:
    //! the node's bounds become the rests' own.
    const std::vector<Rest>& RestsOf(Scratch& s, uint32_t node, bool bound) {
        if (node >= rests_.size()) {
            rests_.resize(Stage(last_).Size());
        }
        std::vector<Rest>& out = rests_[node];
        if (!out.empty()) {
            return out;
        }
        s.gather.clear();
        Enumerate(s, node, last_, Visit::Collect);
        std::sort(s.gather.begin(), s.gather.end(),
                  [](const Rest& x, const Rest& y) { return x.key > y.key; });
        for (const Rest& r : s.gather) {
            if (!out.empty() && out.back().key == r.key) {
                out.back().weight += r.weight;
            } else {
                out.push_back(r);
            }
        }
        double run = 0.0;
        for (Rest& r : out) {
            run += r.weight;
            r.from_top = run;
        }
        out.shrink_to_fit();
        s.rest_bytes += out.capacity() * sizeof(Rest);
        if (bound) {
            rest_bytes_ += s.rest_bytes;
            s.rest_bytes = 0;
            Stage(last_).Rest(node) = {out.back().rest, out.front().rest};
        }
        return out;
    }

    //! The summed probability of the rests at least need.
    static double AtLeast(const std::vector<Rest>& rests, double need) {
        const auto end =
            std::partition_point(rests.begin(), rests.end(), [&](const Rest& r) { return r.rest >= need; });
        return end == rests.begin() ? 0.0 : (end - 1)->from_top;
    }

    //! ln of the number of distinct orders of the tied runs' counts in col.x (each run non-increasing).
    double LogOrders(const Column& col) const {
        double sum = 0.0;
        for (int32_t i = 0; i < R_;) {
            int32_t end = i + 1;
            while (end < R_ && col.tied[static_cast<std::size_t>(end)] != 0) {
                ++end;
            }
            if (end - i > 1) {
                sum += lnf_[static_cast<std::size_t>(end - i)];
                for (int32_t a = i; a < end;) {
                    int32_t b = a + 1;
                    while (b < end &&
                           col.x[static_cast<std::size_t>(b)] == col.x[static_cast<std::size_t>(a)]) {
                        ++b;
                    }
                    sum -= lnf_[static_cast<std::size_t>(b - a)];
                    a = b;
                }
            }
            i = end;
        }
        return sum;
    }

    //! The score of the last column when column k takes col.x.
    double LastColumnScore(const Column& col, int32_t k) const {
        double rest = 0.0;
        for (int32_t i = 0; i < R_; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            rest += l_.o.Cell(i, k + 1, col.key[ui] - col.x[ui]);
        }
        return rest;
    }

    //! The totals of col's child by col.x in s.child, canonical.
    void ChildKey(Scratch& s, const Column& col) const {
        for (std::size_t i = 0; i < s.child.size(); ++i) {
            s.child[i] = col.key[i] - col.x[i];
        }
        Canonical(s.child.data());
    }

    void Finish(Scratch& s, Column& col, int32_t k, double score, double log_h) {
        if (col.visit == Visit::Collect) {
            const double rest = score + LastColumnScore(col, k);
            s.gather.push_back({Quantised(rest), rest, std::exp(log_h + LogOrders(col)), 0.0});
            return;
        }
        const uint64_t stamp = s.stamp++;
        ChildKey(s, col);
        uint32_t node = 0;
        uint32_t shard = 0;
        std::array<double, 2> rest{};
        uint32_t* triggered = nullptr;
        switch (mode_) {
        case Mode::OneThread:
            node = Stage(k + 1).Insert(s.child.data());
            rest = RestOf(s, k + 1, node);
            break;
        case Mode::Shards:
        case Mode::MeetFirst: {
            // The shards are asked only the first time this thread meets a node in the stage: its later
            // vectors have later stamps.
            NodeSet& seen = *s.seen;
            const std::size_t before = seen.Size();
            const uint32_t here = seen.Insert(s.child.data());
            if (seen.Size() != before) {
                const ShardedNodes::Found f = shards_->Insert(
                    s.child.data(), stamp, [&](const int32_t* key) { return s.relaxed.At(key, k + 1); });
                s.seen_at.push_back({f.shard, f.node, 0});
                seen.Rest(here) = f.rest;
            }
            shard = s.seen_at[here][0];
            node = s.seen_at[here][1];
            rest = seen.Rest(here);
            triggered = &s.seen_at[here][2];
            break;
        }
        case Mode::MeetSecond:
            node = Stage(k + 1).Find(s.child.data());
            if (stamp <= trigger_[node]) {
                rest = Stage(k + 1).Rest(node);
            } else {
                const std::vector<Rest>& rests = rests_[node];
                rest = {rests.back().rest, rests.front().rest};
            }
            break;
        }
        const double need = l_.o.threshold - score;
        // The paths with past >= need - least count, those with past < need - most are dropped.
        const std::vector<double>& past = s.past;
        const auto counted = static_cast<std::size_t>(
            std::lower_bound(past.begin(), past.end(), need - rest[0]) - past.begin());
        const auto open = static_cast<std::size_t>(
            std::lower_bound(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(counted),
                             need - rest[1]) -
            past.begin());
        if (mode_ == Mode::MeetFirst) {
            if (open < counted && *triggered == 0) {
                *triggered = 1;
                shards_->Trigger(shard, node, stamp);
            }
            return;
        }
        if (counted == past.size() && open == counted) {
            return;
        }
        const double h = std::exp(log_h + LogOrders(col));
        s.p += h * s.from_here[counted];
        if (open == counted) {
            return;
        }
        if (col.visit == Visit::Carry) {
            if (mode_ == Mode::Shards) {
                (*s.carried)[shard].push_back(
                    {s.parent, node, static_cast<uint32_t>(open), static_cast<uint32_t>(counted), score, h});
            } else {
                for (std::size_t i = open; i < counted; ++i) {
                    Next().Add(node, past[i] + score, s.weight[i] * h, quantum_);
                }
            }
            return;
        }
        const std::vector<Rest>& rests = mode_ == Mode::OneThread ? RestsOf(s, node, true) : rests_[node];
        // The rests' own bounds are tighter than the relaxations: the paths below the largest rest count
        // nothing, those from the least one count whole.
        const auto at = [&](std::size_t from, double bound) {
            return static_cast<std::size_t>(
                std::lower_bound(past.begin() + static_cast<std::ptrdiff_t>(from),
                                 past.begin() + static_cast<std::ptrdiff_t>(counted), need - bound) -
                past.begin());
        };
        const std::size_t first = at(open, rests.front().rest);
        const std::size_t whole = at(first, rests.back().rest);
        double sum = 0.0;
        for (std::size_t i = whole; i < counted; ++i) {
            sum += s.weight[i];
        }
        if (first < whole) {
            // The pasts increase, so the rests that reach the threshold with them form longer prefixes: the
            // first by a binary search, the next by steps (each found by a binary search when they are few).
            const bool walk = 4 * (whole - first) >= rests.size();
            auto j = rests.begin();
            for (std::size_t i = first; i < whole; ++i) {
                const double at_least = need - past[i];
                const auto reaches = [&](const Rest& r) { return r.rest >= at_least; };
                if (walk && i > first) {
                    while (j != rests.end() && reaches(*j)) {
                        ++j;
                    }
                } else {
                    j = std::partition_point(j, rests.end(), reaches);
                }
                if (j != rests.begin()) {
                    sum += s.weight[i] * (j - 1)->from_top;
                }
            }
        }
        s.p += h * sum;
    }

    int64_t Quantised(double v) const {
        return static_cast<int64_t>(std::llround(std::clamp(v / quantum_, -4.0e18, 4.0e18)));
    }

    const Layout& l_;
    const std::vector<double>& lnf_;
    const Budget& budget_;
    int32_t R_;
    int32_t C_;
    int32_t last_; //!< the stage of the last two columns
    double quantum_;
    int64_t largest_; //!< the largest row total
    int32_t threads_;
    std::vector<NodeSet> stages_;
    std::vector<int32_t> group_;   //!< the group of each row
    std::vector<Scratch> scratch_; //!< per thread
    PathLists lists_[2];           //!< of the stage expanded and of the next
    int32_t current_ = 0;
    Mode mode_ = Mode::OneThread;
    std::unique_ptr<ShardedNodes> shards_; //!< the next stage's nodes while a stage is on threads
    std::vector<uint64_t> trigger_; //!< per node of the last two columns: the least stamp needing its rests
    std::vector<std::vector<Rest>> rests_; //!< of the nodes of the last two columns
    std::size_t rest_bytes_ = 0;
    std::atomic<int32_t> failed_{0}; //!< an Outcome past which the threads stop
    double p_ = 0.0;                 //!< the probability of the tables counted so far
};

} // namespace

NetworkAnswer NetworkPValue(const WholeTable& t, Criterion criterion, const std::vector<double>& lnfact,
                            const Budget& budget) {
    if (t.R <= 1 || t.C <= 1) {
        return {Outcome::Done, 1.0};
    }
    const Layout layout = MakeLayout(t, criterion, lnfact);
    Walker walker(layout, lnfact, budget);
    return walker.Run();
}

} // namespace hostk::exact
