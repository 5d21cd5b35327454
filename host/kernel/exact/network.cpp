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

#include "exact/bounds.hpp"
#include "runtime/interrupts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

namespace hostk::exact {

namespace {

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

//! The nodes of one stage (their keys, the row totals left, in an open-addressing table) with the least
//! and the largest rest of the score from each. A key whose totals fit in 64 bits together is compared
//! by its packed form alone.
class NodeSet {
  public:
    //! width totals a key, each at most largest.
    NodeSet(int32_t width, int64_t largest) : width_(static_cast<std::size_t>(width)) {
        while ((int64_t{1} << bits_) <= largest) {
            ++bits_;
        }
        packed_whole_ = static_cast<std::size_t>(bits_) * width_ <= 64;
    }

    //! The node of key, made when it is new.
    uint32_t Insert(const int32_t* key) {
        if (2 * (count_ + 1) > slots_.size()) {
            Grow();
        }
        const uint64_t packed = Pack(key);
        const std::size_t s = Probe(key, packed);
        if (slots_[s] != 0) {
            return slots_[s] - 1;
        }
        keys_.insert(keys_.end(), key, key + width_);
        packed_.push_back(packed);
        rest_.push_back({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
        slots_[s] = static_cast<uint32_t>(++count_);
        return static_cast<uint32_t>(count_ - 1);
    }

    const int32_t* Key(uint32_t node) const { return keys_.data() + static_cast<std::size_t>(node) * width_; }
    std::size_t Size() const { return count_; }
    //! The least and the largest rest of the score from node.
    std::array<double, 2>& Rest(uint32_t node) { return rest_[node]; }
    std::size_t Bytes() const {
        return keys_.capacity() * sizeof(int32_t) + packed_.capacity() * sizeof(uint64_t) +
               slots_.capacity() * sizeof(uint32_t) + rest_.capacity() * sizeof(std::array<double, 2>);
    }

  private:
    //! The totals side by side when they fit, else a hash of them.
    uint64_t Pack(const int32_t* key) const {
        uint64_t h = 0;
        if (packed_whole_) {
            for (std::size_t i = 0; i < width_; ++i) {
                h = (h << bits_) | static_cast<uint64_t>(static_cast<uint32_t>(key[i]));
            }
            return h;
        }
        h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t i = 0; i < width_; ++i) {
            h = Mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(key[i])));
        }
        return h;
    }
    std::size_t Probe(const int32_t* key, uint64_t packed) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = Mix(packed) & mask;; s = (s + 1) & mask) {
            const uint32_t v = slots_[s];
            if (v == 0 ||
                (packed_[v - 1] == packed && (packed_whole_ || std::equal(key, key + width_, Key(v - 1))))) {
                return s;
            }
        }
    }
    void Grow() {
        std::vector<uint32_t> slots(std::max<std::size_t>(64, 2 * slots_.size()), 0U);
        slots_.swap(slots);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t n = 0; n < count_; ++n) {
            std::size_t s = Mix(packed_[n]) & mask;
            while (slots_[s] != 0) {
                s = (s + 1) & mask;
            }
            slots_[s] = static_cast<uint32_t>(n + 1);
        }
    }

    std::size_t width_;
    int32_t bits_ = 1;
    bool packed_whole_ = false;
    std::vector<int32_t> keys_;
    std::vector<uint64_t> packed_;
    std::vector<uint32_t> slots_;
    std::vector<std::array<double, 2>> rest_;
    std::size_t count_ = 0;
};

struct Path {
    int64_t key; //!< the quantised past
    double past;
    double weight;
};

