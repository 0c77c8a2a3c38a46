// The standby skeleton's laws with the worked numbers of family 824, without a
// camera: modes and bins, region start, frame time, bandwidth, shutter, gain,
// offset, power bits and the GPS times. The same numbers are checked end to
// end through the simulator in tests/standby.
#include <gtest/gtest.h>

#include <climits>

#include "standby/families/Family814Data.h"
#include "standby/families/Family817Data.h"
#include "standby/families/Family824Data.h"
#include "standby/families/Family830Data.h"
#include "standby/families/Family834Data.h"
#include "standby/families/Family839Data.h"
#include "standby/families/Family840Data.h"
#include "standby/families/Family841Data.h"
#include "standby/StandbyLaws.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace standby_laws_test_file {

namespace {

const StandbyFamily& F = family824::kFamily;

TEST(StandbyLaws, ModesAndEffectiveBin)
{
    struct Case {
        bool bHardBin;
        int iBin;
        bool bHighSpeed;
        int iMode, iEffective;
    } cases[] = {
        {false, 1, false, SB_MODE_FULL, 1},    {false, 1, true, SB_MODE_FULL_HS, 1},
        {false, 3, false, SB_MODE_FULL, 3},    {true, 1, true, SB_MODE_FULL_HS, 1},
        {true, 2, true, SB_MODE_BIN2, 1},      {true, 3, false, SB_MODE_BIN3, 1},
        {true, 4, false, SB_MODE_BIN2, 2},     {true, 5, false, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hardware bin " << c.bHardBin << " bin " << c.iBin);
        EXPECT_EQ(StandbyModeOf(c.bHardBin, c.iBin, c.bHighSpeed), c.iMode);
        EXPECT_EQ(StandbyEffectiveBin(c.bHardBin, c.iBin), c.iEffective);
    }
    // The mode rows of the family: line lengths at load and on the fast board, skips.
    const int pkg[] = {1515, 630, 625, 330}, fast[] = {880, 513, 365, 224}, skipColumns[] = {24, 24, 16, 16};
    const int skipLines[] = {49, 49, 29, 27}, blank[] = {52, 52, 32, 30};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        EXPECT_EQ(StandbyModePkg(F.aModes[m], false), pkg[m]);
        EXPECT_EQ(StandbyModePkg(F.aModes[m], true), fast[m]);
        EXPECT_EQ(F.aModes[m].iSkipColumns, skipColumns[m]);
        EXPECT_EQ(F.aModes[m].iSkipLines, skipLines[m]);
        EXPECT_EQ(F.aModes[m].iBlankLines, blank[m]);
    }
}

TEST(StandbyLaws, TablesHaveTheirCountsAndGivenRows)
{
    EXPECT_EQ(F.startup.iCount, 36);
    EXPECT_EQ(F.startup.pEntries[0].reg, 0x19E);
    EXPECT_EQ(F.startup.pEntries[1].reg, 0x000);
    EXPECT_EQ(F.startup.pEntries[1].value, 4);
    EXPECT_EQ(F.startup.pEntries[2].reg, REG_PAUSE);
    EXPECT_EQ(F.startup.pEntries[2].value, 10);
    const int counts[] = {76, 77, 77, 77};
    const int modeReg[] = {0x00, 0x80, 0x85, 0x89};
    const REG_ENTRY last[] = {{0xA88, 3}, {0xA96, 1}, {0xA96, 1}, {0xA96, 1}};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        const RegList& t = F.aModes[m].table;
        EXPECT_EQ(t.iCount, counts[m]);
        EXPECT_EQ(t.pEntries[0].reg, 0x001);
        EXPECT_EQ(t.pEntries[0].value, modeReg[m]);
        EXPECT_EQ(t.pEntries[t.iCount - 1].reg, last[m].reg);
        EXPECT_EQ(t.pEntries[t.iCount - 1].value, last[m].value);
        for (const REG_ENTRY& e : t)
            EXPECT_NE(e.reg, REG_PAUSE) << "only the start-up table pauses";
    }
    // The rows each table gives: the mode register, 0x028, 0x067, 0x0A9, the
    // start row and the shutter start (the binned tables' 0x067 is the
    // 12-bit table's, as the 12-bit tables differ only in 0x001, 0x006,
    // 0x016, 0x028 and 0xA80..0xA86).
    struct Given {
        unsigned short reg;
        int aValue[SB_MODE_COUNT];
    };
    const Given given[] = {{0x001, {0x00, 0x80, 0x85, 0x89}}, {0x028, {0x0A, 0x0A, 0x04, 0x04}},
                           {0x067, {0x30, 0x00, 0x00, 0x00}}, {0x0A9, {0x00, 0x02, 0x02, 0x02}},
                           {0x006, {0x1D, 0x1D, 0x1D, 0x27}}, {0x016, {0x02, 0x02, 0x02, 0x03}}};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        const RegList& t = F.aModes[m].table;
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(t.pEntries[i].reg, given[i].reg) << "mode " << m << " row " << i;
            EXPECT_EQ(t.pEntries[i].value, given[i].aValue[m]) << "mode " << m << " row " << i;
            EXPECT_TRUE(RegRowSent(t.pEntries[i])) << "mode " << m << " row " << i;
        }
        // The 12-bit tables write the 16-bit table's registers in its order,
        // then 0xA96.
        for (int i = 0; i < 76; i++)
            EXPECT_EQ(t.pEntries[i].reg, F.aModes[SB_MODE_FULL].table.pEntries[i].reg) << "mode " << m << " row " << i;
        // The rows named without a value are placeholders: 0x0CC to 0x0D7,
        // 0x112, 0xA80 to 0xA87, and 0xA88 where it is not the last row.
        for (const REG_ENTRY& e : t) {
            const bool named = (e.reg >= 0x0CC && e.reg <= 0x0D7) || e.reg == 0x112 || (e.reg >= 0xA80 && e.reg <= 0xA87) ||
                               (e.reg == 0xA88 && m != SB_MODE_FULL);
            if (named) {
                EXPECT_FALSE(RegRowSent(e)) << "mode " << m << std::hex << " register 0x" << e.reg;
            }
        }
        // Between the six given rows and the end, nothing is given.
        for (int i = 6; i < 75; i++)
            EXPECT_FALSE(RegRowSent(t.pEntries[i])) << "mode " << m << " row " << i;
    }
}

