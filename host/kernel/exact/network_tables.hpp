// The tables of the exact tests' network (network.cpp): the nodes of a stage and the open paths of each
// node, both open-addressing hash tables, defined here so that the stage on one thread and the stage on
// every CPU (network_shards.hpp) share them.
//
// Owner: host kernel (exact tests). Callers: network.cpp, network_shards.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace hostk::exact {

inline uint64_t Mix(uint64_t h) {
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
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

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
    //! The node of key, kNone when there is none.
    uint32_t Find(const int32_t* key) const {
        if (slots_.empty()) {
            return kNone;
        }
        const uint32_t v = slots_[Probe(key, Pack(key))];
        return v == 0 ? kNone : v - 1;
    }

    const int32_t* Key(uint32_t node) const { return keys_.data() + static_cast<std::size_t>(node) * width_; }
    std::size_t Size() const { return count_; }
    //! The least and the largest rest of the score from node (the least above the largest: not known yet).
    std::array<double, 2>& Rest(uint32_t node) { return rest_[node]; }
    const std::array<double, 2>& Rest(uint32_t node) const { return rest_[node]; }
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
//! Sorted and Release of distinct nodes may run on several threads at once (once Add is done); Add,
//! Adopt and Clear on one.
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
                // Add runs on one thread with no Sorted or Release beside it: a plain increment.
                count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return;
            }
            if ((v & ~kPlace) == tag && n.paths[(v & kPlace) - 1].key == key) {
                n.paths[(v & kPlace) - 1].weight += weight;
                return;
            }
        }
    }
    std::size_t Size(uint32_t node) const { return node < nodes_.size() ? nodes_[node].paths.size() : 0; }
    //! The paths of node in increasing order of their past, its table given back.
    const std::vector<Path>& Sorted(uint32_t node) {
        if (node >= nodes_.size()) {
            return empty_;
        }
        Node& n = nodes_[node];
        if (n.slots.empty()) {
            return n.paths;
        }
        slot_count_.fetch_sub(n.slots.size(), std::memory_order_relaxed);
        std::vector<uint64_t>().swap(n.slots);
        std::sort(n.paths.begin(), n.paths.end(), [](const Path& a, const Path& b) { return a.key < b.key; });
        return n.paths;
    }
    void Release(uint32_t node) {
        if (node >= nodes_.size()) {
            return;
        }
        count_.fetch_sub(nodes_[node].paths.size(), std::memory_order_relaxed);
        std::vector<Path>().swap(nodes_[node].paths);
    }
    //! Takes the paths of node from of from as those of node here (which has none).
    void Adopt(uint32_t node, PathLists& from, uint32_t from_node) {
        if (from_node >= from.nodes_.size() || from.nodes_[from_node].paths.empty()) {
            return;
        }
        if (node >= nodes_.size()) {
            nodes_.resize(node + 1);
        }
        Node& n = from.nodes_[from_node];
        const std::size_t paths = n.paths.size();
        const std::size_t slots = n.slots.size();
        nodes_[node] = std::move(n);
        n = Node{};
        count_ += paths;
        slot_count_ += slots;
        from.count_ -= paths;
        from.slot_count_ -= slots;
    }
    //! Makes room for the heads of nodes nodes (so that Sorted and Release need no growth).
    void Reserve(std::size_t nodes) { nodes_.reserve(nodes); }
    //! About the bytes held: the lists (with their growth reserve), their tables and heads.
    std::size_t Bytes() const {
        return nodes_.capacity() * sizeof(Node) + 2 * count_.load(std::memory_order_relaxed) * sizeof(Path) +
               slot_count_.load(std::memory_order_relaxed) * sizeof(uint64_t);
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
        slot_count_.store(slot_count_.load(std::memory_order_relaxed) + size - n.slots.size(),
                          std::memory_order_relaxed);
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
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> slot_count_{0};
};

} // namespace hostk::exact