//! The open paths of the nodes of one stage, merged as they are added: the paths of a node with an
//! open-addressing table from their quantised past to their place in its list (the first past stays).
class PathLists {
  public:
    void Clear() {
        nodes_.clear();
        count_ = 0;
        slot_count_ = 0;
    }
    void Add(uint32_t node, double past, double weight, double quantum) {
        if (node >= nodes_.size()) {
            nodes_.resize(node + 1);
        }
        const auto key = static_cast<int64_t>(std::llround(std::clamp(past / quantum, -4.0e18, 4.0e18)));
        Node& n = nodes_[node];
        if (2 * (n.paths.size() + 1) > n.slots.size()) {
            Grow(n);
        }
        const std::size_t mask = n.slots.size() - 1;
        const uint64_t hash = Mix(static_cast<uint64_t>(key));
        const uint64_t tag = hash & ~kPlace;
        for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
            const uint64_t v = n.slots[s];
            if (v == 0) {
                n.paths.push_back({key, past, weight});
                n.slots[s] = tag | n.paths.size();
                ++count_;
                return;
            }
            if ((v & ~kPlace) == tag && n.paths[(v & kPlace) - 1].key == key) {
                n.paths[(v & kPlace) - 1].weight += weight;
                return;
            }
        }
    }
    //! The paths of node in increasing order of their past, its table given back.
    const std::vector<Path>& Sorted(uint32_t node) {
        if (node >= nodes_.size()) {
            return empty_;
        }
        Node& n = nodes_[node];
        slot_count_ -= n.slots.size();
        std::vector<uint64_t>().swap(n.slots);
        std::sort(n.paths.begin(), n.paths.end(), [](const Path& a, const Path& b) { return a.key < b.key; });
        return n.paths;
    }
    void Release(uint32_t node) {
        if (node >= nodes_.size()) {
            return;
        }
        count_ -= nodes_[node].paths.size();
        std::vector<Path>().swap(nodes_[node].paths);
    }
    //! About the bytes held: the lists (with their growth reserve), their tables and heads.
    std::size_t Bytes() const {
        return nodes_.capacity() * sizeof(Node) + 2 * count_ * sizeof(Path) + slot_count_ * sizeof(uint64_t);
    }

  private:
    //! The low bits of a slot: the place in paths + 1; the high bits: those of the key's hash, so that a
    //! probe reads a path only when they match.
    static constexpr uint64_t kPlace = 0xffffffffULL;
    struct Node {
        std::vector<Path> paths;
        std::vector<uint64_t> slots; //!< hash bits | place in paths + 1, 0 for an empty slot
    };
    void Grow(Node& n) {
        const std::size_t size = std::max<std::size_t>(16, 2 * n.slots.size());
        slot_count_ += size - n.slots.size();
        n.slots.assign(size, 0U);
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i < n.paths.size(); ++i) {
            const uint64_t hash = Mix(static_cast<uint64_t>(n.paths[i].key));
            std::size_t s = hash & mask;
            while (n.slots[s] != 0) {
                s = (s + 1) & mask;
            }
            n.slots[s] = (hash & ~kPlace) | (i + 1);
        }
    }
    std::vector<Node> nodes_;
    std::vector<Path> empty_;
    std::size_t count_ = 0;
    std::size_t slot_count_ = 0;
};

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
enum class Visit {
    Carry,   //!< the node's paths counted, dropped or carried to the child
    Meet,    //!< the node's paths counted against the child's rests (the child of the last two columns)
    Collect, //!< at the last two columns: the node's completions gathered
};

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

class Walker {
  public:
    Walker(const Layout& l, const std::vector<double>& lnfact, const Budget& budget)
        : l_(l), lnf_(lnfact), budget_(budget), R_(l.t.R), C_(l.t.C), last_(l.t.C - 2),
          quantum_(kTieTolerance * l.o.scale / 100.0), relaxed_(l.t, l.o),
          child_(static_cast<std::size_t>(R_)), group_(static_cast<std::size_t>(R_)) {
        for (std::size_t g = 0; g < l.groups.size(); ++g) {
            for (int32_t i = l.groups[g].first; i < l.groups[g].second; ++i) {
                group_[static_cast<std::size_t>(i)] = static_cast<int32_t>(g);
            }
        }
        stages_.reserve(static_cast<std::size_t>(C_) - 1);
        columns_.resize(static_cast<std::size_t>(C_) - 1);
        for (int32_t k = 0; k + 1 < C_; ++k) {
            stages_.emplace_back(R_, l.t.row.empty() ? 0 : *std::max_element(l.t.row.begin(), l.t.row.end()));
            Column& c = columns_[static_cast<std::size_t>(k)];
            c.key.resize(static_cast<std::size_t>(R_));
            c.tied.resize(static_cast<std::size_t>(R_));
            c.caps_after.resize(static_cast<std::size_t>(R_) + 1);
            c.x.resize(static_cast<std::size_t>(R_));
        }
    }

