// The progress bar (progress.hpp).
#include "runtime/progress.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>

namespace hostk::out {

// The inline Progress changes these plain counters with no lock, so the calls that advance the bar
// must not run on two threads at once.
ProgressCounters g_progress;

namespace {

using Clock = std::chrono::steady_clock;

//! Looks at the clock at least this often per run, for loops with few, slow steps.
constexpr int32_t kChecksPerRun = 200;
// Counted from times.start, so a pass that ends within half a second draws nothing.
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
    // The widest line since the last clearing; it tells how many blanks are needed to cover what
    // is on the screen.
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
    const auto per_group = static_cast<int32_t>(t.labels.size());
    const int32_t n = per_group * std::max(t.groups, 1);
    std::string text;
    if (n > 1) {
        text = "table " + std::to_string(t.started) + " of " + std::to_string(n);
    }
    if (per_group > 0) {
        // Passes run through the labels once per BY group: with 3 labels and 2 groups, pass 5
        // gives (5 - 1) % 3 = 1, the second label, and reads "table 5 of 6: ...".
        const std::string& label = t.labels[static_cast<std::size_t>((t.started - 1) % per_group)];
        text += (text.empty() ? "" : ": ") + label;
    }
    return text.size() > 30 ? text.substr(0, 27) + "..." : text;
}

//! Writes the line over the one drawn before (blanks past its end).
void Show(std::string line) {
    ProgressTables& t = Tables();
    const std::size_t width = line.size();
    if (width < t.drawn_width) {
        line += std::string(t.drawn_width - width, ' ');
    }
    // The width is taken before the padding and only grows here: after a line of 60 characters,
    // one of 50 gets 10 blanks.
    t.drawn_width = std::max(t.drawn_width, width);
    std::cerr << "\r" << line << std::flush;
}

void Draw(int32_t step, int32_t total) {
    // The total must be above zero, which ProgressAtCheck sees to. Without the clamp a step out of
    // range could make kBarWidth - filled negative, a huge count once cast. Step 30 of 120 gives
    // 0.25: 10 marks, 30 blanks and 25%.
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
    // There are 38 places, so to and fro takes 74 tenths of a second: at 5.0 s place is 50, past
    // the right end, and is folded back to 74 - 50 = 24.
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

void EnableProgress(bool enabled) {
    if (!enabled) {
        // Once the bar is disabled, Progress returns before it could erase anything, so the line
        // has to go now.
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
    // A step below the last one is taken for a new pass, since the pass before may have stopped
    // short of its total.
    const bool restart = !bar.running || step < bar.last_step;
    bar.last_step = step;
    const bool done = step >= total;
    if (restart) {
        bar.running = true;
        bar.calls = 0;
        times.start = Clock::now();
        times.drawn = times.start;
        // Lets the first call of a pass through the test below, so that it sets the next check.
        bar.next_check = step;
    }
    if (done) {
        ClearProgress();
        return;
    }
    // The inline part hands over when its count plus one reaches a multiple of kClockEvery; the
    // increment here completes that count.
    if (++bar.calls % kClockEvery != 0 && step < bar.next_check) {
        return;
    }
    // With a total of 100000 the next look is 501 steps on; below 200 the division gives 0 and the
    // added 1 makes it the next step.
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
        // The second return leaves the cursor at the line's start, where the next output begins.
        std::cerr << '\r' << std::string(width, ' ') << '\r' << std::flush;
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
    if (!times.waiting) {
        // The first call only starts the time; a line can appear from the second call on.
        times.waiting = true;
        times.start = now;
        return;
    }
    if (now - times.start < kShowAfter || (times.shown && now - times.drawn < kRedrawEvery)) {
        return;
    }
    DrawWaiting(std::chrono::duration<double>(now - times.start).count(), what);
    // Shared with the bar, so that ClearProgress erases either kind of line.
    times.shown = true;
    times.drawn = now;
}

void SetProgressTables(std::vector<std::string> labels) {
    ProgressTables& t = Tables();
    t.labels = std::move(labels);
    t.groups = 1;
    // TableText stays empty until ProgressTableStarts counts the first pass.
    t.started = 0;
}

void ProgressTableStarts(int32_t groups) {
    ProgressTables& t = Tables();
    t.groups = std::max(groups, 1);
    t.started += 1;
}

} // namespace hostk::out
