// The progress bar of long passes (SHOTIM_EX, the readers' chunks, a database's count) and the waiting
// line of work whose amount is not known, drawn on standard error when enabled.
//
// Owner: host kernel (runtime). Callers: ops_output.cpp (SHOTIM_EX), ops_data.cpp, the session, the
// CSV reader, the survey design.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hostk::out {

void EnableProgress(bool enabled);

//! The progress bar's state between two calls of Progress. Its fields are read by Progress's inline
//! part, called once per case; the rest of Progress lives in progress.cpp.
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

} // namespace hostk::out
