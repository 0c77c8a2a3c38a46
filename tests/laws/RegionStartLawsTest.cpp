// The start law every skeleton shares (common/RegionStart.h), without a
// camera: none below zero, rounded down to the step, moved back so that the
// region ends at the sensor's edge, also from the ends of int (here also as a
// 32-bit program).
#include <gtest/gtest.h>

#include <climits>

#include "common/RegionStart.h"

namespace region_start_laws_test_file {

namespace {

TEST(RegionStartLaws, StepEdgeAndTheEndsOfInt)
{
    struct Case {
        int iStart, iStep;
        long long llSpan;
        int iLimit;
        int iStepped, iPlaced;
    } cases[] = {
        {23, 16, 1024, 9576, 16, 16},
        {23, 1, 1024, 9576, 23, 23},
        {23, 0, 1024, 9576, 23, 23},                      // no step
        {-5, 4, 1024, 9576, 0, 0},
        {INT_MIN, 16, 1024, 9576, 0, 0},
        {9000, 16, 1024, 9576, 8992, 9576 - 1024},        // moved back: off the step
        {8552, 16, 1024, 9576, 8544, 8544},               // rounded down, inside
        {INT_MAX, 1, 256, 5280, INT_MAX, 5280 - 256},
        {INT_MAX - 100, 16, 256, 5280, 2147483536, 5280 - 256},
        {INT_MAX, 6, 4LL * 1000, 4656, 2147483646, 4656 - 4000},
        {INT_MAX, 2, 2LL * INT_MAX, 4656, 2147483646, 0}, // a span past the sensor: at zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iStart << " step " << c.iStep << " span " << c.llSpan);
        EXPECT_EQ(StepStart(c.iStart, c.iStep), c.iStepped);
        EXPECT_EQ(PlacedStart(c.iStart, c.iStep, c.llSpan, c.iLimit), c.iPlaced);
        EXPECT_EQ(StartWithinEdge(c.iStepped, c.llSpan, c.iLimit), c.iPlaced);
    }
}

} // namespace

} // namespace region_start_laws_test_file
