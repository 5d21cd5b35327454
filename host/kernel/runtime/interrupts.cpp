// Interrupts: stop requests and polls.
#include "runtime/interrupts.hpp"

#include "runtime/halts.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <utility>

namespace hostk::out {

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be usable from a signal handler");
std::atomic<int64_t> g_stop_countdown{0};
std::atomic<int64_t> g_signal_countdown{0};
//! Test hook: microseconds each case takes to deliver (a slow reader).
std::atomic<int64_t> g_case_delay_us{0};
//! When the last stop was asked for (steady clock, nanoseconds) and how long it took to be taken.
std::atomic<int64_t> g_stop_asked_ns{0};
std::atomic<int64_t> g_stop_latency_ns{-1};

int64_t NowNs() noexcept {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // async-signal-safe
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

int32_t PollStop() noexcept {
    if (g_signal_countdown.load(std::memory_order_relaxed) > 0 && g_signal_countdown.fetch_sub(1) == 1) {
        std::raise(SIGINT); // the application's handler runs now, as for a Ctrl-C typed at this moment
    }
    // Read before it is taken: an exchange at every poll would cost a locked write.
    if (g_stop.load(std::memory_order_relaxed) && g_stop.exchange(false)) {
        g_stop_latency_ns.store(NowNs() - g_stop_asked_ns.load());
        return 1;
    }
    if (g_stop_countdown.load(std::memory_order_relaxed) > 0 && g_stop_countdown.fetch_sub(1) == 1) {
        return 1;
    }
    return 0;
}

void RequestStop() noexcept {
    g_stop_asked_ns.store(NowNs());
    g_stop.store(true);
    // The per-case delivery then takes its general path, which ends the pass at once (ReadCase).
    g_any_armed.store(true);
}
bool TakeStopRequest() noexcept {
    return g_stop.exchange(false);
}
bool StopPending() noexcept {
    return g_stop.load(std::memory_order_relaxed);
}
void ClearStopRequest() noexcept {
    g_stop.store(false);
    g_stop_latency_ns.store(-1);
    RefreshAnyArmed();
}
void SlowCaseDelivery(int64_t microseconds) noexcept {
    g_case_delay_us.store(std::max<int64_t>(microseconds, 0));
    RefreshAnyArmed();
}
int64_t CaseDelayMicroseconds() noexcept {
    return g_case_delay_us.load(std::memory_order_relaxed);
}
int64_t StopLatencyNanoseconds() noexcept {
    return g_stop_latency_ns.load();
}
void StopAtPoll(int64_t n) noexcept {
    g_stop_countdown.store(std::max<int64_t>(n, 0));
}
void SignalAtPoll(int64_t n) noexcept {
    g_signal_countdown.store(std::max<int64_t>(n, 0));
}
bool StopRequestPending() noexcept {
    return g_stop.load();
}

} // namespace hostk::out
