// The walk over the exact tests' network (network.hpp): the table as the network lays it out, the scratch
// of a thread and the walker, whose stages are expanded on one thread (network.cpp, with the enumeration of
// the column vectors) or on every thread (network_threads.cpp).
//
// Owner: host kernel (exact tests). Callers: network.cpp, network_threads.cpp.
#pragma once

#include "exact/bounds.hpp"
#include "exact/network.hpp"
#include "exact/network_shards.hpp"
#include "exact/network_tables.hpp"
#include "exact/table.hpp"
#include "exact/tasks.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hostk::exact::walk {

//! The table turned and ordered for the network, with its ordering.
struct Layout {
    WholeTable t;
    Ordering o;
    std::vector<std::pair<int32_t, int32_t>> groups; //!< [first, last) rows of equal weight
};

//! The table turned and ordered for the network under criterion.
Layout MakeLayout(const WholeTable& in, Criterion criterion, const std::vector<double>& lnfact);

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
enum class Mode { OneThread, Shards, MeetFirst, MeetSecond, Children };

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
//! A stage of fewer nodes is expanded on one thread (unless Budget::vectors_for_threads is 0).
constexpr std::size_t kNodesForThreads = 16;
//! The shards of the next stage's nodes: four a thread, at most 2^kShardBits.
constexpr int32_t kShardBits = 8;
class Walker {
  public:
    Walker(const Layout& l, const std::vector<double>& lnfact, const Budget& budget);
    NetworkAnswer Run();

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
    //! Whether stage k is expanded on threads: when it has at least kNodesForThreads nodes and about
    //! Budget::vectors_for_threads column vectors (each row's count up to its total, ties not taken once),
    //! or four times as many vectors times the paths they carry.
    bool WorthThreads(int32_t k);
    //! The vectors of stage k (as WorthThreads counts them) and the vectors times their paths, counted
    //! until one passes bound.
    std::array<double, 2> VectorsOf(int32_t k, double bound);
    //! Stage k expanded on this thread.
    Outcome Expand(int32_t k);
    //! Enumerates the vectors of node of stage k with its paths (given back when release).
    void Open(Scratch& s, uint32_t node, int32_t k, bool release);
    //! Before stage k of few nodes but many vectors (a sixteenth of Budget::vectors_for_threads) is
    //! expanded on this thread: its children made (in the order Expand makes them) and, when they are as
    //! many, their relaxed bounds computed on every thread.
    void BoundChildren(int32_t k);
    //! Stage k expanded on every thread: the same node numbers, merges and sums as Expand.
    Outcome ExpandOnThreads(int32_t k);
    //! Chunks [w, w + n) of stage k on every thread, the sums of their tables into sums.
    Outcome Chunks(int32_t k, std::size_t w, std::size_t n, std::vector<double>& sums, bool release);
    //! Chunk c of stage k on s, the sum of its tables into sums[c]; false when the computation stops.
    bool Chunk(Scratch& s, int32_t k, std::size_t c, std::vector<double>& sums, bool release);
    //! task(i, worker) for i in [0, count) on the threads, a failure (memory) noted for Failed.
    template <class Task> void OnThreads(int64_t count, Task&& task);
    void Fail(Outcome o);
    Outcome Failed() const;
    //! Outcome::Done, or a stop request or the time past.
    Outcome Poll() const;
    //! Outcome::Done, or why the computation stops: a stop request, the time or the memory (with more
    //! bytes held elsewhere).
    Outcome Check(std::size_t more = 0) const;
    //! The least and the largest rest of the score from node of stage k: the relaxations' on the first
    //! call, at the last two columns the completions' own once they are gathered.
    std::array<double, 2> RestOf(Scratch& s, int32_t k, uint32_t node);
    //! Orders the totals of each group decreasingly.
    void Canonical(int32_t* key) const;
    int64_t Col(int32_t j) const { return l_.t.col[static_cast<std::size_t>(j)]; }
    //! Every column vector x of column k below the totals of node (of stage k), each visited.
    void Enumerate(Scratch& s, uint32_t node, int32_t k, Visit visit);
    //! Row i of the column vector. A row tied with the one before takes no more than it, and Finish
    //! counts the orders of each run of tied rows.
    void Step(Scratch& s, Column& col, int32_t k, int32_t i, int64_t need, double score, double log_h);
    //! The rests of the score from node of the last two columns with their probabilities, decreasing, from
    //! every completion (a vector of column k, the last column forced), gathered on the first call; bound:
    //! the node's bounds become the rests' own.
    const std::vector<Rest>& RestsOf(Scratch& s, uint32_t node, bool bound);
    //! The summed probability of the rests at least need.
    static double AtLeast(const std::vector<Rest>& rests, double need);
    //! ln of the number of distinct orders of the tied runs' counts in col.x (each run non-increasing).
    double LogOrders(const Column& col) const;
    //! The score of the last column when column k takes col.x.
    double LastColumnScore(const Column& col, int32_t k) const;
    //! The totals of col's child by col.x in s.child, canonical.
    void ChildKey(Scratch& s, const Column& col) const;
    void Finish(Scratch& s, Column& col, int32_t k, double score, double log_h);
    int64_t Quantised(double v) const;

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
    std::unique_ptr<TaskPool> pool_;       //!< the threads of the stages on threads, from the first
    std::unique_ptr<ShardedNodes> shards_; //!< the next stage's nodes while a stage is on threads
    std::vector<uint64_t> trigger_; //!< per node of the last two columns: the least stamp needing its rests
    std::vector<std::vector<Rest>> rests_; //!< of the nodes of the last two columns
    std::size_t rest_bytes_ = 0;
    std::atomic<int32_t> failed_{0}; //!< an Outcome past which the threads stop
    double p_ = 0.0;                 //!< the probability of the tables counted so far
};

} // namespace hostk::exact::walk
