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
#include "exact/network.hpp"

#include "exact/network_walker.hpp"
#include "runtime/interrupts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace hostk::exact {

namespace walk {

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

Walker::Walker(const Layout& l, const std::vector<double>& lnfact, const Budget& budget)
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

NetworkAnswer Walker::Run() {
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
        const bool on_threads = WorthThreads(k);
        if (!on_threads && threads_ > 1 && Stage(k).Size() < kNodesForThreads &&
            VectorsOf(k, budget_.vectors_for_threads / 16.0)[0] >= budget_.vectors_for_threads / 16.0) {
            BoundChildren(k);
        }
        const Outcome o = on_threads ? ExpandOnThreads(k) : Expand(k);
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

bool Walker::WorthThreads(int32_t k) {
    const double bound = budget_.vectors_for_threads;
    if (threads_ <= 1 || bound <= 0.0) {
        return threads_ > 1;
    }
    if (Stage(k).Size() < kNodesForThreads) {
        return false;
    }
    const std::array<double, 2> count = VectorsOf(k, bound);
    return count[0] >= bound || count[1] >= 4.0 * bound;
}

std::array<double, 2> Walker::VectorsOf(int32_t k, double bound) {
    const auto c = static_cast<std::size_t>(Col(k));
    std::vector<double> ways(c + 1);
    std::vector<double> sums(c + 2);
    double vectors = 0.0;
    double work = 0.0;
    for (uint32_t node = 0; node < Stage(k).Size() && vectors < bound && work < 4.0 * bound; ++node) {
        const std::size_t paths = Current().Size(node);
        if (paths == 0) {
            continue;
        }
        // ways[s]: the vectors of the rows so far summing to s.
        std::fill(ways.begin(), ways.end(), 0.0);
        ways[0] = 1.0;
        const int32_t* key = Stage(k).Key(node);
        for (int32_t i = 0; i < R_; ++i) {
            for (std::size_t s = 0; s <= c; ++s) {
                sums[s + 1] = sums[s] + ways[s];
            }
            const auto cap = static_cast<std::size_t>(key[i]);
            for (std::size_t s = 0; s <= c; ++s) {
                ways[s] = sums[s + 1] - sums[s > cap ? s - cap : 0];
            }
        }
        vectors += ways[c];
        work += ways[c] * static_cast<double>(1 + paths);
    }
    return {vectors, work};
}

Outcome Walker::Expand(int32_t k) {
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

void Walker::Open(Scratch& s, uint32_t node, int32_t k, bool release) {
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

Outcome Walker::Poll() const {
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

Outcome Walker::Check(std::size_t more) const {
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

inline std::array<double, 2> Walker::RestOf(Scratch& s, int32_t k, uint32_t node) {
    if (const std::array<double, 2> r = Stage(k).Rest(node); r[0] <= r[1]) {
        return r;
    }
    const std::array<double, 2> r = s.relaxed.At(Stage(k).Key(node), k);
    Stage(k).Rest(node) = r;
    return r;
}

inline void Walker::Canonical(int32_t* key) const {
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

void Walker::Enumerate(Scratch& s, uint32_t node, int32_t k, Visit visit) {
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

inline void Walker::Step(Scratch& s, Column& col, int32_t k, int32_t i, int64_t need, double score,
                         double log_h) {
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

const std::vector<Rest>& Walker::RestsOf(Scratch& s, uint32_t node, bool bound) {
    if (node >= rests_.size()) {
        rests_.resize(Stage(last_).Size());
    }
    std::vector<Rest>& out = rests_[node];
    if (!out.empty()) {
        return out;
    }
    s.gather.clear();
    Enumerate(s, node, last_, Visit::Collect);
    std::sort(s.gather.begin(), s.gather.end(), [](const Rest& x, const Rest& y) { return x.key > y.key; });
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

double Walker::AtLeast(const std::vector<Rest>& rests, double need) {
    const auto end =
        std::partition_point(rests.begin(), rests.end(), [&](const Rest& r) { return r.rest >= need; });
    return end == rests.begin() ? 0.0 : (end - 1)->from_top;
}

inline double Walker::LogOrders(const Column& col) const {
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
                while (b < end && col.x[static_cast<std::size_t>(b)] == col.x[static_cast<std::size_t>(a)]) {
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

inline double Walker::LastColumnScore(const Column& col, int32_t k) const {
    double rest = 0.0;
    for (int32_t i = 0; i < R_; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        rest += l_.o.Cell(i, k + 1, col.key[ui] - col.x[ui]);
    }
    return rest;
}

inline void Walker::ChildKey(Scratch& s, const Column& col) const {
    for (std::size_t i = 0; i < s.child.size(); ++i) {
        s.child[i] = col.key[i] - col.x[i];
    }
    Canonical(s.child.data());
}

//! Visits the column vector col.x of column k: its completion gathered, or its child found and the node's
//! paths counted, dropped, carried or met with the child's completions.
inline void Walker::Finish(Scratch& s, Column& col, int32_t k, double score, double log_h) {
    if (col.visit == Visit::Collect) {
        const double rest = score + LastColumnScore(col, k);
        s.gather.push_back({Quantised(rest), rest, std::exp(log_h + LogOrders(col)), 0.0});
        return;
    }
    ChildKey(s, col);
    if (mode_ == Mode::Children) {
        Stage(k + 1).Insert(s.child.data());
        return;
    }
    const uint64_t stamp = s.stamp++;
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
    case Mode::Children:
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
    const auto counted =
        static_cast<std::size_t>(std::lower_bound(past.begin(), past.end(), need - rest[0]) - past.begin());
    const auto open = static_cast<std::size_t>(
        std::lower_bound(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(counted), need - rest[1]) -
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
        return static_cast<std::size_t>(std::lower_bound(past.begin() + static_cast<std::ptrdiff_t>(from),
                                                         past.begin() + static_cast<std::ptrdiff_t>(counted),
                                                         need - bound) -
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

inline int64_t Walker::Quantised(double v) const {
    return static_cast<int64_t>(std::llround(std::clamp(v / quantum_, -4.0e18, 4.0e18)));
}

} // namespace walk

NetworkAnswer NetworkPValue(const WholeTable& t, Criterion criterion, const std::vector<double>& lnfact,
                            const Budget& budget) {
    if (t.R <= 1 || t.C <= 1) {
        return {Outcome::Done, 1.0};
    }
    const walk::Layout layout = walk::MakeLayout(t, criterion, lnfact);
    walk::Walker walker(layout, lnfact, budget);
    return walker.Run();
}

} // namespace hostk::exact
