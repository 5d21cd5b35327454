// Large blocks given back to the system on threads of their own (release.hpp).
#include "runtime/release.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace hostk {

namespace {

struct Releases {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t under_way = 0;
};

Releases& State() {
    static Releases* releases = new Releases; // never destroyed: a release may end after main returns
    return *releases;
}

} // namespace

void ReleaseApart(std::function<void()> release) {
    Releases& r = State();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        ++r.under_way;
    }
    auto run = [&r](const std::function<void()>& work) {
        work();
        std::lock_guard<std::mutex> lock(r.mutex);
        --r.under_way;
        r.ended.notify_all();
    };
    try {
        std::thread([run, work = release] { run(work); }).detach();
    } catch (const std::exception&) {
        run(release); // no thread could start: here
    }
}

void WaitForReleases() {
    Releases& r = State();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.ended.wait(lock, [&] { return r.under_way == 0; });
}

} // namespace hostk
