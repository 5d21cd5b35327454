// Large blocks given back to the system on threads of their own (release.hpp).
#include "runtime/release.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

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

//! The whole pages of the block, given back a piece at a time; the block's contents are lost.
void GiveBackPages(void* block, std::size_t bytes) {
    constexpr std::size_t kPiece = std::size_t{2} << 20;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + bytes) / page * page;
    for (; from < to; from += kPiece) {
        madvise(reinterpret_cast<void*>(from), std::min<std::uintptr_t>(kPiece, to - from), MADV_DONTNEED);
    }
}

} // namespace

void ReleaseApart(void* block, std::size_t bytes, std::function<void()> release) {
    Releases& r = State();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        ++r.under_way;
    }
    auto run = [&r, block, bytes](const std::function<void()>& work) {
        GiveBackPages(block, bytes);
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