    NetworkAnswer Run() {
        std::vector<int32_t> root(l_.t.row.begin(), l_.t.row.end());
        Canonical(root.data());
        Stage(0).Insert(root.data());
        if (last_ == 0) {
            const std::vector<Rest>& rests = RestsOf(0);
            if (const Outcome o = Check(); o != Outcome::Done) {
                return {o, 0.0};
            }
            return {Outcome::Done, std::min(AtLeast(rests, l_.o.threshold), 1.0)};
        }
        if (RestOf(0, 0)[0] >= l_.o.threshold) {
            return {Outcome::Done, 1.0};
        }
        p_ = 0.0;
        current_.Add(0, 0.0, 1.0, quantum_);
        for (int32_t k = 0; k < last_; ++k) {
            next_.Clear();
            for (uint32_t node = 0; node < Stage(k).Size(); ++node) {
                if ((node & 63U) == 0) {
                    if (const Outcome o = Check(); o != Outcome::Done) {
                        return {o, 0.0};
                    }
                }
                const std::vector<Path>& paths = current_.Sorted(node);
                if (paths.empty()) {
                    continue;
                }
                past_.clear();
                weight_.clear();
                from_here_.assign(paths.size() + 1, 0.0);
                for (const Path& q : paths) {
                    past_.push_back(q.past);
                    weight_.push_back(q.weight);
                }
                for (std::size_t i = paths.size(); i-- > 0;) {
                    from_here_[i] = from_here_[i + 1] + weight_[i];
                }
                current_.Release(node);
                Enumerate(node, k, k + 1 == last_ ? Visit::Meet : Visit::Carry);
            }
            std::swap(current_, next_);
        }
        if (const Outcome o = Check(); o != Outcome::Done) {
            return {o, 0.0};
        }
        return {Outcome::Done, std::min(p_, 1.0)};
    }

  private:
    NodeSet& Stage(int32_t k) { return stages_[static_cast<std::size_t>(k)]; }

    //! Outcome::Done, or why the computation stops: a stop request, the time or the memory.
    Outcome Check() const {
        if (out::StopPending()) {
            return Outcome::Stopped;
        }
        if (std::chrono::steady_clock::now() > budget_.deadline) {
            return Outcome::OverTime;
        }
        std::size_t bytes = current_.Bytes() + next_.Bytes();
        for (const NodeSet& s : stages_) {
            bytes += s.Bytes();
        }
        bytes += rest_bytes_;
        return bytes > budget_.bytes ? Outcome::OverMemory : Outcome::Done;
    }

