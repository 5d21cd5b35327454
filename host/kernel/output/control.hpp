// Interrupts, progress and halts of the host kernel.
//
// Owner: host kernel output. Callers: ops_output.cpp (INTCHK, SHOTIM_EX, set_halt_ex, remove_halt_ex),
// session_output.cpp, and through hostk::Halt / hostk::MaybeHalt every exported operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hostk::out {

//! The kernel's private halt: thrown by a host operation that does not return, caught at the recovery
//! point of the module's event frame (and by the application). Nothing else crosses the module boundary.
struct HaltSignal {
    std::string reason;
};

//! INTCHK: 1 once after a stop request, or at the poll set by StopAtPoll; else 0.
int32_t PollStop() noexcept;

//! SHOTIM_EX: advances the progress bar (only when enabled, after about half a second of work).
void Progress(int32_t step, int32_t total);
//! Removes a progress bar that is shown.
void ClearProgress();

void RequestStop() noexcept;
void ClearStopRequest() noexcept;
//! True (once) when a stop was requested (Ctrl-C); unlike PollStop it ignores the StopAtPoll countdown,
//! which belongs to the module's polls. Used by the data readers.
bool TakeStopRequest() noexcept;
void StopAtPoll(int64_t n) noexcept;
void EnableProgress(bool enabled);

//! Test hook: the named operation halts on its next MaybeHalt.
void ArmHalt(std::string_view operation);
//! Throws HaltSignal when armed for operation (once).
void MaybeHalt(std::string_view operation);

void PushRecoveryPoint();
void PopRecoveryPoint();
int32_t RecoveryDepth();

} // namespace hostk::out
