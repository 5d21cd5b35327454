// The network algorithm (see network.hpp).
//
// The table is turned so that it has no more rows than columns, its columns are taken in increasing
// order of their totals (the two largest, settled together at the end, give the most completions), and its
// rows are grouped by their weight in the ordering's score (one group but for Pearson's statistic, whose cell
// score depends on the row total). A node of stage k is the vector of row totals left after columns 0 .. k-1;
// rows of one group are interchangeable, so a node keeps them in decreasing order. Each node holds its paths,
// merged by their score so far ("past", quantised to a hundredth of the tolerance) with the summed
// probability of every table that passes through them. A path's probability is kept as the probability of all
// tables through it, so it never underflows: a step from a node with totals r' (sum n) by the column x (sum
// c) multiplies it by the multivariate hypergeometric probability prod C(r'_i, x_i) / C(n, c).
//
// At each node the rest of the score lies between two bounds, each the better of two relaxations (each
// column filled from the rows' totals alone, and each row from the columns' totals alone): the least
// score spreads the counts as evenly as the caps allow, the largest piles them on the largest caps. A
// path whose past plus the least rest reaches the threshold counts whole; one whose past plus the
// largest rest stays below is dropped; the others go on to the next stage. The last column is forced.
#include "exact/network.hpp"

#include "runtime/control.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#ifdef KORVA_EXACT_TRACE
#define TRACE(x) ++x
#else
#define TRACE(x)
#endif
namespace hostk::exact {

namespace {

struct Path {
    int64_t key; //!< the quantised past
    double past;
    double weight;
};

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

//! The nodes and paths of one stage, in open-addressing tables.
class Stage {
  public:
    explicit Stage(int32_t width) : width_(static_cast<std::size_t>(width)) {}

    //! The node of key, made (with created set) when it is new.
    uint32_t NodeOf(const int32_t* key, bool& created) {
        created = false;
        if (2 * (nodes_ + 1) > node_slots_.size()) {
            GrowNodes();
        }
        const std::size_t mask = node_slots_.size() - 1;
        for (std::size_t s = HashKey(key) & mask;; s = (s + 1) & mask) {
            const uint32_t v = node_slots_[s];
            if (v == 0) {
                keys_.insert(keys_.end(), key, key + width_);
                paths_.emplace_back();
                compact_at_.push_back(kFirstCompaction);
                bounds_.push_back({0.0, 0.0});
                created = true;
                node_slots_[s] = static_cast<uint32_t>(++nodes_);
                return static_cast<uint32_t>(nodes_ - 1);
            }
            if (std::equal(key, key + width_, Key(v - 1))) {
                return v - 1;
            }
        }
    }

    //! Adds a path to node; paths of equal quantised past are merged when the node's list is compacted.
    void Add(uint32_t node, double past, double weight, double quantum) {
        const double scaled = std::clamp(past / quantum, -4.0e18, 4.0e18);
        std::vector<Path>& list = paths_[node];
        list.push_back({static_cast<int64_t>(std::llround(scaled)), past, weight});
        ++path_count_;
        if (list.size() >= compact_at_[node]) {
            Compact(node);
        }
    }

    //! Sorts the paths of node by their quantised past and merges equal ones (the first past stays).
    void Compact(uint32_t node) {
        std::vector<Path>& list = paths_[node];
        std::sort(list.begin(), list.end(), [](const Path& a, const Path& b) { return a.key < b.key; });
        std::size_t out = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (out > 0 && list[out - 1].key == list[i].key) {
                list[out - 1].weight += list[i].weight;
            } else {
                list[out++] = list[i];
            }
        }
        path_count_ -= list.size() - out;
        list.resize(out);
        compact_at_[node] = std::max<std::size_t>(kFirstCompaction, 4 * out);
    }

    const std::vector<Path>& PathsOf(uint32_t node) const { return paths_[node]; }
    //! The least and the largest rest of the score at node.
    std::array<double, 2>& Bounds(uint32_t node) { return bounds_[node]; }
    std::size_t PathCount() const { return path_count_; }

