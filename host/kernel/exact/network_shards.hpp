// The nodes of the next stage of the exact tests' network while a stage is expanded on several threads
// (network.cpp): shards of nodes by their key's hash, each behind a lock, each node with the first
// vector that reached it, so that the stage can be numbered afterwards as one thread would have made it.
//
// A vector's stamp is its parent node's number in the high 32 bits and its place among the parent's
// vectors in the low ones: the order of the stamps is the order in which one thread visits the vectors.
//
// Owner: host kernel (exact tests). Callers: network.cpp.
#pragma once

#include "exact/network_tables.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hostk::exact {

//! A column vector that carries paths of its parent to a node of a shard, waiting to be merged into the
//! shard's lists: the parent's paths [open, counted), their past plus score and their weight times h.
struct Carried {
    uint32_t parent;
    uint32_t node; //!< in its shard
    uint32_t open;
    uint32_t counted;
    double score;
    double h;
};

class ShardedNodes {
  public:
    static constexpr uint64_t kNever = ~uint64_t{0};

    //! Nodes of width totals, each at most largest, in 2^bits shards.
    ShardedNodes(int32_t width, int64_t largest, int32_t bits);

    struct Found {
        uint32_t shard;
        uint32_t node; //!< in its shard
        std::array<double, 2> rest;
    };
    //! The node of key (canonical), made with the rests bounds(key) when it is new (computed outside the
    //! lock); stamp: the vector's.
    template <class Bounds> Found Insert(const int32_t* key, uint64_t stamp, Bounds&& bounds) {
        const uint32_t shard = ShardOf(key);
        Shard& s = *shards_[shard];
        {
            const std::lock_guard<std::mutex> lock(s.mutex);
            if (const uint32_t node = s.nodes.Find(key); node != NodeSet::kNone) {
                s.first[node] = std::min(s.first[node], stamp);
                return {shard, node, s.nodes.Rest(node)};
            }
        }
        const std::array<double, 2> rest = bounds(key);
        const std::lock_guard<std::mutex> lock(s.mutex);
        const std::size_t before = s.nodes.Size();
        const uint32_t node = s.nodes.Insert(key);
        if (s.nodes.Size() != before) {
            s.first.push_back(stamp);
            s.trigger.push_back(kNever);
            s.nodes.Rest(node) = rest;
        } else {
            s.first[node] = std::min(s.first[node], stamp);
        }
        return {shard, node, s.nodes.Rest(node)};
    }
    //! Notes that the vector of stamp needs the completions of the node.
    void Trigger(uint32_t shard, uint32_t node, uint64_t stamp);

    std::size_t Shards() const { return shards_.size(); }
    PathLists& Paths(uint32_t shard) { return shards_[shard]->paths; }

    //! Moves the nodes into stage (empty) in the order of their first stamps, with their rests, their
    //! paths into paths (empty) and, when trigger is given, the least stamp that needed each node's
    //! completions into it (kNever for none).
    void Number(NodeSet& stage, PathLists& paths, std::vector<uint64_t>* trigger);

    std::size_t Bytes() const;

  private:
    struct Shard {
        Shard(int32_t width, int64_t largest) : nodes(width, largest) {}
        std::mutex mutex;
        NodeSet nodes;
        std::vector<uint64_t> first;
        std::vector<uint64_t> trigger;
        PathLists paths;
    };
    uint32_t ShardOf(const int32_t* key) const {
        uint64_t h = 0;
        for (std::size_t i = 0; i < width_; ++i) {
            h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint64_t>(static_cast<uint32_t>(key[i]));
        }
        return static_cast<uint32_t>(Mix(h) >> (64 - bits_));
    }

    std::size_t width_;
    int32_t bits_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

} // namespace hostk::exact
