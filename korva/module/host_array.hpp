// HostArray: a work array of the module's host memory, freed when it goes out of scope.
//
// Owner: module binding. Callers: the survey statistics and the design pass (work arrays sized by the
// table, outside the case pass).
#pragma once

#include "korva/hostapi/host.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace korva {

template <typename T> class HostArray {
  public:
    HostArray() = default;
    ~HostArray() { host::Free(data_); }
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;

    //! Makes the array count elements, each value; false when the host has no memory for it.
    [[nodiscard]] bool Assign(int64_t count, T value = T{}) {
        if (count > size_ && !host::Resize(data_, std::max<int64_t>(count, 1))) {
            return false;
        }
        size_ = std::max(size_, count);
        std::fill_n(data_, count, value);
        used_ = count;
        return true;
    }
    //! Grows the array to at least count elements, keeping its values and setting the new ones to value.
    [[nodiscard]] bool Grow(int64_t count, T value = T{}) {
        if (count <= used_) {
            return true;
        }
        if (count > size_) {
            const int64_t target = std::max<int64_t>(count, 2 * size_);
            if (!host::Resize(data_, target)) {
                return false;
            }
            size_ = target;
        }
        std::fill(data_ + used_, data_ + count, value);
        used_ = count;
        return true;
    }
    //! Exchanges the storage of two arrays.
    void Swap(HostArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(used_, other.used_);
    }
    T* data() const { return data_; }
    int64_t size() const { return used_; }
    T& operator[](int64_t i) const { return data_[i]; }
    std::span<T> span() const { return {data_, static_cast<std::size_t>(used_)}; }

  private:
    T* data_ = nullptr;
    int64_t size_ = 0;
    int64_t used_ = 0;
};

} // namespace korva
