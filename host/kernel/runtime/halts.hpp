// Halts of the host kernel: the halt signal, the test hook that halts at an operation, the recovery points.
//
// Owner: host kernel (runtime). Callers: ops_output.cpp (set_halt_ex, remove_halt_ex), session_output.cpp,
// the failure report (failure.cpp), and through hostk::Halt / hostk::MaybeHalt every exported operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostk::out {

//! The kernel's private halt: thrown by a host operation that does not return, caught at the recovery
//! point of the module's event frame (and by the application). Nothing else crosses the module boundary.
struct HaltSignal {
    std::string reason;
};

//! Test hook: the named operation halts on its next MaybeHalt.
void ArmHalt(std::string_view operation);
//! True while a test hook is on (an armed halt, slow case delivery) or a stop request waits: the per-case
//! delivery then takes its general path.
extern std::atomic<bool> g_any_armed [[gnu::visibility("hidden")]];
//! Sets g_any_armed from the armed halts, the case delay and the stop request.
void RefreshAnyArmed();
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
