// Interrupts, halts and the progress bar.
#include "host/output/fixture.hpp"
#include "runtime/halts.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/progress.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using hostk::testing::OutputTest;

TEST_F(OutputTest, StopRequestIsSeenOnce) {
    EXPECT_EQ(INTCHK(), 0);
    hostk::RequestStop();
    EXPECT_EQ(INTCHK(), 1);
    EXPECT_EQ(INTCHK(), 0);

    hostk::RequestStop();
    hostk::ClearStopRequest();
    EXPECT_EQ(INTCHK(), 0);

    hostk::StopAtPoll(3);
    EXPECT_EQ(INTCHK(), 0);
    EXPECT_EQ(INTCHK(), 0);
    EXPECT_EQ(INTCHK(), 1);
    EXPECT_EQ(INTCHK(), 0);
}

TEST_F(OutputTest, ArmedOperationHaltsOnceAndTheHaltIsRecognised) {
    hostk::ArmHalt("WRTOUT");
    const int32_t zero = 0;
    std::exception_ptr caught;
    set_halt_ex(nullptr);
    try {
        WRTOUT("x", &zero, &zero, &zero);
    } catch (...) {
        caught = std::current_exception();
    }
    EXPECT_EQ(remove_halt_ex(), 0);
    ASSERT_TRUE(caught);
    EXPECT_TRUE(hostk::IsHalt(caught));
    EXPECT_TRUE(hostk::out::Model().Items().empty()) << "the halted operation did its work";

    EXPECT_NO_THROW(WRTOUT("x", &zero, &zero, &zero)); // disarmed
    EXPECT_FALSE(hostk::IsHalt(std::make_exception_ptr(std::runtime_error("other"))));
    EXPECT_FALSE(hostk::IsHalt(nullptr));
    try {
        hostk::Halt("read failed");
    } catch (...) {
        EXPECT_TRUE(hostk::IsHalt(std::current_exception()));
    }
}

//! The progress bar of SHOTIM_EX as a pass shows it: nothing in the first half second, then the bar, which
//! follows the steps, is drawn afresh for a second pass that starts at step 1, and is gone when each pass
//! reaches its last step.
TEST_F(OutputTest, ProgressBarAppearsAfterHalfASecondAndIsClearedAtTheEnd) {
    std::ostringstream captured;
    std::streambuf* const saved = std::cerr.rdbuf(captured.rdbuf());
    hostk::out::EnableProgress(true);
    const int32_t total = 400000;
    const int32_t one = 1;
    auto pass = [&](int32_t pause_at) {
        for (int32_t step = 1; step <= total; ++step) {
            if (step == pause_at) {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            }
            SHOTIM_EX(&step, &total, &one);
        }
    };
    pass(total / 2);
    const std::string first = captured.str();
    captured.str("");
    pass(total / 4);
    const std::string second = captured.str();
    hostk::out::EnableProgress(false);
    std::cerr.rdbuf(saved);

    for (const std::string& shown : {first, second}) {
        // Drawn once the half second has passed, at a step past the pause, and wiped at the last step.
        ASSERT_NE(shown.find("] "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("] 0%"), std::string::npos) << "drawn before the pause: " << shown;
        EXPECT_EQ(shown.back(), '\r') << "not cleared at the end";
        EXPECT_NE(shown.find(std::string(48, ' ')), std::string::npos);
    }
    EXPECT_NE(first.find("] 50%"), std::string::npos) << first;
    EXPECT_NE(second.find("] 25%"), std::string::npos) << second;
}

//! The waiting line of work whose amount is not known (a database's count), on a clock of the test's own:
//! nothing in the first half second, then the mark at one place a tenth of a second (to the end and back)
//! with the time passed, not redrawn within a tenth of a second, wiped by ClearProgress, after which a
//! new wait starts its own half second.
TEST_F(OutputTest, WaitingLineShowsTheTimePassedAndIsCleared) {
    using std::chrono::milliseconds;
    std::ostringstream captured;
    std::streambuf* const saved = std::cerr.rdbuf(captured.rdbuf());
    hostk::out::EnableProgress(true);
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto at = [&](int ms) {
        captured.str("");
        hostk::out::ProgressWaitingAt(t0 + milliseconds(ms), "the database counts");
        return captured.str();
    };
    auto line = [](int place, const char* time) {
        return "\r[" + std::string(static_cast<std::size_t>(place), ' ') + "<=>" +
               std::string(static_cast<std::size_t>(37 - place), ' ') + "] " + time + "  the database counts";
    };
    EXPECT_EQ(at(0), "");
    EXPECT_EQ(at(400), "");
    EXPECT_EQ(at(600), line(6, "0.6 s"));
    EXPECT_EQ(at(650), "");
    EXPECT_EQ(at(4300), line(31, "4.3 s")); // 43 places on: 37 to the end, 6 back
    captured.str("");
    hostk::out::ClearProgress();
    EXPECT_EQ(captured.str(), "\r" + std::string(line(0, "0.0 s").size() - 1, ' ') + "\r"); // the line wiped
    EXPECT_EQ(at(5000), "");
    EXPECT_EQ(at(5400), "");
    EXPECT_EQ(at(5600), line(6, "0.6 s"));
    hostk::out::EnableProgress(false);
    std::cerr.rdbuf(saved);
}

} // namespace
