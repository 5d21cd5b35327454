// ProcessCpus and TaskPool (see tasks.hpp).
#include "exact/tasks.hpp"

#include <algorithm>
#include <sched.h>

namespace hostk::exact {

int32_t ProcessCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

TaskPool::~TaskPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a worker between testing its predicate and sleeping cannot miss
        // the wake-up.
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

void TaskPool::Run(int64_t count, const std::function<void(int64_t, int32_t)>& task) {
    // The caller is worker 0: 3 tasks on 8 threads want 2 workers, 0 tasks want none.
    const auto wanted =
        static_cast<std::size_t>(std::max<int64_t>(0, std::min<int64_t>(count, threads_) - 1));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        while (workers_.size() < wanted) {
            try {
                workers_.emplace_back(&TaskPool::Work, this, static_cast<int32_t>(workers_.size()) + 1);
            } catch (const std::system_error&) {
                // Lowers the limit for good, so later runs do not retry the failed start.
                threads_ = static_cast<int32_t>(workers_.size()) + 1;
                break;
            }
        }
        task_ = &task;
        count_ = count;
        next_.store(0);
        // Counts every worker, even beyond wanted: each wakes for the new generation and
        // decrements this once.
        running_ = static_cast<int32_t>(workers_.size());
        ++generation_;
    }
    start_.notify_all();
    Take(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for idle workers too, since they still read count_ and next_, which the next Run
    // resets.
    done_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
}

void TaskPool::Take(int32_t worker) {
    for (int64_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) {
        (*task_)(i, worker);
    }
}

void TaskPool::Work(int32_t worker) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing generations lets a worker that starts after the notify still join the run.
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) {
                return;
            }
            seen = generation_;
        }
        Take(worker);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) {
            done_.notify_one();
        }
    }
}

} // namespace hostk::exact
