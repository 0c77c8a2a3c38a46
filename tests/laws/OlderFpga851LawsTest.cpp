// Family 851's numbers on the older-FPGA layer's laws, without a camera: the
// line length for the bandwidth in each read-out, the frame time with the
// sensor's 13.73 us term, frame length and start line with the exposure less
// that term counted in lines, the long-frame block and the on-chip
// thermometer. The single-precision steps (the 13.73 us term, the exposure
// less it, the line length converted to single precision) must give these
// numbers in the 32-bit build too (CI runs this program under qemu-i386).
#include <gtest/gtest.h>

#include "olderfpga/OlderFpgaLaws.h"
#include "olderfpga/families/Family851Data.h"

namespace {

const OlderFpgaFamily& kF851 = family851::kFamily;

// Full frame 2064 x 1544 on USB 3: the budget's line is 196 clocks in 8-bit
// output (below the 12-bit read-out's 225, above the high-speed 155), 393
// with 16-bit output.
TEST(OlderFpga851Laws, LineLengthForTheBandwidth)
{
    const struct {
        bool bOut16;
        int iPkgMin, iPercent, iLine;
    } cases[] = {{false, 225, 100, 225}, {false, 155, 100, 196}, {true, 225, 100, 393}, {false, 225, 80, 281}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bOut16 << " " << c.iPkgMin << " " << c.iPercent << "%");
        EXPECT_EQ(OlderFpgaLineLength(kF851.iUsb3Rate, c.bOut16, 2064, 1544, kF851.iLineExtraLines, 37125,
                                      c.iPkgMin, c.iPercent),
                  c.iLine);
    }
}

// At 225 clocks (6.0606 us) the full frame is (1544 + 38) lines + 13.73 us =
// 9601 us. Inside it the start line is the frame length (1582) less the
// exposure's lines, (E - 13.73) / line; beyond it the frame is those lines +
// 10 from line 10, at most 20 bits.
TEST(OlderFpga851Laws, FrameLengthAndStartLine)
{
    const struct {
        unsigned long long ullExposure;
        long long llVmax, llSsh1;
        int iExpLines;
    } cases[] = {
        {5000, 1582, 760, 821},      // (5000 - 13.73) / 6.0606 = 822.7
        {32, 1582, 1579, 2},         // 3.01 lines
        {9601, 1582, 1, 1580},       // the frame time itself: 1581.9 lines
        {10000, 1657, 10, 1646},     // 1647.7 lines + 10
        {200000, 33007, 10, 32996},  // 32997.7 lines + 10
        {2000000000, 0xFFFFF, 10, 0xFFFFF - 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullExposure);
        const OlderFpgaShutter s = OlderFpgaShutterLaw(kF851, c.ullExposure, 1544, 225, 37125);
        EXPECT_EQ(s.iFrameTimeUs, 9601);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSsh1, c.llSsh1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
    // An exposure shorter than one line (at the longest line) starts one
    // line before the frame's end.
    const OlderFpgaShutter shortest = OlderFpgaShutterLaw(kF851, 32, 2, 0xFFFF, 37125);
    EXPECT_EQ(shortest.llVmax, 40);
    EXPECT_EQ(shortest.llSsh1, 39);
    EXPECT_EQ(shortest.iExpLines, 0);
}

// The block from an exposure 100 ms beyond the frame: A = rows + 79,
// B = frame length - 40, at most 0xFFF.
TEST(OlderFpga851Laws, LongFrameBlock)
{
    const struct {
        unsigned long long ullExposure;
        long long llVmax;
        bool bOn;
        int iA, iB;
    } cases[] = {
        {200000, 33007, true, 1623, 4095},
        {109601, 18100, false, 0, 0}, // exactly 100 ms beyond: not yet
        {109602, 18100, true, 1623, 4095},
        {109602, 1000, true, 1623, 960},
        {10000, 1657, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullExposure);
        const family851::LongFrame b = family851::LongFrameOf(c.ullExposure, 9601, c.llVmax, 1544);
        EXPECT_EQ(b.bOn, c.bOn);
        EXPECT_EQ(b.iA, c.iA);
        EXPECT_EQ(b.iB, c.iB);
    }
}

TEST(OlderFpga851Laws, OnChipThermometer)
{
    ASSERT_NE(kF851.pThermometer, nullptr);
    const OlderFpgaThermometer& t = *kF851.pThermometer;
    EXPECT_NEAR(OlderFpgaSensorTemperature(t, 700), 33.512, 1e-9);
    EXPECT_FLOAT_EQ(static_cast<float>(OlderFpgaSensorTemperature(t, 700)), 33.512f);
    EXPECT_EQ(OlderFpgaSensorTemperature(t, 0), 0.0);
    EXPECT_NEAR(OlderFpgaSensorTemperature(t, 1023), -64.68, 1e-9);
}

} // namespace
