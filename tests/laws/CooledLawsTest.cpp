// The cooled-edition family 812 on the frame-buffer skeleton's laws, and the
// cooled editions' window rule, with the family's worked numbers and without
// a camera. The same numbers are checked end to end through the simulator in
// tests/framebuffer/CooledTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "framebuffer/families/CooledWindow.h"
#include "framebuffer/families/Family812Data.h"
#include "framebuffer/FrameBufferLaws.h"

namespace {

const FrameBufferFamily& k812 = family812::kFamily;
const cooled::CooledWindow& kWin = family812::kWindow;

// High speed follows the stored flag for both output widths; the
// hardware-bin read-out wins.
TEST(CooledLaws, ReadoutModeFollowsTheStoredHighSpeedFlag)
{
    EXPECT_EQ(ReadoutMode(k812, true, false, true, true), FB_MODE_HARDWARE_BIN);
    EXPECT_EQ(ReadoutMode(k812, false, false, true, false), FB_MODE_HIGH_SPEED);
    EXPECT_EQ(ReadoutMode(k812, false, false, true, true), FB_MODE_HIGH_SPEED);
    EXPECT_EQ(ReadoutMode(k812, false, true, false, false), FB_MODE_NORMAL);
}

// One gain range: code gain / 3, no conversion-gain switch.
TEST(CooledLaws, GainWithoutConversionGain)
{
    for (int gain : {0, 2, 3, 299, 300, 599, 600}) {
        SCOPED_TRACE(gain);
        const GainSetting g = GainLaw(k812.gain, gain);
        EXPECT_FALSE(g.bHighConversion);
        EXPECT_EQ(g.iCode, gain / 3);
    }
    EXPECT_EQ(GainLaw(k812.gain, 299).iCode, 99);
    EXPECT_EQ(GainLaw(k812.gain, 600).iCode, 200);
}

// Full frame 3840 x 2160 with 56 blank lines: 2216 lines; a 10.65 us line
// (213) gives a frame of 23600 us, a 13.3 us line (266) one of 29472 us.
TEST(CooledLaws, ShutterLawWorkedNumbers)
{
    struct Case {
        const char* pszName;
        unsigned long long timingUs;
        int iPkg, iFrameUs;
        bool bHighSpeed;
        long long vmax, ssh1;
        int iExpLines;
    } cases[] = {
        {"10 ms", 10000, 213, 23600, false, 2216, 1273, 938},
        // From 23507 us on, SSH would fall below the margin: it stays 5.
        {"23507 us", 23507, 213, 23600, false, 2216, 5, 2206},
        {"the frame time", 23600, 213, 23600, false, 2216, 5, 2206},
        // Long-exposure mode of the cooled edition: the frame time plus 10 ms.
        {"cooled long exposure", 23600 + 10000, 213, 23600, false, 3159, 5, 3149},
        // The plain edition programs the whole exposure.
        {"plain 5 s", 5000000, 266, 29472, false, 375944, 5, 375934},
        {"plain 2000 s", 2000000000ULL, 266, 29472, false, 0xFFFFFF, 5, 0xFFFFFF - 10},
        // The shorter offset of the high-speed read-out: (10000 - 1.468) / 10.65.
        {"10 ms high speed", 10000, 213, 23600, true, 2216, 1273, 938},
        {"32 us", 32, 213, 23600, false, 2216, 2209, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const float lineUs = static_cast<float>(c.iPkg) * 1000.0f / 20000.0f;
        const float offset = c.bHighSpeed ? k812.shutter.fExpOffsetHighSpeedUs : k812.shutter.fExpOffsetUs;
        const ShutterSetting s = ShutterLaw(k812.shutter, {c.timingUs, lineUs, c.iFrameUs, false, 2160, 56, offset});
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llSSH1, c.ssh1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
    // The offset counts: 22 us give (22 - 2.303) / 10.65 = 1.85, one line;
    // without it 2.07, two.
    EXPECT_EQ(ShutterLaw(k812.shutter, {22, 10.65f, 23600, false, 2160, 56, 2.303f}).llSSH1, 2216 - 5 - 1);
    EXPECT_EQ(ShutterLaw(k812.shutter, {22, 10.65f, 23600, false, 2160, 56}).llSSH1, 2216 - 5 - 2);
    // Hardware bin at 1920 x 1080 (42 blank lines): the frame is rows + blank
    // lines, as in the normal read-out.
    const ShutterSetting hb = ShutterLaw(k812.shutter, {1000, 10.65f, 11948, true, 1080, 42, 2.303f});
    EXPECT_EQ(hb.llVmax, 1122);
    EXPECT_EQ(hb.llSSH1, 1122 - 5 - 93);
}

BandwidthInput FullFrame(bool ddr, int percent)
{
    BandwidthInput in{};
    in.iPercent = in.iLinePercent = percent;
    in.bDdr = ddr;
    in.iRate = in.iMaxDataSize = 381000;
    in.llFrameBytes = 3840LL * 2160;
    in.llRows = 2160;
    in.iBlankLines = 56;
    in.iSensorClkKHz = 20000;
    in.iPkgMin = 213;
    return in;
}

// Without the buffer the link sets the line: 196 clocks needed, so
// max(196, 213) x 100 / percent; with it the shortest line at any percent and
// the FPGA at percent x 381000 / 400000.
TEST(CooledLaws, BandwidthLawWorkedNumbers)
{
    struct Case {
        bool bDdr;
        int iPercent, iLine, iHmax;
        float fFpga;
    } cases[] = {
        {false, 80, 266, 0x1ED, 100.0f}, {false, 100, 213, 395, 100.0f}, {false, 40, 532, 987, 100.0f},
        {true, 80, 213, 395, 76.2f},     {true, 100, 213, 395, 95.25f},  {true, 40, 213, 395, 38.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bDdr ? "DDR " : "no DDR ") + std::to_string(c.iPercent));
        const BandwidthSetting b = BandwidthLaw(k812, FullFrame(c.bDdr, c.iPercent));
        EXPECT_EQ(b.iLine, c.iLine);
        EXPECT_EQ(SensorLineLength(k812, b.iLine), c.iHmax);
        EXPECT_FLOAT_EQ(b.fFpgaPercent, c.fFpga);
    }
    // Hardware bin 2 at 1920 x 1080 (42 blank lines) without the buffer: the
    // binned rows are lines of their own (set A counts two sensor lines each).
    BandwidthInput in = FullFrame(false, 100);
    in.llFrameBytes = 1920LL * 1080;
    in.llRows = 1080;
    in.iBlankLines = 42;
    in.bHardBin = true;
    // 381000 x 1000 / 2073600 = 183.7 frames/s; 1e6 / 183.7 / 1122 = 4.85 us: 97 clocks.
    EXPECT_EQ(BandwidthLaw(k812, in).iLine, 213);
    in.iPkgMin = 1;
    EXPECT_EQ(BandwidthLaw(k812, in).iLine, 97);
}

// The window: SetStartPos's start, offsets and end, Cam_SetResolution's size
// and end.
TEST(CooledLaws, WindowRuleWorkedNumbers)
{
    struct StartCase {
        const char* pszName;
        int x, y, height;
        bool bCrop;
        int iH, iV, iOff1, iOff2, iEnd, iHBlank, iVBlankAdd;
    } starts[] = {
        {"full frame", 0, 0, 2160, false, 48, 176, 0, 0, 4640, 8, 0},
        {"(60, 200)", 60, 200, 1080, false, 108, 576, 100, 18, 2944, 8, 0},
        {"(40, 100): as (0, 0)", 40, 100, 1080, false, 48, 176, 0, 0, 2544, 8, 0},
        {"(59, 175)", 59, 175, 1080, false, 96, 176, 0, 0, 2544, 8, 0},
        {"odd row rounded down", 60, 201, 1080, false, 108, 576, 100, 18, 2944, 8, 0},
        {"start 49 rows in: offsets from 276", 0, 50, 100, false, 48, 176, 0, 0, 584, 8, 0},
        {"start 226 (vertical start 628)", 0, 226, 100, false, 48, 628, 100, 18, 1036, 8, 0},
        // Hardware bin: the sensor window is fixed, the FPGA crops.
        {"hardware bin", 960, 540, 1080, true, 48, 176, 0, 0, 2544, 968, 540},
    };
    for (const StartCase& c : starts) {
        SCOPED_TRACE(c.pszName);
        const cooled::CooledStart s = cooled::CooledStartLaw(kWin, c.x, c.y, c.height, c.bCrop);
        EXPECT_EQ(s.iHStart, c.iH);
        EXPECT_EQ(s.iVStart, c.iV);
        EXPECT_EQ(s.iOffset1, c.iOff1);
        EXPECT_EQ(s.iOffset2, c.iOff2);
        EXPECT_EQ(s.iEnd, c.iEnd);
        EXPECT_EQ(s.iHBlank, c.iHBlank);
        EXPECT_EQ(s.iVBlankAdd, c.iVBlankAdd);
    }

    struct SizeCase {
        const char* pszName;
        int columns, rows, startY, height;
        bool bCrop;
        int iWidthReg, iHeightReg, iEnd;
    } sizes[] = {
        // 176 + 208 + 4320 = 4704 is above the cap.
        {"full frame", 3840, 2160, 0, 2160, false, 3864, 2160, 4640},
        {"1920 x 1080 centred", 1920, 1080, 540, 1080, false, 1944, 1080, 540 + 208 + 2160},
        {"width to a multiple of 24", 1000, 700, 0, 700, false, 1008 + 24, 700, 176 + 208 + 1400},
        {"start row, two low bits cleared", 1000, 700, 179, 700, false, 1032, 700, 176 + 208 + 1400},
        {"bin 2 in software", 3840, 2160, 0, 1080, false, 3864, 2160, 176 + 208 + 2160},
        {"hardware bin 2", 1920, 1080, 540, 1080, true, 1944, 1080, 176 + 208 + 2160},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.pszName);
        const cooled::CooledSize s = cooled::CooledSizeLaw(kWin, c.columns, c.rows, c.startY, c.height, c.bCrop);
        EXPECT_EQ(s.iWidthReg, c.iWidthReg);
        EXPECT_EQ(s.iHeightReg, c.iHeightReg);
        EXPECT_EQ(s.iEnd, c.iEnd);
    }
}

} // namespace