TEST(StandbyLaws, RegionStart)
{
    struct Case {
        int x, y;
        bool bHardBin;
        int iBin, iWidth, iHeight;
        int ex, ey;
    } cases[] = {
        {23, 7, false, 1, 1024, 768, 16, 6},
        {-5, -1, false, 1, 1024, 768, 0, 0},
        {23, 7, true, 2, 512, 384, 16, 4},   // multiples of 4 in hardware bin 2 and 4
        {23, 13, true, 3, 512, 384, 16, 12}, // multiples of 6 in hardware bin 3
        {23, 13, false, 3, 512, 384, 16, 12},
        {9000, 6000, false, 1, 1024, 768, 9576 - 1024, 6388 - 768}, // beyond the sensor: clamped
        {0, 0, true, 3, 3192, 2128, 0, 0},
        // Near INT_MAX: clamped too, never wrapped past the edge test.
        {INT_MAX, INT_MAX, false, 1, 1024, 768, 9576 - 1024, 6388 - 768},
        {INT_MAX - 100, INT_MAX - 100, true, 2, 512, 384, 9576 - 1024, 6388 - 768},
        {INT_MAX, 10, true, 3, 512, 384, 9576 - 1536, 6},
        {INT_MAX - 1, INT_MAX - 1, true, 4, 256, 192, 9576 - 1024, 6388 - 768},
        {INT_MIN, INT_MAX, false, 4, 256, 192, 0, 6388 - 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " bin " << c.iBin);
        const StartPos p = StandbyStartLaw(F.window, c.x, c.y, c.bHardBin, c.iBin, c.iWidth, c.iHeight, 9576, 6388);
        EXPECT_EQ(p.iX, c.ex);
        EXPECT_EQ(p.iY, c.ey);
    }
}

TEST(StandbyLaws, FrameTimeAndRollingInterval)
{
    // Line 1515 x 1000 / 20000 = 75.75 us; on the fast board 880: 44 us.
    EXPECT_EQ(StandbyFrameTimeUs(1515, 20000, 6388, 52), 487830); // 75.75 x 6440
    EXPECT_EQ(StandbyFrameTimeUs(880, 20000, 6388, 52), 44 * 6440);
    EXPECT_EQ(StandbyRollingInterval(1515, 20000), 75);
    EXPECT_EQ(StandbyRollingInterval(880, 20000), 44);
    // A full 16-bit frame over the link at 100 % of 390000 bytes per ms.
    EXPECT_EQ(StandbyXferTimeUs(9576LL * 6388 * 2, 100, 390000), 313699);
    EXPECT_FLOAT_EQ(StandbyShutterTimeUs(100, 1515, 20000), 15150.0f);
    EXPECT_FLOAT_EQ(StandbyShutterTimeUs(100, 1515, 20000, 1), 7575.0f); // a start in whole lines
}

