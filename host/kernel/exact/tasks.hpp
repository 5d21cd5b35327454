// Work spread over the CPUs of the process: the exact tests' network stages and Monte Carlo blocks.
//
// Owner: host kernel (exact tests). Callers: network_threads.cpp, monte_carlo.cpp, ops_exact.cpp.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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

//! Threads kept between runs of tasks (the network's stages run several a stage): Run is RunTasks on
//! workers started once, which wait between runs. Run from one thread at a time.
class TaskPool {
  public:
    //! Up to threads - 1 workers beside the caller, started at the first Run.
    explicit TaskPool(int32_t threads) : threads_(std::max(1, threads)) {}
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    //! task(i, worker) for every i in [0, count) (worker 0 the caller), the tasks taken in turn in
    //! increasing order of i; returns when all are done.
    void Run(int64_t count, const std::function<void(int64_t, int32_t)>& task);

  private:
    void Work(int32_t worker);
    void Take(int32_t worker);

    int32_t threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(int64_t, int32_t)>* task_ = nullptr;
    int64_t count_ = 0;
    std::atomic<int64_t> next_{0};
    uint64_t generation_ = 0;
    int32_t running_ = 0; //!< workers still in the current run
    bool stop_ = false;
};

} // namespace hostk::exact
