// Halts: the armed test halts and the recovery points.
#include "runtime/halts.hpp"

#include "runtime/interrupts.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace hostk::out {

namespace {

// Keeps the names of operations armed to halt and the depth of nested recovery points. Arming
// raises a flag that the inline MaybeHalt reads first, so a name is looked up here only while the
// flag is up.
std::set<std::string, std::less<>>& Armed() {
    static std::set<std::string, std::less<>> armed;
    return armed;
}
} // namespace

std::atomic<bool> g_any_armed{false};

namespace {

int32_t g_recovery_depth = 0;
bool g_failure_reported = false; //!< a failure of an operation was reported since the recovery point

} // namespace

void RefreshAnyArmed() {
    g_any_armed.store(!Armed().empty() || CaseDelayMicroseconds() > 0 || StopRequestPending());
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
    armed.erase(it);
    // Worked out before the throw, since nothing after it runs; other reasons for the flag keep it
    // up.
    RefreshAnyArmed();
    throw HaltSignal{"armed halt of " + std::string(operation)};
}

void PushRecoveryPoint() {
    ++g_recovery_depth;
    // A nested point clears this too, so one more failure can be reported.
    g_failure_reported = false;
}
bool TakeFirstFailure() {
    return !std::exchange(g_failure_reported, true);
}
void PopRecoveryPoint() {
    g_recovery_depth = std::max(0, g_recovery_depth - 1);
}
int32_t RecoveryDepth() {
    return g_recovery_depth;
}

} // namespace hostk::out
