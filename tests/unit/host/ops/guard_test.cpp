// The exported operations' guard: only the kernel's halt leaves it; every other failure is one error line
// and, inside a module event, a halt.
#include "catalogue_numbers.hpp"
#include "host/output/fixture.hpp"
#include "hostkernel/session.hpp"
#include "ops/guard.hpp"
#include "runtime/halts.hpp"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace {

using hostk::testing::OutputTest;
namespace cat = hostk::catalogue;
namespace out = hostk::out;

struct Failure {
    const char* what;
    std::function<void()> raise;
    int32_t number;     //!< the error reported
    const char* detail; //!< a part of its text
};

const Failure kFailures[] = {
    {"out of memory", [] { throw std::bad_alloc(); }, cat::kErrOutOfMemory, "out of memory"},
    {"a refusal", [] { throw hostk::UserError("the table is too large"); }, cat::kErrOperationRefused,
     "the table is too large"},
    {"an internal fault", [] { throw std::logic_error("bad index"); }, cat::kErrInternal, "bad index"},
    {"anything else", [] { throw 42; }, cat::kErrInternal, "an unknown exception"},
};

TEST_F(OutputTest, GuardReportsEveryFailureButTheHaltOnce) {
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.what);
        Reset();
        // Outside a module event: the report, then the operation's fallback.
        EXPECT_EQ(hostk::ops::Guarded(-1,
                                      [&] {
                                          f.raise();
                                          return 1;
                                      }),
                  -1);
        ASSERT_EQ(out::Model().Items().size(), 1u);
        EXPECT_EQ(Last().kind, out::ItemKind::Error);
        EXPECT_EQ(Last().number, f.number);
        EXPECT_NE(Last().text.find(f.detail), std::string::npos) << Last().text;
        EXPECT_TRUE(hostk::AnyErrorReported());

        // Inside an event: the report and a halt; a second failure in the closing steps halts unreported.
        Reset();
        out::PushRecoveryPoint();
        EXPECT_THROW(hostk::ops::Guarded(f.raise), out::HaltSignal);
        EXPECT_THROW(hostk::ops::Guarded(f.raise), out::HaltSignal);
        out::PopRecoveryPoint();
        EXPECT_EQ(out::Model().Items().size(), 1u);
    }

    // The halt passes untouched, reported by nobody; a body that succeeds gives its value.
    Reset();
    out::PushRecoveryPoint();
    try {
        hostk::ops::Guarded([] { throw out::HaltSignal{"armed"}; });
        ADD_FAILURE() << "the halt did not pass";
    } catch (const out::HaltSignal& h) {
        EXPECT_EQ(h.reason, "armed");
    }
    EXPECT_EQ(hostk::ops::Guarded(0, [] { return 7; }), 7);
    out::PopRecoveryPoint();
    EXPECT_TRUE(out::Model().Items().empty());
}

} // namespace
