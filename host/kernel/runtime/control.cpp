// Interrupts, progress and halts.
#include "runtime/control.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <set>
#include <utility>

namespace hostk::out {

namespace {

// Takes stop requests at polls, draws a progress line on standard error and throws halts for armed
// operations. A request only sets atomics; a later poll takes it. Progress calls count until a
// look at the clock is due, and the slow part here then decides whether to redraw. The bar and the
// waiting line share one start time and one drawn line, which ClearProgress erases. g_any_armed
// goes up for an armed halt, a case delay or a stop request, so code that lowers it must look at
// the others.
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

std::set<std::string, std::less<>>& Armed() {
    static std::set<std::string, std::less<>> armed;
    return armed;
}
} // namespace

std::atomic<bool> g_any_armed{false};
ProgressCounters g_progress;

namespace {

int32_t g_recovery_depth = 0;
bool g_failure_reported = false; //!< a failure of an operation was reported since the recovery point

using Clock = std::chrono::steady_clock;

//! Looks at the clock at least this often per run, for loops with few, slow steps.
constexpr int32_t kChecksPerRun = 200;
constexpr auto kShowAfter = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 40;

//! What only the calls that look at the clock need.
struct ProgressTimes {
    bool shown = false;
    bool waiting = false; //!< a waiting line (ProgressWaiting) runs
    Clock::time_point start;
    Clock::time_point drawn;
};

ProgressTimes& Times() {
    static ProgressTimes times;
    return times;
}

struct ProgressTables {
    std::vector<std::string> labels; //!< the tables of one BY group
    int32_t groups = 1;
    int32_t started = 0; //!< passes begun in the command
    std::size_t drawn_width = 0;
};

ProgressTables& Tables() {
    static ProgressTables tables;
    return tables;
}

//! "table 2 of 6: sex * answer" (the count only when there are several tables), or empty.
std::string TableText() {
    const ProgressTables& t = Tables();
    if (t.started <= 0) {
        return {};
    }
    // With 3 labels, 2 groups and 5 passes begun, n is 6 and the index (5 - 1) % 3 = 1 picks the
    // second label, after "table 5 of 6". Without labels n is 0 and the modulo is not reached.
    const auto per_group = static_cast<int32_t>(t.labels.size());
    const int32_t n = per_group * std::max(t.groups, 1);
    std::string text;
    if (n > 1) {
        text = "table " + std::to_string(t.started) + " of " + std::to_string(n);
    }
    if (per_group > 0) {
        const std::string& label = t.labels[static_cast<std::size_t>((t.started - 1) % per_group)];
        text += (text.empty() ? "" : ": ") + label;
    }
    return text.size() > 30 ? text.substr(0, 27) + "..." : text;
}

//! Writes the line over the one drawn before (blanks past its end).
void Show(std::string line) {
    ProgressTables& t = Tables();
    // Taken before the padding: a line of 50 after one of 60 gets 10 blanks, since a carriage
    // return erases nothing.
    const std::size_t width = line.size();
    if (width < t.drawn_width) {
        line += std::string(t.drawn_width - width, ' ');
    }
    t.drawn_width = std::max(t.drawn_width, width);
    std::cerr << "\r" << line << std::flush;
}

void Draw(int32_t step, int32_t total) {
    // Step 37 of 200 gives 0.185, so 7 of 40 marks and 18%, both rounded down. The clamp keeps
    // both string lengths from going negative.
    const double fraction = std::clamp(static_cast<double>(step) / static_cast<double>(total), 0.0, 1.0);
    const int filled = static_cast<int>(fraction * kBarWidth);
    const std::string table = TableText();
    Show("[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
         std::to_string(static_cast<int>(fraction * 100.0)) + "%" + (table.empty() ? "" : "  " + table));
}

//! A waiting line: a mark that moves one place a tenth of a second to and fro, then the time passed.
void DrawWaiting(double seconds, std::string_view what) {
    constexpr int kMark = 3;
    constexpr int kPlaces = kBarWidth - kMark + 1;
    // The 38 places make a round trip of 74 ticks: at 3.7 s the mark is at 37, the right end, and
    // at 4.0 s tick 40 folds back to 74 - 40 = 34.
    int place = static_cast<int>(seconds * 10.0) % (2 * kPlaces - 2);
    if (place >= kPlaces) {
        place = 2 * kPlaces - 2 - place;
    }
    std::array<char, 32> time{};
    std::snprintf(time.data(), time.size(), "%.1f s", seconds);
    Show("[" + std::string(static_cast<std::size_t>(place), ' ') + "<=>" +
         std::string(static_cast<std::size_t>(kBarWidth - kMark - place), ' ') + "] " + time.data() + "  " +
         std::string(what));
}

} // namespace

int32_t PollStop() noexcept {
    // fetch_sub gives the value before it, so a countdown of 3 fires at the third poll. The signal
    // comes before the look at g_stop, so that a request made by its handler is taken in this same
    // poll.
    if (g_signal_countdown.load(std::memory_order_relaxed) > 0 && g_signal_countdown.fetch_sub(1) == 1) {
        std::raise(SIGINT); // the application's handler runs now, as for a Ctrl-C typed at this moment
    }
    if (g_stop.exchange(false)) {
        g_stop_latency_ns.store(NowNs() - g_stop_asked_ns.load());
        return 1;
    }
    // A poll that took a request has returned above and does not use up this countdown.
    if (g_stop_countdown.load(std::memory_order_relaxed) > 0 && g_stop_countdown.fetch_sub(1) == 1) {
        return 1;
    }
    return 0;
}

void RequestStop() noexcept {
    // The time goes in before the flag, so that a poll which sees the flag measures from this
    // request.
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
    // An armed halt or a case delay outlives the stop request and keeps the flag up.
    g_any_armed.store(!Armed().empty() || g_case_delay_us.load() > 0);
}
void SlowCaseDelivery(int64_t microseconds) noexcept {
    g_case_delay_us.store(std::max<int64_t>(microseconds, 0));
    g_any_armed.store(!Armed().empty() || microseconds > 0 || g_stop.load());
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

void EnableProgress(bool enabled) {
    if (!enabled) {
        ClearProgress();
    }
    g_progress.enabled = enabled;
}

void ProgressAtCheck(int32_t step, int32_t total) {
    ProgressCounters& bar = g_progress;
    ProgressTimes& times = Times();
    if (!bar.enabled || total <= 0) {
        return;
    }
    // A step below the last one means that a new pass began before the old one reached its total,
    // so clock and counts start again.
    const bool restart = !bar.running || step < bar.last_step;
    bar.last_step = step;
    const bool done = step >= total;
    if (restart) {
        bar.running = true;
        bar.calls = 0;
        times.start = Clock::now();
        times.drawn = times.start;
        // Lets the first call through the test below, which then sets the real next_check.
        bar.next_check = step;
    }
    if (done) {
        ClearProgress();
        return;
    }
    // Progress hands this call over uncounted, so it is counted here. Either 4096 calls or enough
    // steps bring a look at the clock: 51 steps for a total of 10000, 1 for a total of 100.
    if (++bar.calls % kClockEvery != 0 && step < bar.next_check) {
        return;
    }
    bar.next_check = step + total / kChecksPerRun + 1;
    const auto now = Clock::now();
    if (now - times.start < kShowAfter || (times.shown && now - times.drawn < kRedrawEvery)) {
        return;
    }
    Draw(step, total);
    times.shown = true;
    times.drawn = now;
}

void ClearProgress() {
    ProgressCounters& bar = g_progress;
    ProgressTimes& times = Times();
    if (times.shown) {
        const std::size_t width = std::max<std::size_t>(Tables().drawn_width, kBarWidth + 8);
        std::cerr << '\r' << std::string(width, ' ') << '\r' << std::flush;
        // The next line starts on a blank row and needs no padding for this one.
        Tables().drawn_width = 0;
    }
    times.shown = false;
    times.waiting = false;
    bar.running = false;
    bar.last_step = 0;
}

void ProgressWaiting(std::string_view what) {
    if (g_progress.enabled) {
        ProgressWaitingAt(Clock::now(), what);
    }
}

void ProgressWaitingAt(Clock::time_point now, std::string_view what) {
    ProgressTimes& times = Times();
    if (!g_progress.enabled) {
        return;
    }
    // The first call only starts the clock; later ones measure from it until ClearProgress resets
    // waiting.
    if (!times.waiting) {
        times.waiting = true;
        times.start = now;
        return;
    }
    if (now - times.start < kShowAfter || (times.shown && now - times.drawn < kRedrawEvery)) {
        return;
    }
    DrawWaiting(std::chrono::duration<double>(now - times.start).count(), what);
    times.shown = true;
    times.drawn = now;
}

void SetProgressTables(std::vector<std::string> labels) {
    ProgressTables& t = Tables();
    t.labels = std::move(labels);
    t.groups = 1;
    // Until ProgressTableStarts counts a pass, TableText is empty and the bar names no table.
    t.started = 0;
}

void ProgressTableStarts(int32_t groups) {
    ProgressTables& t = Tables();
    t.groups = std::max(groups, 1);
    t.started += 1;
}

void ArmHalt(std::string_view operation) {
    Armed().emplace(operation);
    g_any_armed.store(true);
}

void MaybeHaltArmed(std::string_view operation) {
    auto& armed = Armed();
    const auto it = armed.find(operation);
    if (it == armed.end()) {
        return;
    }
    // Erased before the throw, so that the operation halts once; the flag stays up if another
    // halt, a delay or a stop remains.
    armed.erase(it);
    g_any_armed.store(!armed.empty() || g_case_delay_us.load() > 0 || g_stop.load());
    throw HaltSignal{"armed halt of " + std::string(operation)};
}

void PushRecoveryPoint() {
    ++g_recovery_depth;
    g_failure_reported = false;
}
bool TakeFirstFailure() {
    // The old value is false the first time and true after that, when FailOperation halts without
    // a second error line.
    return !std::exchange(g_failure_reported, true);
}
void PopRecoveryPoint() {
    // Stops at 0 on an extra pop: from -1 the next push would reach only 0, and FailOperation
    // would see no event running.
    g_recovery_depth = std::max(0, g_recovery_depth - 1);
}
int32_t RecoveryDepth() {
    return g_recovery_depth;
}

} // namespace hostk::out