    const int32_t* Key(uint32_t node) const { return keys_.data() + static_cast<std::size_t>(node) * width_; }
    std::size_t Nodes() const { return nodes_; }
    //! About the bytes held: the keys, the node table, the path lists (with their growth reserve).
    std::size_t Bytes() const {
        return keys_.capacity() * sizeof(int32_t) + node_slots_.capacity() * sizeof(uint32_t) +
               nodes_ * (sizeof(std::vector<Path>) + sizeof(std::size_t) + sizeof(std::array<double, 2>)) +
               2 * path_count_ * sizeof(Path);
    }
    void Clear() {
        keys_.clear();
        nodes_ = 0;
        std::fill(node_slots_.begin(), node_slots_.end(), 0U);
        paths_.clear();
        compact_at_.clear();
        bounds_.clear();
        path_count_ = 0;
    }

  private:
    uint64_t HashKey(const int32_t* key) const {
        uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t i = 0; i < width_; ++i) {
            h = Mix(h ^ static_cast<uint64_t>(static_cast<uint32_t>(key[i])));
        }
        return h;
    }
    void GrowNodes() {
        std::vector<uint32_t> slots(std::max<std::size_t>(64, 2 * node_slots_.size()), 0U);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t n = 0; n < nodes_; ++n) {
            std::size_t s = HashKey(Key(static_cast<uint32_t>(n))) & mask;
            while (slots[s] != 0) {
                s = (s + 1) & mask;
            }
            slots[s] = static_cast<uint32_t>(n + 1);
        }
        node_slots_.swap(slots);
    }
    std::size_t width_;
    std::vector<int32_t> keys_;
    std::size_t nodes_ = 0;
    std::vector<uint32_t> node_slots_;
    static constexpr std::size_t kFirstCompaction = 256;
    std::vector<std::vector<Path>> paths_;
    std::vector<std::size_t> compact_at_;
    std::vector<std::array<double, 2>> bounds_;
    std::size_t path_count_ = 0;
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

//! The bounds of the rest of the score at a node, and the expansion of its column.
class Walker {
  public:
    Walker(const Layout& l, const std::vector<double>& lnfact, const Budget& budget)
        : l_(l), lnf_(lnfact), budget_(budget), R_(l.t.R), C_(l.t.C),
          quantum_(kTieTolerance * l.o.scale / 100.0), x_(static_cast<std::size_t>(R_)),
          child_(static_cast<std::size_t>(R_)), caps_suffix_(static_cast<std::size_t>(R_) + 1),
          scratch_(static_cast<std::size_t>(std::max(R_, C_))), scratch_w_(scratch_.size()),
          group_(static_cast<std::size_t>(R_)), tied_(static_cast<std::size_t>(R_), 0) {
        for (std::size_t g = 0; g < l.groups.size(); ++g) {
            for (int32_t i = l.groups[g].first; i < l.groups[g].second; ++i) {
                group_[static_cast<std::size_t>(i)] = static_cast<int32_t>(g);
            }
        }
    }

    NetworkAnswer Run() {
        Stage current(R_);
        Stage next(R_);
        std::vector<int32_t> root(l_.t.row.begin(), l_.t.row.end());
        Canonical(root.data());
        bool created = false;
        const uint32_t first = current.NodeOf(root.data(), created);
        const std::array<double, 2> rest = BoundsAt(root.data(), 0);
        if (rest[0] >= l_.o.threshold) {
            return {Outcome::Done, 1.0};
        }
        current.Add(first, 0.0, 1.0, quantum_);
        p_ = 0.0;
        for (int32_t k = 0; k + 1 < C_; ++k) {
            for (uint32_t node = 0; node < current.Nodes(); ++node) {
                current.Compact(node);
                if ((node & 63U) == 0) {
                    if (out::StopPending()) {
                        return {Outcome::Stopped, 0.0};
                    }
                    if (std::chrono::steady_clock::now() > budget_.deadline) {
                        return {Outcome::OverTime, 0.0};
                    }
                    if (current.Bytes() + next.Bytes() > budget_.bytes) {
                        return {Outcome::OverMemory, 0.0};
                    }
                }
                // Every path of a node was left open by its bounds when it arrived.
                const int32_t* key = current.Key(node);
                open_.clear();
                for (const Path& q : current.PathsOf(node)) {
                    open_.push_back({q.past, q.weight});
                }
                if (open_.empty()) {
                    continue;
                }
                next_ = &next;
                if (k + 2 == C_) {
                    p_ += LastTwoColumns(key, k);
                } else {
                    Expand(key, k, next);
                }
            }
#ifdef KORVA_EXACT_TRACE
            fprintf(stderr, "stage %d nodes %zu paths %zu -> next %zu counted %ld dropped %ld opened %ld\n",
                    k, current.Nodes(), current.PathCount(), next.PathCount(), counted_, dropped_, opened_);
            counted_ = dropped_ = opened_ = 0;
#endif
            std::swap(current, next);
            next.Clear();
        }
        return {Outcome::Done, std::min(p_, 1.0)};
    }

