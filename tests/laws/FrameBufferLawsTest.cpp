// The frame-buffer skeleton's laws with the worked numbers of set A, without
// a camera: read-out mode table, gain law, shutter law, bandwidth law and the
// sensor register port. The same numbers are checked end to end through the
// simulator in tests/framebuffer; here they run on any
// architecture (also 32-bit x86 under an emulator).
#include <gtest/gtest.h>

#include "common/SensorPort.h"
#include "framebuffer/FrameBufferLaws.h"
#include "framebuffer/families/Family807Data.h"
#include "framebuffer/families/Family811Data.h"
#include "framebuffer/families/Family831Data.h"
#include "framebuffer/families/Family848Data.h"

namespace {

TEST(FrameBufferLaws, ReadoutModeTable)
{
    struct Case {
        const char* pszName;
        const FrameBufferFamily* pFamily;
        bool bHardBin, bHighSpeedArg, bHighSpeedMember, bOut16;
        int iMode;
    } cases[] = {
        {"807 hardware bin", &family807::kFamily, true, true, true, true, FB_MODE_HARDWARE_BIN},
        {"807 high speed, 8-bit", &family807::kFamily, false, true, false, false, FB_MODE_HIGH_SPEED},
        {"807 high speed asked, 16-bit", &family807::kFamily, false, true, true, true, FB_MODE_NORMAL},
        {"807 follows the argument", &family807::kFamily, false, false, true, false, FB_MODE_NORMAL},
        {"811 follows the member", &family811::kFamily, false, false, true, false, FB_MODE_HIGH_SPEED},
        {"811 member off", &family811::kFamily, false, true, false, false, FB_MODE_NORMAL},
        {"811 high speed, 16-bit", &family811::kFamily, false, false, true, true, FB_MODE_HIGH_SPEED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadoutMode(*c.pFamily, c.bHardBin, c.bHighSpeedArg, c.bHighSpeedMember, c.bOut16), c.iMode)
            << c.pszName;
    EXPECT_EQ(family807::kFamily.aModes[FB_MODE_NORMAL].iPkgMin, 192);
    EXPECT_EQ(family811::kFamily.aModes[FB_MODE_NORMAL].iPkgMin16, 444);
}

TEST(FrameBufferLaws, GainLaw)
{
    struct Case {
        const FrameBufferFamily* pFamily;
        int iGain;
        bool bHigh;
        int iCode;
    } cases[] = {
        {&family807::kFamily, 0, false, 0},     {&family807::kFamily, 251, false, 83},
        {&family807::kFamily, 252, true, 34},   {&family807::kFamily, 300, true, 50},
        {&family807::kFamily, 600, true, 150},  {&family831::kFamily, 179, false, 59},
        {&family831::kFamily, 180, true, 34},   {&family848::kFamily, 182, true, 34},
        {&family848::kFamily, 181, false, 60},  {&family811::kFamily, 80, true, 0},
        {&family811::kFamily, 79, false, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pFamily->pszName) + " gain " + std::to_string(c.iGain));
        const GainSetting g = GainLaw(c.pFamily->gain, c.iGain);
        EXPECT_EQ(g.bHighConversion, c.bHigh);
        EXPECT_EQ(g.iCode, c.iCode);
    }
}

// 807, full frame of 3840 x 2160, line length 192 at 20 MHz: a 9.6 us line,
// 2160 + 60 lines, a frame of 21312 us.
TEST(FrameBufferLaws, ShutterLawWorkedNumbers)
{
    const FrameBufferShutter& sh = family807::kFamily.shutter;
    const float lineUs = 192 * 1000.0f / 20000;

    // 10 ms within the frame: VMAX 2220, SSH1 2220 - 1041 - 8.
    ShutterSetting s = ShutterLaw(sh, {10000, lineUs, 21312, false, 2160, 60});
    EXPECT_EQ(s.llVmax, 2220);
    EXPECT_EQ(s.llSSH1, 1171);
    EXPECT_EQ(s.iExpLines, 1043);

    // Long-exposure mode: the sensor frame covers the frame time plus 10 ms.
    s = ShutterLaw(sh, {21312 + 10000, lineUs, 21312, false, 2160, 60});
    EXPECT_EQ(s.llVmax, static_cast<long long>((21312 + 10000) / 9.6f) + 8);
    EXPECT_EQ(s.llSSH1, 8);

    // The shortest exposure keeps SSH1 at most base - margin.
    s = ShutterLaw(sh, {32, lineUs, 21312, false, 2160, 60});
    EXPECT_EQ(s.llSSH1, 2220 - 8 - 3);
    // An exposure just under the frame time keeps SSH1 at least the margin.
    s = ShutterLaw(sh, {21311, lineUs, 21312, false, 2160, 60});
    EXPECT_EQ(s.llSSH1, 8);

    // Hardware bin 2 (1920 x 1080 delivered, 30 blank lines): base
    // 1080 x 2 + 30 x 2 + 100; beyond the frame VMAX = n + 1108.
    s = ShutterLaw(sh, {1000, lineUs, 50000, true, 1080, 30});
    EXPECT_EQ(s.llVmax, 2320);
    EXPECT_EQ(s.llSSH1, 2320 - 104 - 8);
    s = ShutterLaw(sh, {100000, lineUs, 50000, true, 1080, 30});
    EXPECT_EQ(s.llVmax, 10416 + 1108);
    EXPECT_EQ(s.llSSH1, 8);

    // The longest frame the sensor takes.
    s = ShutterLaw(sh, {2000000000ULL, lineUs, 21312, false, 2160, 60});
    EXPECT_EQ(s.llVmax, kMaxVmax);
}

TEST(FrameBufferLaws, BandwidthLawWorkedNumbers)
{
    const FrameBufferFamily& f = family807::kFamily;
    BandwidthInput in{};
    in.llRows = 2160;
    in.iBlankLines = 60;
    in.iSensorClkKHz = 20000;
    in.iPkgMin = 192;

    // With the DDR buffer the line is the shortest; the FPGA sends at the percent of the link.
    in.bDdr = true;
    in.iPercent = in.iLinePercent = 100;
    in.iRate = 400000;
    BandwidthSetting b = BandwidthLaw(f, in);
    EXPECT_EQ(b.iLine, 192);
    EXPECT_FLOAT_EQ(b.fFpgaPercent, 100.0f);
    in.iPercent = 80;
    in.iRate = 43272;
    EXPECT_FLOAT_EQ(BandwidthLaw(f, in).fFpgaPercent, 80 * 43272 / 400000.0f);

    // USB 2 host without the buffer at 80 %: 1726 clocks needed, 2157 at 80 %.
    in.bDdr = false;
    in.iPercent = in.iLinePercent = 80;
    in.iMaxDataSize = 43272;
    in.llFrameBytes = 3840LL * 2160;
    b = BandwidthLaw(f, in);
    EXPECT_EQ(b.iLine, 2157);
    EXPECT_FLOAT_EQ(b.fFpgaPercent, 100.0f);

    // USB 3 host, 16-bit full frame without the buffer: its line for 90 %.
    in.iPercent = 100;
    in.iLinePercent = 90;
    in.iMaxDataSize = 400000;
    in.llFrameBytes = 3840LL * 2160 * 2;
    EXPECT_EQ(BandwidthLaw(f, in).iLine, 414);

    // The sensor's own line length register.
    EXPECT_EQ(SensorLineLength(f, 192), 0x164);
    EXPECT_EQ(SensorLineLength(f, 2157), static_cast<int>(2157 * 1.85625f));
    EXPECT_EQ(SensorLineLength(family811::kFamily, 300), static_cast<int>(300 * 1.85625f));
}

TEST(SensorPort, ValuesSpreadLowByteFirstAndBitFields)
{
    const SplitValue ssh1 = SplitLowFirst(0x3050, 0x1FFFE, 3);
    ASSERT_EQ(ssh1.iCount, 3);
    EXPECT_EQ(ssh1.aWrites[0].reg, 0x3050);
    EXPECT_EQ(ssh1.aWrites[0].value, 0xFE);
    EXPECT_EQ(ssh1.aWrites[1].reg, 0x3051);
    EXPECT_EQ(ssh1.aWrites[1].value, 0xFF);
    EXPECT_EQ(ssh1.aWrites[2].reg, 0x3052);
    EXPECT_EQ(ssh1.aWrites[2].value, 0x01);
    const SplitValue hmax = SplitLowFirst(0x302C, 0x164, 2);
    EXPECT_EQ(hmax.iCount, 2);
    EXPECT_EQ(hmax.aWrites[0].value, 0x64);
    EXPECT_EQ(hmax.aWrites[1].value, 0x01);
    EXPECT_EQ(SplitLowFirst(0x3000, 1, 7).iCount, 4);

    EXPECT_EQ(SetBitField(0x10D8, 0x0002, 0x0002), 0x10DA);
    EXPECT_EQ(SetBitField(0x10DA, 0x0002, 0x0000), 0x10D8);
    EXPECT_EQ(SetBitField(0xFFFF, 0x0F00, 0x0500), 0xF5FF);
}

} // namespace
