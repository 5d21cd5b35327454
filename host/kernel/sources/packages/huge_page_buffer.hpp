// Byte buffers of a few MB that the kernel may back with 2 MB pages: a .zsav file's inflated blocks. A
// block held takes 4 MB; in 4 KB pages its first touch costs a thousand page faults and giving it back as
// many entries to clear, on every thread at the start of a load and on one at its end. The bytes are left
// uninitialised (the inflater writes every one before it is read).
//
// Owner: host kernel (data). Callers: zsav_blocks.cpp.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace hostk::data {

template <class T> struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U> explicit HugePageAllocator(const HugePageAllocator<U>& /*other*/) {}

    static constexpr std::size_t kPage = std::size_t{2} << 20;

    //! The bytes allocated for n bytes asked: a whole number of 2 MB pages when that adds at most 1/64 to
    //! them (4 MB less 4 KB, the blocks' usual size, takes 4 MB), so the peak memory hardly grows; n as
    //! asked otherwise (only the 2 MB pages lying whole in it may be large then).
    static std::size_t Rounded(std::size_t n) {
        const std::size_t up = (n + kPage - 1) / kPage * kPage;
        return up - n <= n / 64 ? up : n;
    }

    T* allocate(std::size_t count) {
        const std::size_t n = count * sizeof(T);
        if (n < kPage) {
            return static_cast<T*>(::operator new(n));
        }
        const std::size_t size = (Rounded(n) + kPage - 1) / kPage * kPage; // aligned_alloc's rule
        void* p = std::aligned_alloc(kPage, size);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        // A hint: without it (or where it fails) the bytes are the same in small pages.
        (void)madvise(p, Rounded(n) / kPage * kPage, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t count) {
        if (count * sizeof(T) < kPage) {
            ::operator delete(p);
        } else {
            std::free(p);
        }
    }

    //! Elements made by resize are left uninitialised.
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const HugePageAllocator<U>& /*other*/) const { return true; }
};

//! An inflated block's bytes.
using BlockBuffer = std::vector<unsigned char, HugePageAllocator<unsigned char>>;

} // namespace hostk::data