TEST(StandbyLaws, Bandwidth)
{
    struct Case {
        bool bDdr;
        int iPercent, iRate;
        bool bOut16;
        int iPkg;
        float fFpga;
    } cases[] = {
        {true, 100, 390000, true, 1515, 97.5f},   // the FPGA paces the link
        {true, 40, 390000, false, 1515, 39.0f},
        {false, 100, 390000, true, 1515, 100.0f}, // the link is faster than the sensor
        {false, 100, 43272, true, 8780, 100.0f},  // USB 2: the link's line
        {false, 40, 43272, true, 21950, 100.0f},
        {false, 55, 43272, true, 15963, 100.0f},
        {false, 100, 43272, false, 4390, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ddr " << c.bDdr << " " << c.iPercent << " % of " << c.iRate);
        const StandbyBandwidth b = StandbyBandwidthLaw(
            F, {c.iPercent, c.bDdr, c.iRate, c.iRate, c.bOut16, 6388, 9576, 52, 20000, 1515});
        EXPECT_EQ(b.iPkg, c.iPkg);
        EXPECT_FLOAT_EQ(b.fFpgaPercent, c.fFpga);
    }
    // Never above the 16-bit register.
    const StandbyBandwidth tiny = StandbyBandwidthLaw(F, {40, false, 100, 100, true, 6388, 9576, 52, 20000, 1515});
    EXPECT_EQ(tiny.iPkg, 0xFFFF);
}

TEST(StandbyLaws, Shutter)
{
    const float line = 1515 * 1000.0f / 20000; // 75.75 us
    const int frame = 487830;
    struct Case {
        const char* pszName;
        unsigned long long us;
        bool bLong, bFullStart;
        long long vmax, start;
        int written;
    } cases[] = {
        {"10 ms: start halved", 10000, false, false, 6440, 6305, 6305 >> 1},
        {"10 ms in hardware bin 2: unhalved", 10000, false, true, 6440, 6305, 6305},
        {"the frame time: start 3, written 3", 487830, false, false, 6440, 3, 3},
        {"three lines short of the frame: 3", 487830 - 227, false, false, 6440, 3, 3},
        {"start 5 is written 3", 487298, false, false, 6440, 5, 3},
        {"start 12 is written halved", 486694, false, false, 6440, 12, 6},
        {"start 5 in hardware bin 2: as it is", 487298, false, true, 6440, 5, 5},
        {"32 us", 32, false, false, 6440, 6437, 6437 >> 1},
        {"long mode: frame + 10 ms", 5000000, true, false, 6592, 20, 10},
        {"longer than the frame, short mode", 600000, false, false, 7940, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const StandbyShutterSetting s = StandbyShutterLaw(F.shutter, {c.us, c.bLong, line, frame, 6388, 52, c.bFullStart});
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llStart, c.start);
        EXPECT_EQ(s.iWritten, c.written);
        EXPECT_EQ(s.iExpLines, c.vmax - 3 - c.start);
    }
    // 10 ms: 0x16/0x17 get 0x50/0x0C.
    EXPECT_EQ(6305 >> 1, 0x0C50);
}

TEST(StandbyLaws, Gain)
{
    struct Case {
        int iGain, iCode, iDigitalReg;
        unsigned char uc2D, uc4D, uc3A4;
    } cases[] = {
        {0, 0, 0x00, 0, 8, 0x11},      {60, 2042, 0x00, 0, 8, 0x11},   {61, 2066, 0x00, 4, 10, 0x11},
        {99, 2785, 0x00, 4, 10, 0x11}, {100, 0, 0x00, 1, 8, 0x11},     {200, 2800, 0x00, 5, 10, 0x11},
        {280, 3579, 0x00, 5, 12, 0x23}, {460, 4030, 0x00, 5, 12, 0x23}, {470, 3979, 0x10, 5, 12, 0x23},
        {700, 4030, 0x40, 5, 12, 0x23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        const StandbyGainSetting s = StandbyGainLaw(F.gain, c.iGain);
        EXPECT_EQ(s.iCode, c.iCode);
        EXPECT_EQ(s.ucDigitalReg, c.iDigitalReg);
        EXPECT_EQ(F.gain.aaucBandValues[s.iBand][0], c.uc2D);
        EXPECT_EQ(F.gain.aaucBandValues[s.iBand][1], c.uc4D);
        EXPECT_EQ(F.gain.aaucBandValues[s.iBand][4], c.uc3A4);
    }
    // The split other standby sensors share: 600 is 32 dB analog and three digital steps.
    const GainSplit s = SplitGain(600, 100, 100, 460, 60);
    EXPECT_EQ(s.iAnalog, 320);
    EXPECT_EQ(s.iDigital, 3);
    EXPECT_EQ(AnalogCode4095(320), 3992);
    // Without a band, the analog part is the gain below the digital steps.
    EXPECT_EQ(SplitGain(301, kUnset, 0, 300, 60).iAnalog, 241);
}

TEST(StandbyLaws, OffsetAndPowerBits)
{
    EXPECT_EQ(StandbyOffsetValue(1, false), 10);
    EXPECT_EQ(StandbyOffsetValue(200, false), 2000);
    EXPECT_EQ(StandbyOffsetValue(16, true), 100);
    EXPECT_EQ(StandbyOffsetValue(1, true), 6);
    EXPECT_EQ(PowerBits(0x04, 0x01, true), 0x05);
    EXPECT_EQ(PowerBits(0xF5, 0x01, false), 0xF4);
    EXPECT_EQ(PowerBits(0x01, 0x04, true), 0x05);
}

} // namespace

// Family 817: the tables' counts and given rows, the low-gain setting below
// 0 dB, and the FPGA's column crop in every binned mode (824: in 3x3 only).
TEST(StandbyLaws, Family817TablesGainAndCrop)
{
    const StandbyFamily& f = family817::kFamily;
    EXPECT_EQ(f.startup.iCount, 54);
    const REG_ENTRY head[] = {{0x1EE, 1}, {0x000, 4}, {REG_PAUSE, 10}, {0x003, 0x10}, {0x018, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(f.startup.pEntries[i].reg, head[i].reg) << i;
        EXPECT_EQ(f.startup.pEntries[i].value, head[i].value) << i;
    }
    EXPECT_EQ(f.startup.pEntries[53].reg, 0x121);
    const int mode[] = {0, 0, 5, 7}, adc[] = {0x80, 0x54, 0x54, 0x54}, last[] = {1, 0, 0, 0};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        const RegList& t = f.aModes[m].table;
        ASSERT_EQ(t.iCount, 53);
        EXPECT_EQ(t.pEntries[0].value, mode[m]);
        EXPECT_EQ(t.pEntries[1].value, adc[m]);
        EXPECT_EQ(t.pEntries[2].value, m < SB_MODE_BIN2 ? 0x0A : 4);
        EXPECT_EQ(t.pEntries[52].reg, 0xA37);
        EXPECT_EQ(t.pEntries[52].value, last[m]);
    }
    EXPECT_EQ(f.aModes[SB_MODE_FULL].table.pEntries[3].reg, 0x324);
    EXPECT_EQ(f.aModes[SB_MODE_FULL_HS].table.pEntries[3].reg, 0x0E0);

    struct Case {
        int gain, code, band, digital;
        bool low;
    } cases[] = {{-25, 0, 0, 0, true},  {-1, 988, 0, 0, true},    {0, 0, 0, 0, false}, {99, 2785, 0, 0, false},
                 {100, 0, 1, 0, false}, {461, 3966, 1, 0x10, false}, {700, 4030, 1, 0x40, false}};
    for (const Case& c : cases) {
        const StandbyGainSetting s = StandbyGainLaw(f.gain, c.gain);
        EXPECT_EQ(s.iCode, c.code) << c.gain;
        EXPECT_EQ(s.iBand, c.band) << c.gain;
        EXPECT_EQ(s.ucDigitalReg, c.digital) << c.gain;
        EXPECT_EQ(s.bLowGain, c.low) << c.gain;
    }
    EXPECT_FALSE(StandbyGainLaw(F.gain, 0).bLowGain) << "824 has no low-gain setting";

    for (int bin : {2, 3, 4}) {
        EXPECT_TRUE(StandbyFpgaCrops(f.window, true, bin)) << bin;
        EXPECT_EQ(StandbyFpgaCrops(F.window, true, bin), bin == 3) << bin;
        EXPECT_FALSE(StandbyFpgaCrops(f.window, false, bin)) << bin;
    }
}

// Family 814 reads four rows per line: exposure, frame length and shutter
// start in quarter lines of 21.8125 us, written in whole line-length periods;
// the black level at least 70, x 1.
TEST(StandbyLaws, Family814QuarterLineShutterAndOffset)
{
    const StandbyFamily& f = family814::kFamily;
    const float q = 1745.0f * 1000 / 20000 / 4;
    const int frame = StandbyFrameTimeUs(1745, 20000, 5460, 48) / 4;
    EXPECT_EQ(frame, 120143);
    struct Case {
        unsigned long long us;
        bool bLong;
        long long vmax, start;
        int lines;
    } cases[] = {{10000, false, 1377, 1262, 112}, {32, false, 1377, 1374, 0}, {1000000, true, 1496, 5, 1488},
                 {static_cast<unsigned long long>(frame), false, 1377, 3, 1371}};
    for (const Case& c : cases) {
        const StandbyShutterSetting s =
            StandbyRowsShutterLaw(f.shutter, f.iRowsPerLine, {c.us, c.bLong, q, frame, 5460, 48, false});
        EXPECT_EQ(s.llVmax, c.vmax) << c.us;
        EXPECT_EQ(s.llStart, c.start) << c.us;
        EXPECT_EQ(s.iWritten, c.start) << c.us;
        EXPECT_EQ(s.iExpLines, c.lines) << c.us;
    }
    EXPECT_EQ(StandbyOffsetValue(50, false, f.iOffsetScale, f.iOffsetFloor), 70);
    EXPECT_EQ(StandbyOffsetValue(200, false, f.iOffsetScale, f.iOffsetFloor), 200);
    EXPECT_EQ(StandbyGainLaw(f.gain, 700).ucDigitalReg, 5);
    EXPECT_EQ(StandbyGainLaw(f.gain, 700).iCode, AnalogCode4095(264));
}

// Family 830: no 3x3 mode (hardware bin 3 stays a software bin of 3), the
// shutter start in whole lines counted back from 20 lines past the frame, the
// 2047-step gain code with the conversion gain from 5 dB and no digital gain,
// the offset x 10 in every mode; its tables with their counts and given rows.
TEST(StandbyLaws, Family830ModesShutterGainAndTables)
{
    const StandbyFamily& f = family830::kFamily;
    EXPECT_EQ(StandbyModeOf(true, 3, false, f.bSensorBin3), -1);
    EXPECT_EQ(StandbyModeOf(true, 4, false, f.bSensorBin3), SB_MODE_BIN2);
    EXPECT_EQ(StandbyModeOf(false, 3, true, f.bSensorBin3), SB_MODE_FULL_HS);
    EXPECT_EQ(StandbyEffectiveBin(true, 3, f.bSensorBin3), 3);
    EXPECT_EQ(StandbyEffectiveBin(true, 2, f.bSensorBin3), 1);
    EXPECT_EQ(StandbyEffectiveBin(true, 4, f.bSensorBin3), 2);
    EXPECT_FALSE(StandbyFpgaCrops(f.window, true, 3, f.bSensorBin3));

    const float line = 273.0f * 1000 / 20000;
    const int frame = StandbyFrameTimeUs(273, 20000, 3956, 52);
    EXPECT_EQ(frame, 54709);
    struct Case {
        unsigned long long us;
        bool bLong;
        long long vmax, start;
        int lines;
    } cases[] = {{10000, false, 4028, 3293, 732}, {32, false, 4028, 4023, 2}, {1000000, true, 4760, 24, 4733},
                 {static_cast<unsigned long long>(frame), false, 4028, 18, 4007}};
    for (const Case& c : cases) {
        // Whole lines even where a halving family would halve.
        for (bool fullStart : {false, true}) {
            const StandbyShutterSetting s =
                StandbyShutterLaw(f.shutter, {c.us, c.bLong, line, frame, 3956, 52, fullStart});
            EXPECT_EQ(s.llVmax, c.vmax) << c.us;
            EXPECT_EQ(s.llStart, c.start) << c.us;
            EXPECT_EQ(s.iWritten, c.start) << c.us;
            EXPECT_EQ(s.iExpLines, c.lines) << c.us;
        }
    }

    struct GainCase {
        int gain, code, band;
    } gains[] = {{0, 0, 0}, {49, 882, 0}, {50, 0, 1}, {320, 1955, 1}};
    for (const GainCase& c : gains) {
        const StandbyGainSetting s = StandbyGainLaw(f.gain, c.gain);
        EXPECT_EQ(s.iCode, c.code) << c.gain;
        EXPECT_EQ(s.iBand, c.band) << c.gain;
        EXPECT_EQ(s.iDigital, 0) << c.gain;
        EXPECT_EQ(f.gain.aaucBandValues[s.iBand][0], c.band ? 16 : 0) << c.gain;
    }
    EXPECT_EQ(AnalogCodeOf(2047, 270), 1955);
    EXPECT_EQ(AnalogCodeOf(4095, 270), AnalogCode4095(270));
    EXPECT_EQ(StandbyOffsetValue(20, false, f.iOffsetScale, f.iOffsetFloor), 200);

    // A start near INT_MAX on the 5280 x 3956 sensor, 256 x 64 at bins 1 and
    // 2: the region ends at the right edge (the start row in fours).
    const StartPos far1 = StandbyStartLaw(f.window, 2147483547, 10, false, 1, 256, 64, 5280, 3956);
    EXPECT_EQ((std::pair{far1.iX, far1.iY}), (std::pair{5280 - 256, 8}));
    const StartPos far2 = StandbyStartLaw(f.window, INT_MAX, 20, false, 2, 256, 64, 5280, 3956);
    EXPECT_EQ((std::pair{far2.iX, far2.iY}), (std::pair{5280 - 512, 20}));

    // Counts, and the given rows in order (placeholders between them).
    EXPECT_EQ(f.startup.iCount, 160);
    const REG_ENTRY head[] = {{0x0000, 0x00}, {0x0003, 0x0E}, {0x0062, 0x3E}, {0x0065, 0x20}, {0x00FC, 0x01}};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ((std::pair{f.startup.pEntries[i].reg, f.startup.pEntries[i].value}),
                  (std::pair{head[i].reg, head[i].value})) << i;
    const REG_ENTRY tail[] = {{0x0057, 0x00}, {0x0072, 0xBC}, {0x0073, 0x01}, {REG_PAUSE, 1}, {0x0001, 0x00},
                              {REG_PAUSE, 25}, {0x005A, 0x00}, {REG_PAUSE, 3}, {0x0002, 0x00}};
    int pauses = 0;
    for (const REG_ENTRY& e : f.startup)
        pauses += e.reg == REG_PAUSE;
    EXPECT_EQ(pauses, 3);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(f.startup.pEntries[151 + i].reg, tail[i].reg) << i;
    const int counts[] = {66, 70, 198};
    const unsigned short modeValue[] = {0x0E, 0x0F, 0x04};
    for (int m = 0; m < 3; m++) {
        const RegList& t = f.aModes[m].table;
        EXPECT_EQ(t.iCount, counts[m]) << m;
        EXPECT_EQ(t.pEntries[0].reg, 0x0003) << m;
        EXPECT_EQ(t.pEntries[0].value, modeValue[m]) << m;
        for (const REG_ENTRY& e : t)
            EXPECT_NE(e.reg, REG_PAUSE) << m;
    }
    for (int m = 0; m < 2; m++) {
        const RegList& t = f.aModes[m].table;
        EXPECT_EQ(t.pEntries[1].reg, 0x0FCE);
        EXPECT_EQ(t.pEntries[t.iCount - 2].reg, 0x18CC);
        EXPECT_EQ(t.pEntries[t.iCount - 1].reg, 0x18F0);
        EXPECT_EQ(t.pEntries[t.iCount - 1].value, 0xD4);
    }
    const RegList& bin2 = f.aModes[SB_MODE_BIN2].table;
    int own06 = 0, own1F = 0;
    for (const REG_ENTRY& e : bin2) {
        EXPECT_NE(e.reg, 0x0000);
        EXPECT_NE(e.reg, 0x14AD);
        own06 += e.reg >= 0x1672 && e.reg <= 0x16A0 && e.value == 0x06;
        own1F += e.reg >= 0x16A2 && e.reg <= 0x16E0 && e.value == 0x1F;
    }
    EXPECT_EQ(own06, 16);
    EXPECT_EQ(own1F, 32);
    EXPECT_EQ(bin2.pEntries[195].reg, 0x1EFC);
    EXPECT_EQ((std::pair{bin2.pEntries[196].reg, bin2.pEntries[196].value}), (std::pair<unsigned short, unsigned short>{0x1F34, 0xFF}));
    EXPECT_EQ((std::pair{bin2.pEntries[197].reg, bin2.pEntries[197].value}), (std::pair<unsigned short, unsigned short>{0x1F35, 0x0F}));
}

// Family 834: margin 4 and the frame stretched by 4 lines, the start written
// halved (whole in hardware bin 2 and 4); the gain's bands and digital steps;
// starts in 4 columns and 2 rows; its tables with their counts.
TEST(StandbyLaws, Family834ShutterGainStartAndTables)
{
    const StandbyFamily& f = family834::kFamily;
    const float line = 330.0f * 1000 / 20000;
    const int frame = StandbyFrameTimeUs(330, 20000, 3008, 40);
    EXPECT_EQ(frame, 50292);
    struct Case {
        unsigned long long us;
        bool bLong, bFullStart;
        long long vmax, start;
        int written;
    } cases[] = {{50293, false, false, 3052, 4, 2},    {32, false, false, 3048, 3043, 1521},
                 {50160, false, false, 3048, 4, 2},     {static_cast<unsigned long long>(frame), false, false, 3048, 4, 2},
                 {32, false, true, 3048, 3043, 3043},  {1000000, true, false, 3658, 4, 2}};
    for (const Case& c : cases) {
        const StandbyShutterSetting s = StandbyShutterLaw(f.shutter, {c.us, c.bLong, line, frame, 3008, 40, c.bFullStart});
        EXPECT_EQ(s.llVmax, c.vmax) << c.us;
        EXPECT_EQ(s.llStart, c.start) << c.us;
        EXPECT_EQ(s.iWritten, c.written) << c.us;
        EXPECT_EQ(s.iExpLines, c.vmax - 4 - c.start) << c.us;
    }

    struct GainCase {
        int gain, code, digital;
        unsigned char band2D, band4D;
    } gains[] = {{0, 0, 0, 0x00, 0x08},      {60, 2042, 0, 0x04, 0x0A}, {100, 0, 0, 0x01, 0x08},
                 {460, 4030, 0, 0x05, 0x0C}, {470, 3979, 1, 0x05, 0x0C}, {520, 4030, 1, 0x05, 0x0C},
                 {600, 3992, 3, 0x05, 0x0C}};
    for (const GainCase& c : gains) {
        const StandbyGainSetting s = StandbyGainLaw(f.gain, c.gain);
        EXPECT_EQ(s.iCode, c.code) << c.gain;
        EXPECT_EQ(s.iDigital, c.digital) << c.gain;
        EXPECT_EQ(s.ucDigitalReg, c.digital * 16) << c.gain;
        EXPECT_EQ(f.gain.aaucBandValues[s.iBand][0], c.band2D) << c.gain;
        EXPECT_EQ(f.gain.aaucBandValues[s.iBand][1], c.band4D) << c.gain;
    }

    const StartPos a = StandbyStartLaw(f.window, -5, 7, false, 1, 1000, 1000, 3008, 3008);
    EXPECT_EQ((std::pair{a.iX, a.iY}), (std::pair{0, 6}));
    const StartPos b = StandbyStartLaw(f.window, 3001, 3001, false, 1, 1000, 1000, 3008, 3008);
    EXPECT_EQ((std::pair{b.iX, b.iY}), (std::pair{2008, 2008}));

    EXPECT_EQ(f.startup.iCount, 18);
    EXPECT_EQ(f.startupFast.iCount, 18);
    EXPECT_EQ(f.startup.pEntries[1].value, 0x8D);
    EXPECT_EQ(f.startupFast.pEntries[1].value, 0x8C);
    EXPECT_EQ(f.startupFast.pEntries[2].value, 0xE0);
    EXPECT_EQ(f.modeCommon.iCount, 20);
    EXPECT_EQ(f.modeCommon.pEntries[19].reg, REG_PAUSE);
    const int counts[] = {74, 76, 74, 74};
    const unsigned short mode[] = {0x40, 0x80, 0x84, 0x88};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        const RegList& t = f.aModes[m].table;
        EXPECT_EQ(t.iCount, counts[m]) << m;
        EXPECT_EQ((std::pair{t.pEntries[0].reg, t.pEntries[0].value}), (std::pair<unsigned short, unsigned short>{0x01, mode[m]})) << m;
        EXPECT_EQ(t.pEntries[t.iCount - 1].reg, m == SB_MODE_FULL_HS ? 0xA36 : 0x0AE) << m;
    }
    const RegList& hs = f.aModes[SB_MODE_FULL_HS].table;
    EXPECT_EQ((std::vector<unsigned short>{hs.pEntries[3].reg, hs.pEntries[7].reg, hs.pEntries[15].reg}),
              (std::vector<unsigned short>{0x053, 0x05B, 0x111}));
}


