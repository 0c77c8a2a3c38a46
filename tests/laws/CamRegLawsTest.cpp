// The camera-register skeleton's laws with the worked numbers of family 853,
// without a camera: read-out modes and the FPGA format byte, control words,
// gain, white balance, start position, timing, bandwidth value and shutter.
// The same numbers are checked end to end through the simulator in
// tests/camreg; here they run on any architecture (also 32-bit x86
// under an emulator).
#include <gtest/gtest.h>

#include <cmath>

#include "camreg/CamRegLaws.h"
#include "camreg/families/Family853Data.h"

namespace {

const CamRegFamily& k853 = family853::kFamily;

TEST(CamRegLaws, ModeFollowsHardwareBinBinOutputWidthAndHighSpeed)
{
    struct Case {
        const char* pszName;
        bool bHardBin;
        int iBin;
        bool bOut16, bHighSpeed;
        int iMode;
    } cases[] = {
        {"hardware bin 2", true, 2, false, false, CR_MODE_BIN2},
        {"hardware bin 4 reads 2x2", true, 4, true, true, CR_MODE_BIN2},
        {"hardware bin 3", true, 3, false, false, CR_MODE_BIN3},
        {"hardware bin 5: no mode", true, 5, false, false, CR_MODE_NONE},
        {"hardware bin 1, high speed", true, 1, false, true, CR_MODE_10BIT},
        {"software bin 2, 8-bit, high speed", false, 2, false, true, CR_MODE_10BIT},
        {"software bin 2, 16-bit, high speed", false, 2, true, true, CR_MODE_12BIT},
        {"bin 1, 8-bit", false, 1, false, false, CR_MODE_12BIT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CamRegModeFor(c.bHardBin, c.iBin, c.bOut16, c.bHighSpeed), c.iMode) << c.pszName;
}

TEST(CamRegLaws, ShortestLineByModeClockGroupAndOutputWidth)
{
    struct Case {
        int iMode;
        bool bOut16;
        int iDdr, iPlain;
    } cases[] = {
        {CR_MODE_BIN2, false, 214, 397}, {CR_MODE_BIN3, true, 214, 397},  {CR_MODE_10BIT, false, 240, 435},
        {CR_MODE_12BIT, true, 469, 871}, {CR_MODE_12BIT, false, 367, 680},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CamRegPkgMin(k853.aModes[c.iMode], CR_CLOCK_DDR, c.bOut16), c.iDdr) << k853.aModes[c.iMode].pszName;
        EXPECT_EQ(CamRegPkgMin(k853.aModes[c.iMode], CR_CLOCK_PLAIN, c.bOut16), c.iPlain) << k853.aModes[c.iMode].pszName;
    }
    // A new camera starts at its edition's 12-bit line.
    EXPECT_EQ(family853::kMM_Pro.usPkg, 367);
    EXPECT_EQ(family853::kGT.usPkg, 367);
    EXPECT_EQ(family853::kMC_C.usPkg, 680);
    EXPECT_EQ(family853::kMM.usPkg, 680);
}

TEST(CamRegLaws, FormatByteChangesOnlyReadoutAndOutputBits)
{
    const CamRegMode* m = k853.aModes;
    EXPECT_EQ(CamRegFormatByte(m[CR_MODE_12BIT], 0x40, true), 0x51);
    EXPECT_EQ(CamRegFormatByte(m[CR_MODE_12BIT], 0x50, false), 0x41);
    EXPECT_EQ(CamRegFormatByte(m[CR_MODE_10BIT], 0x51, false), 0x40);
    EXPECT_EQ(CamRegFormatByte(m[CR_MODE_BIN2], 0x01, true), 0x10);
    EXPECT_EQ(CamRegFormatByte(m[CR_MODE_BIN3], 0xFF, false), 0xEE);
}

TEST(CamRegLaws, ControlWordsKeepTheTriggerBit)
{
    EXPECT_EQ(CtrlRunWord(0x80, 0x61, true), 0xE3);   // USB 2 host, hardware bin 2, trigger bit kept
    EXPECT_EQ(CtrlRunWord(0x00, 0x21, false), 0x21);  // USB 3 host
    EXPECT_EQ(CtrlStopWord(0x80, false), 0xB1);
    EXPECT_EQ(CtrlStopWord(0x00, true), 0xF1);        // long-exposure stop, whatever the trigger bit
    EXPECT_EQ(CtrlStopWord(0x80, true), 0xF1);
    EXPECT_EQ(CtrlArmWord(0x00, false), 0xA1);
    EXPECT_EQ(CtrlArmWord(0x80, true), 0xA3);
    EXPECT_EQ(CtrlLongRunWord(0x00, false), 0xE1);
    EXPECT_EQ(CtrlLongRunWord(0x00, true), 0xE3);
}

TEST(CamRegLaws, GainFillsTheFirstRegisterThenTheSecond)
{
    struct Case {
        int iGain, iStored, iReg1, iReg2;
    } cases[] = {
        {-5, 0, 256, 256},    {0, 0, 256, 256},     {15, 15, 272, 256},   {300, 300, 576, 256},
        {301, 301, 576, 257}, {599, 599, 576, 574}, {600, 600, 576, 575}, {1000, 600, 576, 575},
    };
    for (const Case& c : cases) {
        const CamRegGainSetting g = CamRegGain(k853.gain, c.iGain);
        EXPECT_EQ(g.iGain, c.iStored) << "gain " << c.iGain;
        EXPECT_EQ(g.iReg1, c.iReg1) << "gain " << c.iGain;
        EXPECT_EQ(g.iReg2, c.iReg2) << "gain " << c.iGain;
    }
}

TEST(CamRegLaws, WhiteBalanceChannelGains)
{
    EXPECT_EQ(WhiteBalanceChannel(52), 133);
    EXPECT_EQ(WhiteBalanceChannel(95), 243);
    EXPECT_EQ(WhiteBalanceChannel(50), 0x80);
    EXPECT_EQ(WhiteBalanceChannel(ClampInt(0, 1, 99)), 2);
    EXPECT_EQ(WhiteBalanceChannel(ClampInt(150, 1, 99)), 253);
}

TEST(CamRegLaws, StartPositionAlignedAndKeptInsideTheSensor)
{
    struct Case {
        int x, y, width, height, bin;
        int iX, iY;
    } cases[] = {
        {-5, -3, 1000, 1000, 1, 0, 0},
        {1000, 0, 1000, 1000, 3, 996, 0},
        {5000, 7, 1000, 1000, 1, 3656, 6},
        {1002, 9, 100, 100, 2, 1000, 8},
    };
    for (const Case& c : cases) {
        const CamRegStart s = CamRegStartPos(k853, c.x, c.y, c.width, c.height, c.bin, 4656, 3520);
        EXPECT_EQ(s.iStartX, c.iX) << c.x << ", " << c.y;
        EXPECT_EQ(s.iStartY, c.iY) << c.x << ", " << c.y;
    }
    // The maps compare the aligned request, before the edge clamp.
    EXPECT_EQ(CamRegStartPos(k853, 5000, 7, 1000, 1000, 1, 4656, 3520).iAlignedX, 5000);
}

TEST(CamRegLaws, FpgaHorizontalStartInSensorOutputColumns)
{
    EXPECT_EQ(CamRegHblk(k853, 1200, false, 1), 1260);
    EXPECT_EQ(CamRegHblk(k853, 1200, false, 2), 1260); // software bin
    EXPECT_EQ(CamRegHblk(k853, 1200, true, 2), 660);
    EXPECT_EQ(CamRegHblk(k853, 1200, true, 3), 460);
    EXPECT_EQ(CamRegHblk(k853, 1200, true, 4), 660);
}

TEST(CamRegLaws, RegionAlignmentAndDeliveredFrame)
{
    EXPECT_FALSE(CamRegRegionAligned(4650, 100, 1, false));
    EXPECT_FALSE(CamRegRegionAligned(1000, 999, 2, true));
    EXPECT_TRUE(CamRegRegionAligned(1000, 999, 2, false)); // 1998 rows: even
    EXPECT_TRUE(CamRegRegionAligned(1000, 1000, 2, true));
    // Bin 4: hardware bin sends twice the output size, software bin four times.
    EXPECT_EQ(CamRegSoftBin(true, 4), 2);
    EXPECT_EQ(CamRegSoftBin(true, 2), 1);
    EXPECT_EQ(CamRegSoftBin(true, 3), 1);
    EXPECT_EQ(CamRegSoftBin(false, 4), 4);
    EXPECT_EQ(CamRegSoftBin(false, 1), 1);
}

TEST(CamRegLaws, FullFrameTimingWithTheFrameBuffer)
{
    const long long rows = 3520, columns = 4656;
    EXPECT_NEAR(CamRegLineUs(367, 20000), 18.35f, 1e-4f);
    const int frameUs = CamRegFrameTimeUs(k853, 367, 20000, rows);
    EXPECT_EQ(frameUs, 68243);
    EXPECT_EQ(CamRegXferTimeUs(rows * columns, 100, 390906), 41925);
    const CamRegMaxFps r = CamRegMaxRate(k853, true, 20000, 367, rows, columns, 1, 100, 390906, frameUs);
    EXPECT_NEAR(r.fFps, 14.65f, 0.01f); // the sensor's rate, below the link's
}

TEST(CamRegLaws, BandwidthValueOfTheFrameBufferEditions)
{
    struct Case {
        int iPercent, iUsb3, iUsb2;
    } cases[] = {{100, 5, 0}, {90, 35, 2373}, {80, 71, 2702}, {40, 398, 5660}};
    for (const Case& c : cases) {
        EXPECT_EQ(CamRegBandwidthValue(c.iPercent, 390906), c.iUsb3) << c.iPercent << " %";
        if (c.iUsb2 > 0) {
            EXPECT_EQ(CamRegBandwidthValue(c.iPercent, 43272), c.iUsb2) << c.iPercent << " %";
        }
    }
    EXPECT_EQ(CamRegBandwidthValue(0, 43272), 0xFFFE);
}

TEST(CamRegLaws, LineWithoutTheFrameBufferFollowsTheBudgetAndPercentage)
{
    const long long rows = 3520, bytes = rows * 4656;
    // USB 3: the budget carries the shortest line; the percentage stretches it.
    EXPECT_EQ(CamRegNoDdrLine(k853, bytes, 390906, rows, 37125, 680, 100), 680);
    EXPECT_EQ(CamRegNoDdrLine(k853, bytes, 390906, rows, 37125, 680, 80), 850);
    // USB 2: the budget sets a longer line (a frame per 16.4 MB / 43.272 MB/s).
    const int usb2 = CamRegNoDdrLine(k853, bytes, 43272, rows, 37125, 680, 100);
    const double frameUs = 1e6 * static_cast<double>(bytes) / 43272000.0;
    EXPECT_NEAR(usb2, frameUs / (rows + 200) * 37.125, 1.0);
    EXPECT_EQ(CamRegNoDdrLine(k853, bytes, 43272, rows, 37125, 680, 1), 0xFFFF); // capped
}

TEST(CamRegLaws, ShutterFitsTheFrameOrStretchesIt)
{
    const long long rows = 3520;
    const float line = CamRegLineUs(367, 20000);
    const int frameUs = CamRegFrameTimeUs(k853, 367, 20000, rows);
    // A short exposure: VMAX = rows + 200, the start line before its end.
    const CamRegShutter s = CamRegShutterLaw(k853, 10000, line, frameUs, rows);
    EXPECT_EQ(s.llVmax, 3720);
    EXPECT_EQ(s.llSSH1, 3720 - 544);
    EXPECT_EQ(s.iExpLines, 544 - 2);
    // Longer than the frame: the frame holds the exposure.
    const CamRegShutter l = CamRegShutterLaw(k853, 1000000, line, frameUs, rows);
    EXPECT_EQ(l.llVmax, 54495 + 1);
    EXPECT_EQ(l.llSSH1, 1);
    // One frame time (the DDR editions in long-exposure mode): start line 1 or 2.
    const CamRegShutter f = CamRegShutterLaw(k853, static_cast<unsigned long long>(frameUs), line, frameUs, rows);
    EXPECT_EQ(f.llVmax, 3720);
    EXPECT_TRUE(f.llSSH1 == 1 || f.llSSH1 == 2) << f.llSSH1;
    // The full exposure of an edition without the buffer is capped.
    EXPECT_EQ(CamRegShutterLaw(k853, 2000000000ULL, CamRegLineUs(680, 37125), 1, rows).llVmax, kCamRegMaxVmax);
}

TEST(CamRegLaws, HardwareBinBlankingFollowsTheFrameLength)
{
    EXPECT_EQ(CamRegHardBinVblk(2, 1000, 1000), 8);
    EXPECT_EQ(CamRegHardBinVblk(2, 2048, 1000), 7);
    EXPECT_EQ(CamRegHardBinVblk(3, 100, 1000), 6);
    EXPECT_EQ(CamRegHardBinVblk(4, 5000, 1000), 5);
}

TEST(CamRegLaws, TablesHaveTheirShape)
{
    EXPECT_EQ(k853.startup.iCount, 478);
    for (const CamRegMode& m : k853.aModes) {
        ASSERT_EQ(m.table.iCount, 75) << m.pszName;
        EXPECT_EQ(m.table.pEntries[0].reg, family853::kRegMode);
        EXPECT_EQ(m.table.pEntries[0].value, 0x0073);
        EXPECT_EQ(m.table.pEntries[74].value, family853::kModeRunning);
        for (const REG_ENTRY& e : m.table)
            EXPECT_NE(e.reg, REG_PAUSE) << m.pszName;
    }
    // The 12-bit table is the start-up mode: every register as the start-up table left it.
    for (int i = 1; i < 73; i++) {
        const REG_ENTRY& e = k853.aModes[CR_MODE_12BIT].table.pEntries[i];
        unsigned short last = 0xFFFF;
        for (const REG_ENTRY& s : k853.startup)
            if (s.reg == e.reg)
                last = s.value;
        EXPECT_EQ(e.value, last) << "register 0x" << std::hex << e.reg;
    }
}

} // namespace
