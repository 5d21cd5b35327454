// Interrupts and halts.
#include "host/output/fixture.hpp"
#include "output/control.hpp"

#include <exception>

namespace {

using hostk::testing::OutputTest;

TEST_F(OutputTest, StopRequestIsSeenOnce) {
    EXPECT_EQ(INTCHK(), 0);
    hostk::RequestStop();
    EXPECT_EQ(INTCHK(), 1);
    EXPECT_EQ(INTCHK(), 0);

    // A request withdrawn before the next poll must leave nothing behind for INTCHK to report.
    hostk::RequestStop();
    hostk::ClearStopRequest();
    EXPECT_EQ(INTCHK(), 0);

    // The countdown is in polls: with 3, two calls of INTCHK return 0 and the third returns 1. The
    // fourth returns 0 again, so the countdown fires once.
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
        // Kept rather than checked here, so that remove_halt_ex runs before a failing ASSERT can
        // leave the test.
        caught = std::current_exception();
    }
    EXPECT_EQ(remove_halt_ex(), 0);
    ASSERT_TRUE(caught);
    EXPECT_TRUE(hostk::IsHalt(caught));
    EXPECT_TRUE(hostk::out::Model().Items().empty()) << "the halted operation did its work";

    EXPECT_NO_THROW(WRTOUT("x", &zero, &zero, &zero)); // disarmed
    EXPECT_FALSE(hostk::IsHalt(std::make_exception_ptr(std::runtime_error("other"))));
    // A null pointer must be answered without rethrowing it, which would be undefined.
    EXPECT_FALSE(hostk::IsHalt(nullptr));
    try {
        hostk::Halt("read failed");
    } catch (...) {
        EXPECT_TRUE(hostk::IsHalt(std::current_exception()));
    }
}

} // namespace