// Family 840: no 3x3 mode, hardware bin 3 read at full resolution with the
// full or high-speed table; the shutter start halved also while the sensor
// bins (2094 lines of 12 us, 10 ms: start 1255); the gain split at 14 and
// 44 dB; its tables with their counts and given rows.
TEST(StandbyLaws, Family840ModesShutterGainAndTables)
{
    const StandbyFamily& f = family840::kFamily;
    struct Case {
        bool bHardBin;
        int iBin;
        bool bHighSpeed;
        int iMode, iEffective;
    } cases[] = {{true, 3, false, SB_MODE_FULL, 3}, {true, 3, true, SB_MODE_FULL_HS, 3},
                 {true, 2, true, SB_MODE_BIN2, 1}, {true, 4, false, SB_MODE_BIN2, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(StandbyModeOf(c.bHardBin, c.iBin, c.bHighSpeed, f.bSensorBin3, f.bBin3AsFullReadout), c.iMode)
            << c.iBin;
        EXPECT_EQ(StandbyEffectiveBin(c.bHardBin, c.iBin, f.bSensorBin3), c.iEffective) << c.iBin;
    }

    const StandbyShutterSetting s = StandbyShutterLaw(f.shutter, {10000, false, 12.0f, 25128, 2020, 74, true});
    EXPECT_EQ((std::vector<long long>{s.llVmax, s.llStart, s.iWritten, s.iExpLines}),
              (std::vector<long long>{2094, 1255, 627, 833}));

    struct GainCase {
        int gain, code, digital, band;
    } gains[] = {{139, 3268, 0, 0}, {140, 0, 0, 1}, {441, 3839, 1, 1}, {620, 3965, 3, 1}};
    for (const GainCase& g : gains) {
        const StandbyGainSetting r = StandbyGainLaw(f.gain, g.gain);
        EXPECT_EQ((std::vector<int>{r.iCode, r.iDigital, r.iBand}), (std::vector<int>{g.code, g.digital, g.band}))
            << g.gain;
    }

    EXPECT_EQ(f.modeCommon.iCount, 39);
    const unsigned short first[] = {0x29, 0x2A, 0x39}, r42[] = {0x22, 0x88, 0x88}, r728[] = {0x3D, 0x3D, 0x3B};
    for (int m = 0; m < 3; m++) {
        const RegList& t = f.aModes[m].table;
        ASSERT_EQ(t.iCount, 63) << m;
        EXPECT_EQ((std::vector<unsigned short>{t.pEntries[0].value, t.pEntries[3].value, t.pEntries[56].value,
                                               t.pEntries[62].value}),
                  (std::vector<unsigned short>{first[m], r42[m], r728[m], r728[m]}))
            << m;
        EXPECT_EQ((std::vector<unsigned short>{t.pEntries[3].reg, t.pEntries[39].reg, t.pEntries[40].reg,
                                               t.pEntries[56].reg, t.pEntries[62].reg}),
                  (std::vector<unsigned short>{0x042, 0x6D9, 0x717, 0x728, 0x79C}))
            << m;
    }
}

// InitCamera pauses 10 ms before its first sensor write, except in families
// 834 (the start-up table straight after the board's read) and 840 (its
// start-up writes at once). A pause's absence shows in no request, and a
// test may not bound the time between two requests: the rows are the
// records'.
TEST(StandbyLaws, PauseBeforeTheStartUpWrites)
{
    struct Case {
        const StandbyFamily* pFamily;
        unsigned int uMs;
    } cases[] = {{&family824::kFamily, 10}, {&family817::kFamily, 10}, {&family817::kFamilyDuo, 10},
                 {&family814::kFamily, 10}, {&family830::kFamily, 10}, {&family834::kFamily, 0},
                 {&family839::kFamily, 10}, {&family841::kFamily, 10}, {&family840::kFamily, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.pFamily->uBeforeStartupMs, c.uMs) << c.pFamily->pszName;
}

} // namespace standby_laws_test_file