  private:
    struct Open {
        double past;
        double weight;
    };

    //! Orders the totals of each group decreasingly.
    void Canonical(int32_t* key) const {
        for (const auto& [first, last] : l_.groups) {
            std::sort(key + first, key + last, std::greater<>());
        }
    }

    double RowWeight(int32_t i) const {
        return l_.o.row_weight[static_cast<std::size_t>(i)];
    }
    double ColWeight(int32_t j) const {
        return l_.o.col_weight[static_cast<std::size_t>(j)];
    }
    double F(int64_t x) const {
        return l_.o.f[static_cast<std::size_t>(x)];
    }
    int64_t Col(int32_t j) const {
        return l_.t.col[static_cast<std::size_t>(j)];
    }

    //! The least sum of w_i f(x_i) with sum x = total and 0 <= x_i <= caps_i (f convex): the greedy fill
    //! by the smallest next step. n entries of scratch_ and scratch_w_.
    double LeastFill(std::size_t n, int64_t total) {
        if (std::all_of(scratch_w_.begin(), scratch_w_.begin() + static_cast<std::ptrdiff_t>(n),
                        [&](double w) { return w == scratch_w_[0]; })) {
            return scratch_w_[0] * EvenFill(n, total);
        }
        std::vector<int64_t>& x = fill_;
        x.assign(n, 0);
        double sum = 0.0;
        for (int64_t u = 0; u < total; ++u) {
            std::size_t best = n;
            double step = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                if (x[i] < scratch_[i]) {
                    const double d = scratch_w_[i] * (F(x[i] + 1) - F(x[i]));
                    if (best == n || d < step) {
                        best = i;
                        step = d;
                    }
                }
            }
            ++x[best];
            sum += step;
        }
        return sum;
    }

    //! LeastFill with equal weights: the counts as even as the caps allow.
    double EvenFill(std::size_t n, int64_t total) {
        std::sort(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
        double sum = 0.0;
        auto left = static_cast<int64_t>(n);
        for (std::size_t i = 0; i < n; ++i, --left) {
            const int64_t level = total / left;
            if (scratch_[i] <= level) {
                sum += F(scratch_[i]);
                total -= scratch_[i];
                continue;
            }
            const int64_t extra = total - level * left;
            return sum + static_cast<double>(extra) * F(level + 1) +
                   static_cast<double>(left - extra) * F(level);
        }
        return sum;
    }

    //! The largest sum of f(x_i) under the same constraints, times the largest weight: the counts piled on
    //! the largest caps.
    double MostFill(std::size_t n, int64_t total) {
        std::sort(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n), std::greater<>());
        const double w =
            *std::max_element(scratch_w_.begin(), scratch_w_.begin() + static_cast<std::ptrdiff_t>(n));
        double sum = 0.0;
        for (std::size_t i = 0; i < n && total > 0; ++i) {
            const int64_t v = std::min(scratch_[i], total);
            sum += F(v);
            total -= v;
        }
        return w * sum;
    }

    void LoadRows(const int32_t* key) {
        for (int32_t i = 0; i < R_; ++i) {
            scratch_[static_cast<std::size_t>(i)] = key[i];
            scratch_w_[static_cast<std::size_t>(i)] = RowWeight(i);
        }
    }
    void LoadColumns(int32_t k) {
        for (int32_t j = k; j < C_; ++j) {
            scratch_[static_cast<std::size_t>(j - k)] = Col(j);
            scratch_w_[static_cast<std::size_t>(j - k)] = ColWeight(j);
        }
    }

    //! The least and the largest rest of the score at a node of stage k with totals key.
    std::array<double, 2> BoundsAt(const int32_t* key, int32_t k) {
        const double least = std::max({ByColumns(key, k, &Walker::LeastFill),
                                       ByRows(key, k, &Walker::LeastFill), LeastByMultipliers(key, k)});
        const double most = std::min(ByColumns(key, k, &Walker::MostFill), ByRows(key, k, &Walker::MostFill));
        return {least, most};
    }

    using Fill = double (Walker::*)(std::size_t, int64_t);

    //! The relaxation without the row totals: each column filled on its own from the caps of the rows.
    double ByColumns(const int32_t* key, int32_t k, Fill fill) {
        double sum = 0.0;
        for (int32_t j = k; j < C_; ++j) {
            LoadRows(key);
            sum += ColWeight(j) * (this->*fill)(static_cast<std::size_t>(R_), Col(j));
        }
        return sum;
    }
    //! The relaxation without the column totals: each row filled on its own from the columns' totals.
    double ByRows(const int32_t* key, int32_t k, Fill fill) {
        double sum = 0.0;
        for (int32_t i = 0; i < R_; ++i) {
            LoadColumns(k);
            sum += RowWeight(i) * (this->*fill)(static_cast<std::size_t>(C_ - k), key[i]);
        }
        return sum;
    }

    //! min over x in [0, cap] of a f(x) - lambda x (convex): from an estimate of the turning point, the
    //! steps downhill.
    double CellLeast(double a, double lambda, int64_t cap) const {
        double guess = 0.0;
        switch (l_.o.criterion) {
        case kProbability: // step ln(x + 1)
            guess = std::exp(std::min(lambda, 40.0)) - 1.0;
            break;
        case kLikelihood: // step about ln x + 1
            guess = std::exp(std::min(lambda - 1.0, 40.0));
            break;
        case kPearson: // step a (2x + 1)
            guess = (lambda / a - 1.0) / 2.0;
            break;
        }
        int64_t x = static_cast<int64_t>(std::clamp(guess, 0.0, static_cast<double>(cap)));
        const auto g = [&](int64_t v) { return a * F(v) - lambda * static_cast<double>(v); };
        double best = g(x);
        while (x < cap && g(x + 1) < best) {
            best = g(++x);
        }
        while (x > 0 && g(x - 1) < best) {
            best = g(--x);
        }
        cell_x_ = x;
        return best;
    }

    //! A Lagrangian bound: for any multipliers u (rows) and v (columns), the sum over the cells of
    //! min (score - (u_i + v_j) x) plus sum u r' + sum v c is at most the least rest. The multipliers start
    //! where the turning points are the independence counts r' c / n and are refitted twice to the
    //! margins; the best of the three bounds is kept.
    double LeastByMultipliers(const int32_t* key, int32_t k) {
        const std::size_t nr = static_cast<std::size_t>(R_);
        const std::size_t nc = static_cast<std::size_t>(C_ - k);
        u_.assign(nr, 0.0);
        v_.assign(nc, 0.0);
        row_sum_.assign(nr, 0.0);
        col_sum_.assign(nc, 0.0);
        double n = 0.0;
        for (int32_t i = 0; i < R_; ++i) {
            n += key[i];
        }
        const bool pearson = l_.o.criterion == kPearson;
        const double shift = l_.o.criterion == kLikelihood ? 1.0 : 0.0;
        for (std::size_t i = 0; i < nr; ++i) {
            const double r = key[i];
            u_[i] = r <= 0.0
                        ? 0.0
                        : (pearson ? 2.0 * r / (n * static_cast<double>(l_.t.row[i])) : std::log(r) + shift);
        }
        for (std::size_t j = 0; j < nc; ++j) {
            v_[j] = pearson ? 0.0 : std::log(static_cast<double>(Col(k + static_cast<int32_t>(j))) / n);
        }
        double best = -std::numeric_limits<double>::infinity();
        for (int32_t round = 0; round < 3; ++round) {
            std::fill(row_sum_.begin(), row_sum_.end(), 0.0);
            std::fill(col_sum_.begin(), col_sum_.end(), 0.0);
            double bound = 0.0;
            for (std::size_t i = 0; i < nr; ++i) {
                bound += u_[i] * key[i];
                if (key[i] == 0) {
                    continue;
                }
                for (std::size_t j = 0; j < nc; ++j) {
                    const int32_t col = k + static_cast<int32_t>(j);
                    const double a = RowWeight(static_cast<int32_t>(i)) * ColWeight(col);
                    bound += CellLeast(a, u_[i] + v_[j], std::min<int64_t>(key[i], Col(col)));
                    row_sum_[i] += static_cast<double>(cell_x_);
                    col_sum_[j] += static_cast<double>(cell_x_);
                }
            }
            for (std::size_t j = 0; j < nc; ++j) {
                bound += v_[j] * static_cast<double>(Col(k + static_cast<int32_t>(j)));
            }
            best = std::max(best, bound);
            // Refit: a row (column) that takes too little gets a larger multiplier.
            for (std::size_t i = 0; i < nr; ++i) {
                if (key[i] > 0) {
                    const double ratio = (key[i] + 0.5) / (row_sum_[i] + 0.5);
                    u_[i] = pearson ? u_[i] * ratio : u_[i] + 0.5 * std::log(ratio);
                }
            }
            for (std::size_t j = 0; j < nc; ++j) {
                const double ratio =
                    (static_cast<double>(Col(k + static_cast<int32_t>(j))) + 0.5) / (col_sum_[j] + 0.5);
                v_[j] =
                    pearson ? v_[j] + 0.5 * (ratio - 1.0) * std::abs(u_[0]) : v_[j] + 0.5 * std::log(ratio);
            }
        }
        return best;
    }

    //! Every column vector x of column k below the totals key, each path of open_ carried to its node.
    void Expand(const int32_t* key, int32_t k, Stage& next) {
        for (int32_t i = 0; i < R_; ++i) {
            tied_[static_cast<std::size_t>(i)] =
                i > 0 && group_[static_cast<std::size_t>(i)] == group_[static_cast<std::size_t>(i) - 1] &&
                        key[i] == key[i - 1]
                    ? 1
                    : 0;
        }
        key_ = key;
        k_ = k;
        next_ = &next;
        int64_t n = 0;
        caps_suffix_[static_cast<std::size_t>(R_)] = 0;
        for (int32_t i = R_ - 1; i >= 0; --i) {
            caps_suffix_[static_cast<std::size_t>(i)] =
                caps_suffix_[static_cast<std::size_t>(i) + 1] + key[i];
        }
        n = caps_suffix_[0];
        const int64_t c = Col(k);
        double base = lnf_[static_cast<std::size_t>(c)] + lnf_[static_cast<std::size_t>(n - c)] -
                      lnf_[static_cast<std::size_t>(n)];
        for (int32_t i = 0; i < R_; ++i) {
            base += lnf_[static_cast<std::size_t>(key[i])];
        }
        Step(0, c, 0.0, base);
    }

    //! Row i of the column vector. A row tied with the one before (the same group and total) takes no
    //! more than it, and Finish counts the orders of each run of tied rows.
    void Step(int32_t i, int64_t need, double score, double log_h) {
        const int64_t cap = key_[i];
        const bool tied = tied_[static_cast<std::size_t>(i)] != 0;
        const int64_t before = tied ? x_[static_cast<std::size_t>(i) - 1] : cap;
        if (i == R_ - 1) {
            if (need > before) {
                return;
            }
            x_[static_cast<std::size_t>(i)] = static_cast<int32_t>(need);
            Finish(score + l_.o.Cell(i, k_, need),
                   log_h - lnf_[static_cast<std::size_t>(need)] - lnf_[static_cast<std::size_t>(cap - need)]);
            return;
        }
        const int64_t lo = std::max<int64_t>(0, need - caps_suffix_[static_cast<std::size_t>(i) + 1]);
        const int64_t hi = std::min({cap, need, before});
        for (int64_t v = lo; v <= hi; ++v) {
            x_[static_cast<std::size_t>(i)] = static_cast<int32_t>(v);
            Step(i + 1, need - v, score + l_.o.Cell(i, k_, v),
                 log_h - lnf_[static_cast<std::size_t>(v)] - lnf_[static_cast<std::size_t>(cap - v)]);
        }
    }

    //! The open paths of a node before the last two columns: every completion (a vector of column k,
    //! the last column forced) with its rest of the score and probability, sorted by the rest, so that each
    //! path adds the summed probability of the completions that reach the threshold with it.
    double LastTwoColumns(const int32_t* key, int32_t k) {
        completions_.clear();
        last_two_ = true;
        Expand(key, k, *next_);
        last_two_ = false;
        std::sort(completions_.begin(), completions_.end(),
                  [](const Open& a, const Open& b) { return a.past > b.past; });
        // completions_[i].weight becomes the probability of completions 0 .. i.
        double run = 0.0;
        for (Open& c : completions_) {
            run += c.weight;
            c.weight = run;
        }
        double sum = 0.0;
        for (const Open& q : open_) {
            const double need = l_.o.threshold - q.past;
            // The completions with rest >= need form a prefix.
            const auto end = std::partition_point(completions_.begin(), completions_.end(),
                                                  [&](const Open& c) { return c.past >= need; });
            if (end != completions_.begin()) {
                sum += q.weight * (end - 1)->weight;
            }
        }
        return sum;
    }

    //! ln of the number of distinct orders of the tied runs' counts in x_ (each run non-increasing).
    double LogOrders() const {
        double sum = 0.0;
        for (int32_t i = 0; i < R_;) {
            int32_t end = i + 1;
            while (end < R_ && tied_[static_cast<std::size_t>(end)] != 0) {
                ++end;
            }
            if (end - i > 1) {
                sum += lnf_[static_cast<std::size_t>(end - i)];
                for (int32_t a = i; a < end;) {
                    int32_t b = a + 1;
                    while (b < end && x_[static_cast<std::size_t>(b)] == x_[static_cast<std::size_t>(a)]) {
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

    void Finish(double score, double log_h) {
        log_h += LogOrders();
        if (last_two_) {
            double rest = score;
            for (int32_t i = 0; i < R_; ++i) {
                rest += l_.o.Cell(i, k_ + 1, key_[i] - x_[static_cast<std::size_t>(i)]);
            }
            completions_.push_back({rest, std::exp(log_h)});
            return;
        }
        for (int32_t i = 0; i < R_; ++i) {
            child_[static_cast<std::size_t>(i)] = key_[i] - x_[static_cast<std::size_t>(i)];
        }
        Canonical(child_.data());
        bool created = false;
        const uint32_t node = next_->NodeOf(child_.data(), created);
        std::array<double, 2>& rest = next_->Bounds(node);
        if (created) {
            rest = BoundsAt(child_.data(), k_ + 1);
        }
        const double h = std::exp(log_h);
        for (const Open& q : open_) {
            const double past = q.past + score;
            if (past + rest[0] >= l_.o.threshold) {
                p_ += q.weight * h;
                TRACE(counted_);
            } else if (past + rest[1] >= l_.o.threshold) {
                next_->Add(node, past, q.weight * h, quantum_);
                TRACE(opened_);
            } else {
                TRACE(dropped_);
            }
        }
    }

    const Layout& l_;
    const std::vector<double>& lnf_;
    const Budget& budget_;
    int32_t R_;
    int32_t C_;
    double quantum_;
    std::vector<int32_t> x_;
    std::vector<int32_t> child_;
    std::vector<int64_t> caps_suffix_;
    std::vector<int64_t> scratch_;
    std::vector<double> scratch_w_;
    std::vector<int64_t> fill_;
    std::vector<Open> open_;
    std::vector<int32_t> group_; //!< the group of each row
    std::vector<char> tied_;     //!< of Expand: row i tied with row i - 1
    double p_ = 0.0;             //!< the probability of the tables counted so far
#ifdef KORVA_EXACT_TRACE
    long counted_ = 0, dropped_ = 0, opened_ = 0;
#endif
    std::vector<Open> completions_; //!< of LastTwoColumns: rest of the score, probability
    bool last_two_ = false;
    std::vector<double> u_;
    std::vector<double> v_;
    std::vector<double> row_sum_;
    std::vector<double> col_sum_;
    mutable int64_t cell_x_ = 0;
    const int32_t* key_ = nullptr;
    int32_t k_ = 0;
    Stage* next_ = nullptr;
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