    //! The least and the largest rest of the score from node of stage k: the relaxations' on the first
    //! call, at the last two columns the completions' own once they are gathered.
    std::array<double, 2> RestOf(int32_t k, uint32_t node) {
        if (const std::array<double, 2> r = Stage(k).Rest(node); r[0] <= r[1]) {
            return r;
        }
        const std::array<double, 2> r = relaxed_.At(Stage(k).Key(node), k);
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
    void Enumerate(uint32_t node, int32_t k, Visit visit) {
        Column& col = columns_[static_cast<std::size_t>(k)];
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
        Step(col, k, 0, c, 0.0, base);
    }

    //! Row i of the column vector. A row tied with the one before takes no more than it, and Finish
    //! counts the orders of each run of tied rows.
    void Step(Column& col, int32_t k, int32_t i, int64_t need, double score, double log_h) {
        const auto ui = static_cast<std::size_t>(i);
        const int64_t cap = col.key[ui];
        const int64_t before = col.tied[ui] != 0 ? col.x[ui - 1] : cap;
        if (i == R_ - 1) {
            if (need > before) {
                return;
            }
            col.x[ui] = static_cast<int32_t>(need);
            Finish(col, k, score + l_.o.Cell(i, k, need),
                   log_h - lnf_[static_cast<std::size_t>(need)] - lnf_[static_cast<std::size_t>(cap - need)]);
            return;
        }
        const int64_t lo = std::max<int64_t>(0, need - col.caps_after[ui + 1]);
        const int64_t hi = std::min({cap, need, before});
        for (int64_t v = lo; v <= hi; ++v) {
            col.x[ui] = static_cast<int32_t>(v);
            Step(col, k, i + 1, need - v, score + l_.o.Cell(i, k, v),
                 log_h - lnf_[static_cast<std::size_t>(v)] - lnf_[static_cast<std::size_t>(cap - v)]);
        }
    }

    //! The rests of the score from node of the last two columns with their probabilities, decreasing, from
    //! every completion (a vector of column k, the last column forced), gathered on the first call.
    const std::vector<Rest>& RestsOf(uint32_t node) {
        if (node >= rests_.size()) {
            rests_.resize(Stage(last_).Size());
        }
        std::vector<Rest>& out = rests_[node];
        if (!out.empty()) {
            return out;
        }
        gather_.clear();
        Enumerate(node, last_, Visit::Collect);
        std::sort(gather_.begin(), gather_.end(), [](const Rest& x, const Rest& y) { return x.key > y.key; });
        for (const Rest& r : gather_) {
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
        rest_bytes_ += out.capacity() * sizeof(Rest);
        Stage(last_).Rest(node) = {out.back().rest, out.front().rest};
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

    //! The child of col's node by col.x, made in stage k + 1 when it is new.
    uint32_t Child(const Column& col, int32_t k) {
        for (std::size_t i = 0; i < child_.size(); ++i) {
            child_[i] = col.key[i] - col.x[i];
        }
        Canonical(child_.data());
        return Stage(k + 1).Insert(child_.data());
    }

    void Finish(Column& col, int32_t k, double score, double log_h) {
        if (col.visit == Visit::Collect) {
            const double rest = score + LastColumnScore(col, k);
            gather_.push_back({Quantised(rest), rest, std::exp(log_h + LogOrders(col)), 0.0});
            return;
        }
        const uint32_t node = Child(col, k);
        const std::array<double, 2> rest = RestOf(k + 1, node);
        const double need = l_.o.threshold - score;
        // The paths with past >= need - least count, those with past < need - most are dropped.
        const auto counted = static_cast<std::size_t>(
            std::lower_bound(past_.begin(), past_.end(), need - rest[0]) - past_.begin());
        const auto open = static_cast<std::size_t>(
            std::lower_bound(past_.begin(), past_.begin() + static_cast<std::ptrdiff_t>(counted),
                             need - rest[1]) -
            past_.begin());
        if (counted == past_.size() && open == counted) {
            return;
        }
        const double h = std::exp(log_h + LogOrders(col));
        p_ += h * from_here_[counted];
        if (open == counted) {
            return;
        }
        if (col.visit == Visit::Carry) {
            for (std::size_t i = open; i < counted; ++i) {
                next_.Add(node, past_[i] + score, weight_[i] * h, quantum_);
            }
            return;
        }
        const std::vector<Rest>& rests = RestsOf(node);
        // The rests' own bounds are tighter than the relaxations: the paths below the largest rest count
        // nothing, those from the least one count whole.
        const auto at = [&](std::size_t from, double bound) {
            return static_cast<std::size_t>(
                std::lower_bound(past_.begin() + static_cast<std::ptrdiff_t>(from),
                                 past_.begin() + static_cast<std::ptrdiff_t>(counted), need - bound) -
                past_.begin());
        };
        const std::size_t first = at(open, rests.front().rest);
        const std::size_t whole = at(first, rests.back().rest);
        double sum = 0.0;
        for (std::size_t i = whole; i < counted; ++i) {
            sum += weight_[i];
        }
        if (first < whole) {
            // The pasts increase, so the rests that reach the threshold with them form longer prefixes: the
            // first by a binary search, the next by steps (each found by a binary search when they are few).
            const bool walk = 4 * (whole - first) >= rests.size();
            auto j = rests.begin();
            for (std::size_t i = first; i < whole; ++i) {
                const double at_least = need - past_[i];
                const auto reaches = [&](const Rest& r) { return r.rest >= at_least; };
                if (walk && i > first) {
                    while (j != rests.end() && reaches(*j)) {
                        ++j;
                    }
                } else {
                    j = std::partition_point(j, rests.end(), reaches);
                }
                if (j != rests.begin()) {
                    sum += weight_[i] * (j - 1)->from_top;
                }
            }
        }
        p_ += h * sum;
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
    RelaxedBounds relaxed_;
    std::vector<NodeSet> stages_;
    std::vector<Column> columns_; //!< per stage
    std::vector<int32_t> child_;
    std::vector<int32_t> group_; //!< the group of each row
    PathLists current_;
    PathLists next_;
    std::vector<double> past_;             //!< of the node whose paths are carried: their pasts, increasing
    std::vector<double> weight_;           //!< their probabilities
    std::vector<double> from_here_;        //!< the summed probability of paths i .. end
    std::vector<std::vector<Rest>> rests_; //!< of the nodes of the last two columns
    std::vector<Rest> gather_;             //!< of RestsOf
    std::size_t rest_bytes_ = 0;
    double p_ = 0.0; //!< the probability of the tables counted so far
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
