// Interrupts, progress and halts of the host kernel.
//
// Owner: host kernel output. Callers: ops_output.cpp (INTCHK, SHOTIM_EX, set_halt_ex, remove_halt_ex),
// session_output.cpp, and through hostk::Halt / hostk::MaybeHalt every exported operation.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::out {

//! The kernel's private halt: thrown by a host operation that does not return, caught at the recovery
//! point of the module's event frame (and by the application). Nothing else crosses the module boundary.
struct HaltSignal {
    std::string reason;
};

//! INTCHK: 1 once after a stop request, or at the poll set by StopAtPoll; else 0.
int32_t PollStop() noexcept;

//! The progress bar's state between two calls of Progress. Its fields are read by Progress's inline
//! part, called once per case; the rest of Progress lives in control.cpp.
struct ProgressCounters {
    bool enabled = false;
    bool running = false;
    int32_t last_step = 0;
    int32_t next_check = 0; //!< the step at which the clock is looked at, whatever the call count
    uint32_t calls = 0;
};
extern ProgressCounters g_progress;
//! Calls between two looks at the clock.
inline constexpr uint32_t kClockEvery = 4096;

//! Progress for a call that needs more than the counters: a start, the end, a look at the clock.
void ProgressAtCheck(int32_t step, int32_t total);

//! SHOTIM_EX: advances the progress bar (only when enabled, after about half a second of work). Between
//! two looks at the clock a call only counts.
inline void Progress(int32_t step, int32_t total) {
    ProgressCounters& bar = g_progress;
    if (!bar.enabled || total <= 0) {
        return;
    }
    if (bar.running && step >= bar.last_step && step < total && step < bar.next_check &&
        (bar.calls + 1) % kClockEvery != 0) {
        bar.last_step = step;
        bar.calls += 1;
        return;
    }
    ProgressAtCheck(step, total);
}
//! Removes a progress bar (or waiting line) that is shown.
void ClearProgress();
//! Work whose amount is not known (a database computing a command's groups), called whenever the work
//! looks for a stop request: after the bar's half second, a line with a mark moving to and fro, the
//! time passed and what (when enabled), redrawn at most every tenth of a second; ClearProgress ends it.
void ProgressWaiting(std::string_view what);
//! ProgressWaiting at the given time of the steady clock (the tests' clock).
void ProgressWaitingAt(std::chrono::steady_clock::time_point now, std::string_view what);
//! The tables of the command that starts, for the bar to name: the label of each table of a BY group
//! ("region * answer"), empty when they are not known.
void SetProgressTables(std::vector<std::string> labels);
//! A table's case pass begins; groups: the BY groups of the command. The bar then says which table
//! ("table 2 of 6: sex * answer").
void ProgressTableStarts(int32_t groups);

void RequestStop() noexcept;
void ClearStopRequest() noexcept;
//! True (once) when a stop was requested (Ctrl-C); unlike PollStop it ignores the StopAtPoll countdown,
//! which belongs to the module's polls. Used by the data readers.
bool TakeStopRequest() noexcept;
//! True while a stop request waits, without taking it (the exact tests' threads look at it; the module's
//! next poll takes it).
bool StopPending() noexcept;
void StopAtPoll(int64_t n) noexcept;
//! Test hook: each case takes this many microseconds to deliver (0: off).
void SlowCaseDelivery(int64_t microseconds) noexcept;
int64_t CaseDelayMicroseconds() noexcept;
//! Nanoseconds from the last stop request to the poll that took it; -1 when none was taken since the
//! command began.
int64_t StopLatencyNanoseconds() noexcept;
//! Test hook: the n-th stop poll from now raises SIGINT in this thread before it looks at the request.
void SignalAtPoll(int64_t n) noexcept;
//! True while a stop request has not been taken.
bool StopRequestPending() noexcept;
void EnableProgress(bool enabled);

//! Test hook: the named operation halts on its next MaybeHalt.
void ArmHalt(std::string_view operation);
extern std::atomic<bool> g_any_armed [[gnu::visibility("hidden")]];
//! MaybeHalt once some operation is armed.
void MaybeHaltArmed(std::string_view operation);
//! Throws HaltSignal when armed for operation (once).
inline void MaybeHalt(std::string_view operation) {
    if (g_any_armed.load(std::memory_order_relaxed)) {
        MaybeHaltArmed(operation);
    }
}

void PushRecoveryPoint();
//! True for the first failure of an operation since the last recovery point was set: the failures that
//! follow it in the closing steps of the same event are not reported again.
bool TakeFirstFailure();
void PopRecoveryPoint();
int32_t RecoveryDepth();

} // namespace hostk::out
