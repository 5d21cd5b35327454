// Module memory.
#include "runtime/memory.hpp"

#include "runtime/release.hpp"
#include "runtime/threads.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>

namespace hostk::out {

namespace {

struct Block {
    std::size_t bytes;
    int32_t owner;
};

struct Memory {
    std::unordered_map<void*, Block> blocks;
    std::map<int32_t, std::size_t> by_owner;
    std::size_t total = 0;
    std::size_t limit = 0;
};

Memory& State() {
    static Memory memory;
    return memory;
}

//! From this size on a new block's pages are faulted in by every CPU (written once, zeroed as they are), a
//! piece of kFaultInPiece bytes at a time.
constexpr std::size_t kFaultInParallelBytes = std::size_t{4} << 20;
constexpr std::size_t kFaultInPiece = std::size_t{2} << 20;

//! Writes the zeroed block's pages on every CPU the process may use, so that the module's first pass over
//! a block of megabytes (the case pass writing a million cells' sums, 8 MB an array) does not take one page
//! fault after another.
void FaultIn(char* block, std::size_t bytes) {
    const std::size_t pieces = (bytes + kFaultInPiece - 1) / kFaultInPiece;
    ParallelFor(pieces, UsableThreads(), [&](std::size_t k) {
        const std::size_t begin = k * kFaultInPiece;
        std::memset(block + begin, 0, std::min(kFaultInPiece, bytes - begin));
        return true;
    });
}

//! Frees a block; one of many megabytes on a thread of its own (release.hpp).
void Give(void* block, std::size_t bytes) {
    if (bytes >= kReleaseApartBytes) {
        ReleaseApart(block, bytes, [block] { std::free(block); });
    } else {
        std::free(block);
    }
}

} // namespace

bool Reallocate(void** pointer, int64_t count, int64_t size, int32_t owner) {
    if (pointer == nullptr || count < 0 || size < 0) {
        return false;
    }
    const auto c = static_cast<uint64_t>(count);
    const auto s = static_cast<uint64_t>(size);
    if (s != 0 && c > std::numeric_limits<std::size_t>::max() / s) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(c * s);
    Memory& m = State();
    std::size_t old_bytes = 0;
    int32_t old_owner = owner;
    if (*pointer != nullptr) {
        const auto it = m.blocks.find(*pointer);
        if (it == m.blocks.end()) {
            return false;
        }
        old_bytes = it->second.bytes;
        old_owner = it->second.owner;
    }
    if (m.limit != 0 && bytes > old_bytes && m.total - old_bytes + bytes > m.limit) {
        return false;
    }
    // At least one byte, so that a block of size 0 is still a distinct, valid block. A new block comes
    // zeroed from calloc, which spares writing the pages of a large block that the system gives zeroed.
    const std::size_t asked = bytes == 0 ? 1 : bytes;
    void* fresh = *pointer == nullptr ? std::calloc(asked, 1) : std::realloc(*pointer, asked);
    if (fresh == nullptr) {
        WaitForReleases(); // blocks being given back may hold the address space asked for
        fresh = *pointer == nullptr ? std::calloc(asked, 1) : std::realloc(*pointer, asked);
    }
    if (fresh == nullptr) {
        return false;
    }
    if (*pointer != nullptr && bytes > old_bytes) {
        std::memset(static_cast<char*>(fresh) + old_bytes, 0, bytes - old_bytes);
    } else if (*pointer == nullptr && bytes >= kFaultInParallelBytes) {
        FaultIn(static_cast<char*>(fresh), bytes);
    }
    if (*pointer != nullptr) {
        m.blocks.erase(*pointer);
        m.by_owner[old_owner] -= old_bytes;
        m.total -= old_bytes;
    }
    m.blocks[fresh] = Block{bytes, owner};
    m.by_owner[owner] += bytes;
    m.total += bytes;
    *pointer = fresh;
    return true;
}

void Free(void** pointer) {
    if (pointer == nullptr || *pointer == nullptr) {
        return;
    }
    Memory& m = State();
    const auto it = m.blocks.find(*pointer);
    if (it != m.blocks.end()) {
        m.by_owner[it->second.owner] -= it->second.bytes;
        m.total -= it->second.bytes;
        const std::size_t bytes = it->second.bytes;
        m.blocks.erase(it);
        Give(*pointer, bytes);
    }
    *pointer = nullptr;
}

void FreeOwner(int32_t owner) {
    Memory& m = State();
    for (auto it = m.blocks.begin(); it != m.blocks.end();) {
        if (it->second.owner == owner) {
            m.total -= it->second.bytes;
            Give(it->first, it->second.bytes);
            it = m.blocks.erase(it);
        } else {
            ++it;
        }
    }
    m.by_owner.erase(owner);
}

std::size_t InUse(int32_t owner) {
    const Memory& m = State();
    const auto it = m.by_owner.find(owner);
    return it == m.by_owner.end() ? 0 : it->second;
}

void SetLimit(std::size_t bytes) {
    State().limit = bytes;
}

} // namespace hostk::out
