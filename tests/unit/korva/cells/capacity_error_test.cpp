// Error 3 of the host's list at the exact capacities: what fits is counted silently, the first cell,
// level or lattice one past its capacity is refused with error 3.
#include "korva/cells/cell_fixture.hpp"
#include "korva/cells/lattice.hpp"
#include "korva/hostapi/host.hpp"

#include <gtest/gtest.h>
#include <hostkernel/session.hpp>
#include <iostream>
#include <sstream>
#include <string>

namespace korva {
namespace {

using test::OwnedStore;

constexpr const char* kErrorThree = "korva: error 3: the table has no room for more cells or levels\n";

//! The error lines reported since the last call; the error state is cleared.
std::string TakeErrors() {
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* saved = std::cerr.rdbuf(err.rdbuf());
    hostk::FlushOutput(out, hostk::OutputFormat::Text);
    std::cerr.rdbuf(saved);
    host::SETERR_EX(0);
    return err.str();
}

TEST(CapacityError, OnePastEachCapacityIsErrorThree) {
    TakeErrors();
    for (const bool index : {false, true}) {
        OwnedStore cells(1, 5, 2, index); // MaxCells 2
        EXPECT_TRUE(cells.Add({1}, 1));
        EXPECT_TRUE(cells.Add({2}, 1));
        EXPECT_EQ(TakeErrors(), "");
        EXPECT_FALSE(cells.Add({3}, 1));
        EXPECT_EQ(TakeErrors(), kErrorThree) << "cells, index " << index;

        OwnedStore levels(2, 2, 9, index); // MaxLevels 2
        EXPECT_TRUE(levels.Add({1, 1}, 1));
        EXPECT_TRUE(levels.Add({2, 2}, 1));
        EXPECT_EQ(TakeErrors(), "");
        EXPECT_FALSE(levels.Add({2, 3}, 1));
        EXPECT_EQ(TakeErrors(), kErrorThree) << "levels, index " << index;

        // A 3 x 3 lattice (P = 9) completes with MaxCells 9 and is refused with MaxCells 8.
        for (const int32_t max_cells : {9, 8}) {
            OwnedStore lattice(2, 3, max_cells, index);
            for (const double v : {1.0, 2.0, 3.0}) {
                ASSERT_TRUE(lattice.Add({v, v}, 1));
            }
            EXPECT_EQ(CompleteLattice(lattice.s), max_cells == 9);
            EXPECT_EQ(TakeErrors(), max_cells == 9 ? "" : kErrorThree) << "lattice, index " << index;
        }
    }
}

} // namespace
} // namespace korva
