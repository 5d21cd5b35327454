// The threads the kernel's parallel passes run on.
//
// Owner: host kernel (runtime). Callers: the CSV reader, the package-file reader, the text dictionaries'
// merge, the cell counts, the BY order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace hostk {

//! The threads the process may run on (its CPU affinity mask, so that taskset is honoured).
unsigned UsableThreads();

//! Runs work(quit) on up to threads threads, at most count of them and none when count is 0, the calling
//! thread one of them (fewer when threads cannot start: a memory or process limit). The first exception a
//! work throws sets quit, which every work is to heed, and is rethrown here once all have returned.
template <class W> void RunOnThreads(std::size_t count, unsigned threads, W&& work) {
    std::atomic<bool> quit{false};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto guarded = [&] {
        try {
            work(quit);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (failure == nullptr) {
                failure = std::current_exception();
            }
            quit.store(true);
        }
    };
    const auto n = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1U), count));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) {
        try {
            pool.emplace_back(guarded);
        } catch (const std::exception&) {
            break; // no thread could start: fewer threads do the work
        }
    }
    if (count > 0) {
        guarded();
    }
    for (std::thread& t : pool) {
        t.join();
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
}

//! Runs body(k) for k = 0..count-1 on up to threads threads (RunOnThreads); stops handing out indices
//! once body returns false. The first exception is rethrown here.
template <class F> void ParallelFor(std::size_t count, unsigned threads, F&& body) {
    std::atomic<std::size_t> next{0};
    RunOnThreads(count, threads, [&](std::atomic<bool>& quit) {
        while (!quit.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count) {
                break;
            }
            if (!body(k)) {
                quit.store(true);
            }
        }
    });
}

} // namespace hostk
