// The older-FPGA layer's laws with the worked numbers of family 813, without
// a camera: read-out mode and frame size, line length for the bandwidth,
// frame time, frame length and start line, gain code and speed byte, white-
// balance byte. The single-precision steps (the line length converted to
// single precision and truncated, the exposure in single precision) must
// give these numbers in the 32-bit build too (CI runs this program under
// qemu-i386).
#include <gtest/gtest.h>

#include <utility>

#include "olderfpga/OlderFpgaLaws.h"
#include "olderfpga/families/Family813Data.h"
#include "olderfpga/families/Family850Data.h"

namespace {

const OlderFpgaFamily& k813 = family813::kFamily;
const OlderFpgaFamily& k850 = family850::kFamily;

TEST(OlderFpgaLaws, ModeAndFrameFollowTheHardwareBin)
{
    struct Case {
        bool bHardBin;
        int iBin;
        bool bHighSpeed, bOut16;
        int iMode;
        long long llWidth, llHeight; // of a 320 x 240 output
    } cases[] = {
        {false, 1, false, false, OF_MODE_NORMAL, 320, 240},
        {false, 2, false, true, OF_MODE_NORMAL, 640, 480},
        {false, 1, true, false, OF_MODE_HIGH_SPEED, 320, 240},
        {false, 1, true, true, OF_MODE_NORMAL, 320, 240},     // high speed serves 8-bit output only
        {true, 1, true, false, OF_MODE_HIGH_SPEED, 320, 240}, // the flag alone bins nothing
        {true, 2, true, false, OF_MODE_HARDWARE_BIN, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hard " << c.bHardBin << " bin " << c.iBin << " hs " << c.bHighSpeed
                                        << " 16 " << c.bOut16);
        EXPECT_EQ(OlderFpgaModeOf(c.bHardBin, c.iBin, c.bHighSpeed, c.bOut16), c.iMode);
        const OlderFpgaFrame f = OlderFpgaFrameOf(c.bHardBin && c.iBin == 2, c.iBin, 320, 240);
        EXPECT_EQ(f.llWidth, c.llWidth);
        EXPECT_EQ(f.llHeight, c.llHeight);
    }
}

// Full frame 1304 x 976: the budget's line is 124 clocks, below every mode's
// shortest line on USB 3; on USB 2 it is 549.
TEST(OlderFpgaLaws, LineLengthForTheBandwidth)
{
    struct Case {
        int iRate;
        bool bOut16;
        long long llWidth, llHeight;
        int iClock, iPkgMin, iPercent;
        int iLine;
    } cases[] = {
        {190906, false, 1304, 976, 18562, 292, 100, 292},
        {190906, false, 1304, 976, 18562, 292, 80, 365},
        {43272, false, 1304, 976, 18562, 292, 100, 549},
        {43272, false, 1304, 976, 18562, 292, 40, 1372},
        {190906, true, 1304, 976, 18562, 292, 100, 292},  // the budget's line doubles to 248
        {43272, true, 1304, 976, 18562, 292, 100, 1098},
        {190906, false, 652, 488, 9281, 145, 100, 145},   // hardware bin 2
        {190906, false, 1304, 976, 37124, 249, 100, 249}, // high speed
        {43272, true, 8, 2, 9281, 145, 40, 362},          // a tiny frame: the shortest line
        {43272, true, 8, 2, 9281, 30000, 40, 0xFFFF},     // capped at 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iRate << " " << c.bOut16 << " " << c.llWidth << "x" << c.llHeight << " "
                                        << c.iPercent << "%");
        EXPECT_EQ(OlderFpgaLineLength(c.iRate, c.bOut16, c.llWidth, c.llHeight, k813.iLineExtraLines, c.iClock,
                                      c.iPkgMin, c.iPercent),
                  c.iLine);
    }
}

