// The threads the process may run on: its CPU affinity mask (so that taskset is honoured), else the
// hardware's count.
//
// Owner: host kernel (data). Callers: the data layer's parallel passes (cells, BY order).
#pragma once

#include <algorithm>
#include <sched.h>
#include <thread>

namespace hostk::data {

inline unsigned ProcessThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace hostk::data
