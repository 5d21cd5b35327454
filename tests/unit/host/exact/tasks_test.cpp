// TaskPool: every task of every run done once, on its workers, whatever the count against the threads.
#include "exact/tasks.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

namespace ex = hostk::exact;

TEST(TaskPool, RunsEveryTaskOnceInEveryRun) {
    ex::TaskPool pool(4);
    // Runs of fewer tasks than threads, of none, and of many, one after another on the same workers.
    for (const int64_t count : {0, 1, 3, 1000, 2, 5000, 0, 7}) {
        std::vector<std::atomic<int32_t>> done(static_cast<std::size_t>(count));
        std::atomic<int32_t> bad_worker{0};
        pool.Run(count, [&](int64_t i, int32_t worker) {
            done[static_cast<std::size_t>(i)].fetch_add(1);
            if (worker < 0 || worker >= 4) {
                bad_worker.fetch_add(1);
            }
        });
        for (int64_t i = 0; i < count; ++i) {
            EXPECT_EQ(done[static_cast<std::size_t>(i)].load(), 1) << "task " << i << " of " << count;
        }
        EXPECT_EQ(bad_worker.load(), 0);
    }
}

} // namespace
