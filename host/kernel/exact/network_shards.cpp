// ShardedNodes (see network_shards.hpp).
#include "exact/network_shards.hpp"

#include <algorithm>
#include <tuple>

namespace hostk::exact {

// At least one bit, since ShardOf shifts a 64-bit hash right by 64 - bits_ and a shift by 64 is
// undefined; bits = 0 thus gives two shards.
ShardedNodes::ShardedNodes(int32_t width, int64_t largest, int32_t bits)
    : width_(static_cast<std::size_t>(width)), bits_(std::max(1, bits)) {
    for (int64_t s = 0; s < (int64_t{1} << bits_); ++s) {
        shards_.push_back(std::make_unique<Shard>(width, largest));
    }
}

void ShardedNodes::Trigger(uint32_t shard, uint32_t node, uint64_t stamp) {
    Shard& s = *shards_[shard];
    // The lock also covers growth: Insert may be appending to trigger on another thread.
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.trigger[node] = std::min(s.trigger[node], stamp);
}

void ShardedNodes::Number(NodeSet& stage, PathLists& paths, std::vector<uint64_t>* trigger) {
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> order;
    for (uint32_t s = 0; s < shards_.size(); ++s) {
        for (uint32_t n = 0; n < shards_[s]->first.size(); ++n) {
            order.emplace_back(shards_[s]->first[n], s, n);
        }
    }
    // Stamps sort by parent, then place: parent 2's vector 5 comes before parent 3's vector 0,
    // whichever thread or shard held them.
    std::sort(order.begin(), order.end());
    paths.Reserve(order.size());
    if (trigger != nullptr) {
        trigger->assign(order.size(), kNever);
    }
    for (const auto& [first, s, n] : order) {
        Shard& shard = *shards_[s];
        // A key lives in one shard only, so with stage empty the nodes come out as 0, 1, 2 and so
        // on, within trigger's size.
        const uint32_t node = stage.Insert(shard.nodes.Key(n));
        stage.Rest(node) = shard.nodes.Rest(n);
        paths.Adopt(node, shard.paths, n);
        if (trigger != nullptr) {
            (*trigger)[node] = shard.trigger[n];
        }
    }
}

// Takes no locks, so no Insert may run meanwhile.
std::size_t ShardedNodes::Bytes() const {
    std::size_t bytes = 0;
    for (const auto& s : shards_) {
        bytes += s->nodes.Bytes() + s->paths.Bytes() +
                 (s->first.capacity() + s->trigger.capacity()) * sizeof(uint64_t);
    }
    return bytes;
}

} // namespace hostk::exact
