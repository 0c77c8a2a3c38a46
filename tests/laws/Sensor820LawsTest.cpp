// The 820 sensor's laws with the family's worked numbers and without a
// camera; the same numbers are checked end to end through the simulator in
// tests/framebuffer/Family820Test.cpp. Run also as 32-bit programs: the
// single-precision steps must give the same lines there.
#include <gtest/gtest.h>

#include "common/SensorPort.h"
#include "framebuffer/families/Family820Data.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace sensor820_laws_test_file {

namespace {

using namespace sensor820;

// Within the frame the shutter start counts line pairs back from the frame
// (at least 2, at most half the frame less 2); beyond it the frame covers
// the exposure with start 2; the FPGA counts twice the lines in the
// hardware-bin geometry, up to its 24 bits.
TEST(Sensor820Laws, ShutterInLinePairs)
{
    const struct {
        const char* pszName;
        unsigned long long ullTimingUs;
        float fLineUs;
        int iFrameUs;
        long long llRows;
        bool bHardBin;
        long long llVmax, llFpgaVmax;
        int iShutter, iExpLines;
    } cases[] = {
        {"full frame 10 ms", 10000, 12.75f, 52351, 4032, false, 4106, 4106, 1660, 2444},
        {"shortest exposure", 32, 12.75f, 52351, 4032, false, 4106, 4106, 2051, 2053},
        {"at the frame time, hardware bin", 13585, 6.5f, 13585, 2016, true, 2090, 4180, 2, 2086},
        {"one line over: floor of a negative half", 13591, 6.5f, 13591, 2016, true, 2090, 4180, 2, 2086},
        {"beyond the frame", 10000000, 12.75f, 52351, 4032, false, 784315, 784315, 2, 784311},
        {"beyond the frame, hardware bin", 62351, 6.5f, 13585, 2016, true, 9594, 19188, 2, 9590},
        {"frame length capped", 2000000000, 6.5f, 13585, 2016, true, 0xFFFFFF, 0xFFFFFF, 2, 0xFFFFFF - 4},
        {"frame length doubled capped", 60000000, 6.5f, 13585, 2016, true, 9230771, 0xFFFFFF, 2, 9230767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const Shutter s = ShutterLaw(c.ullTimingUs, c.fLineUs, c.iFrameUs, c.llRows, c.bHardBin);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llFpgaVmax, c.llFpgaVmax);
        EXPECT_EQ(s.iShutter, c.iShutter);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

TEST(Sensor820Laws, WindowGainAndShortestLine)
{
    EXPECT_EQ(WindowLaw(0, 0, false).iStartRow, 26);
    EXPECT_EQ(WindowLaw(0, 4, false).iStartRow, 30);
    EXPECT_EQ(WindowLaw(3032, 0, false).iHBlank, 3084);
    EXPECT_EQ(WindowLaw(3032, 0, false).iVBlank, 63);
    EXPECT_EQ(WindowLaw(2016, 1416, true).iStartRow, 1440);
    EXPECT_EQ(WindowLaw(2016, 1416, true).iHBlank, 1034);
    EXPECT_EQ(WindowLaw(2016, 1416, true).iVBlank, 54);

    const struct {
        int iGain, iCode, iDigital;
    } gains[] = {{0, 0, 0}, {300, 3965, 0}, {301, 3839, 1}, {360, 3965, 1}, {361, 3839, 2}, {421, 3839, 3}, {480, 3965, 3}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.iGain);
        EXPECT_EQ(GainLaw(g.iGain).iCode, g.iCode);
        EXPECT_EQ(GainLaw(g.iGain).iDigital, g.iDigital);
    }

    // A mode table sets 130 for the 2 x 2 mode whatever the output; the
    // output width then sets 350 for 16 bits.
    EXPECT_EQ(PkgMinOfMode(true, true), 130);
    EXPECT_EQ(PkgMinOfMode(false, true), 350);
    EXPECT_EQ(PkgMinOfMode(false, false), 255);
    EXPECT_EQ(PkgMinOfOutput(true, true), 350);
    EXPECT_EQ(PkgMinOfOutput(true, false), 130);
    EXPECT_EQ(PkgMinOfOutput(false, false), 255);

    // Wake-up and then standby off on 0x39 leave 0x3C.
    EXPECT_EQ(PowerBits(PowerBits(0x39, kPowerWakeup, true), kPowerStandby, false), 0x3C);
}

} // namespace

} // namespace sensor820_laws_test_file
