// Interrupts and halts of the host kernel.
//
// Owner: host kernel (runtime). Callers: ops_output.cpp (INTCHK, set_halt_ex, remove_halt_ex),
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
