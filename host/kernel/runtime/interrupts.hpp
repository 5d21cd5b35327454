// Interrupts of the host kernel: stop requests (Ctrl-C), the module's stop polls and their test hooks.
//
// Owner: host kernel (runtime). Callers: ops_output.cpp (INTCHK), session_output.cpp, the readers and the
// exact tests, which look at a stop request. The halts are runtime/halts.hpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::out {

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

} // namespace hostk::out