// At 1304 x 976, 292 clocks at 18562 kHz (15.731 us): frame 15620 us; an
// exposure inside it is a start line in a frame of 994 lines, a longer one a
// frame of exposure / line lines.
TEST(OlderFpgaLaws, FrameLengthAndStartLine)
{
    struct Case {
        unsigned long long ullExposure;
        long long llVmax, llSsh1;
    } cases[] = {
        {10000, 994, 358},
        {32, 994, 991},        // 993 - 2
        {15620, 994, 2},       // the frame time itself: the lowest start line
        {15621, 994, 0},       // longer than the frame time: 15621 / 15.7311 = 993.004
        {1000000, 63569, 0},   // 1e6 / 15.7311 = 63568.7
        {2000000000, 0xFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ullExposure);
        const OlderFpgaShutter s = OlderFpgaShutterLaw(k813, c.ullExposure, 976, 292, 18562);
        EXPECT_EQ(s.iFrameTimeUs, 15620);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSsh1, c.llSsh1);
        EXPECT_EQ(s.iExpLines, static_cast<int>(c.llVmax - c.llSsh1 - 2));
    }
}

TEST(OlderFpgaLaws, GainCodeAndSpeedByte)
{
    struct Case {
        int iGain, iCode;
        bool bHigh;
        unsigned char ucNormal, ucHighSpeed, ucHardBin;
    } cases[] = {
        {0, 0, false, 0x01, 0x00, 0x00},
        {60, 60, false, 0x01, 0x00, 0x00},
        {61, 1, true, 0x11, 0x10, 0x10},
        {600, 540, true, 0x11, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        const OlderFpgaGain g = OlderFpgaGainCode(k813.gain, c.iGain);
        EXPECT_EQ(g.iCode, c.iCode);
        EXPECT_EQ(g.bHighConversion, c.bHigh);
        EXPECT_EQ(OlderFpgaSpeedByte(k813, OF_MODE_NORMAL, c.iGain), c.ucNormal);
        EXPECT_EQ(OlderFpgaSpeedByte(k813, OF_MODE_HIGH_SPEED, c.iGain), c.ucHighSpeed);
        EXPECT_EQ(OlderFpgaSpeedByte(k813, OF_MODE_HARDWARE_BIN, c.iGain), c.ucHardBin);
    }
    EXPECT_EQ(OlderFpgaWhiteBalanceByte(50), 0x80);
    EXPECT_EQ(OlderFpgaWhiteBalanceByte(99), 253);
    EXPECT_EQ(OlderFpgaWhiteBalanceByte(1), 2);
}

// Family 850 at 1944 x 1224, 8-bit output, 9280 kHz: the budget's line is 69
// clocks, so 138 at 100 % and 172 at 80 % on USB 3; at 138 clocks (14.8707
// us) the frame is 18499 us, and an exposure of the frame time starts at
// line 1 (no lowest start line); gain / 3 without the switch.
TEST(OlderFpgaLaws, Family850Numbers)
{
    EXPECT_EQ(OlderFpgaLineLength(k850.iUsb3Rate, false, 1944, 1224, k850.iLineExtraLines, 9280, 138, 100), 138);
    EXPECT_EQ(OlderFpgaLineLength(k850.iUsb3Rate, false, 1944, 1224, k850.iLineExtraLines, 9280, 138, 80), 172);
    const struct {
        unsigned long long ullExposure;
        long long llVmax, llSsh1;
    } cases[] = {{18499, 1245, 1}, {32, 1245, 1242}, {18500, 1245, 0}, {1000000, 67247, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullExposure);
        const OlderFpgaShutter s = OlderFpgaShutterLaw(k850, c.ullExposure, 1224, 138, 9280);
        EXPECT_EQ(s.iFrameTimeUs, 18499);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSsh1, c.llSsh1);
    }
    for (const auto& [gain, code] : {std::pair{480, 160}, std::pair{2, 0}, std::pair{200, 66}}) {
        const OlderFpgaGain g = OlderFpgaGainCode(k850.gain, gain);
        EXPECT_EQ(g.iCode, code) << gain;
        EXPECT_FALSE(g.bHighConversion);
        EXPECT_EQ(OlderFpgaSpeedByte(k850, OF_MODE_NORMAL, gain), 0x01);
    }
}

} // namespace
