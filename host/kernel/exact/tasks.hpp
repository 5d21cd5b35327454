// Work spread over the CPUs of the process: the exact tests' network stages and Monte Carlo blocks.
//
// Owner: host kernel (exact tests). Callers: network.cpp, monte_carlo.cpp.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace hostk::exact {

//! The CPUs of the process's affinity mask (taskset is honoured), at least 1.
int32_t ProcessCpus();

//! Runs task(i, worker) for every i in [0, count) on min(threads, count) threads (worker 0 is the
//! calling thread; fewer when the system starts no more); the workers take the tasks in turn, in
//! increasing order of i, so which worker runs a task is not fixed.
template <class Task> void RunTasks(int64_t count, int32_t threads, Task&& task) {
    const int64_t workers = std::max<int64_t>(1, std::min<int64_t>(count, threads));
    std::atomic<int64_t> next{0};
    const auto work = [&](int32_t worker) {
        for (int64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            task(i, worker);
        }
    };
    std::vector<std::thread> pool;
    for (int32_t w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
}

} // namespace hostk::exact
