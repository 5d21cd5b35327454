// Ctrl-C handling and the interactive prompt.
#include "interrupt.hpp"

#include "hostkernel/session.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace korva_app {
namespace {

volatile std::sig_atomic_t g_running = 0;
volatile std::sig_atomic_t g_interactive = 0;
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_end_signal = 0; // the signal that ends the script, or 0

extern "C" void OnInterrupt(int) {
    if (g_running != 0) {
        hostk::RequestStop();
    } else if (g_interactive != 0) {
        g_interrupted = 1;
    } else {
        g_end_signal = SIGINT;
        hostk::RequestStop(); // whatever polls in the running command stops it
    }
}

// SIGTERM and SIGHUP end the session as a Ctrl-C outside a command does, in every mode: the running
// command stops, the output so far is written and kept.
extern "C" void OnTerminate(int signal) {
    g_end_signal = signal;
    g_interrupted = 1;
    hostk::RequestStop();
}

// While a command runs, interrupted system calls restart (the command polls for the stop request); at
// the prompt and while the script is read from standard input they do not, so that a blocked read
// returns and the line can be cancelled or the session ended.
void Install(bool restart) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnTerminate;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

void InstallInterruptHandler(bool interactive) {
    g_interactive = interactive ? 1 : 0;
    Install(!interactive);
}

void SetWaitingForInput(bool waiting) {
    Install(!waiting && g_interactive == 0);
}

int EndSignal() {
    return g_end_signal;
}

void EndAfterUntakenStop() {
    if (g_interactive == 0 && g_end_signal == 0 && hostk::StopRequestPending()) {
        g_end_signal = SIGINT;
    }
}

void SetCommandRunning(bool running) {
    if (running) {
        g_running = 1;
        Install(true);
    } else {
        g_running = 0;
        Install(g_interactive == 0);
    }
}

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_last_cancel{};
bool g_cancelled_before = false;

} // namespace

PromptResult PromptInterrupted() {
    if (g_end_signal != 0) {
        return PromptResult::Exit;
    }
    g_interrupted = 0;
    const Clock::time_point now = Clock::now();
    const bool twice = g_cancelled_before && now - g_last_cancel < std::chrono::seconds(1);
    g_last_cancel = now;
    g_cancelled_before = true;
    std::cout << '\n' << std::flush;
    return twice ? PromptResult::Exit : PromptResult::Cancelled;
}

void PromptLineRead() {
    g_cancelled_before = false;
}

PromptResult ReadPromptLine(const char* prompt, std::string& line) {
    line.clear();
    std::cout << prompt << std::flush;
    g_interrupted = 0;
    while (true) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1) {
            if (c == '\n') {
                PromptLineRead();
                return PromptResult::Line;
            }
            line.push_back(c);
            continue;
        }
        if (got == 0) {
            if (!line.empty()) {
                return PromptResult::Line;
            }
            std::cout << '\n' << std::flush;
            return PromptResult::EndOfInput;
        }
        if (errno == EINTR) {
            if (g_end_signal == 0 && g_interrupted == 0) {
                continue;
            }
            line.clear();
            return PromptInterrupted();
        }
        return PromptResult::EndOfInput;
    }
}

} // namespace korva_app
