// A fixture that puts the kernel's reporting state back to its defaults around every test.
#pragma once

#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"
#include "output/model.hpp"
#include "runtime/settings.hpp"

#include <gtest/gtest.h>

namespace hostk::testing {

class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        out::Model().Clear();
        out::CurrentSettings() = out::Settings{};
        out::CurrentErrors() = out::ErrorState{};
        ClearStopRequest();
        StopAtPoll(0);
    }

    //! The last item of the output model.
    static const out::Item& Last() { return out::Model().Items().back(); }
};

} // namespace hostk::testing
