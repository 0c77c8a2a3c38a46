// The small-sensor layer's laws with the small-resolution protocol's numbers
// of family 823 at full frame (1608 x 1104): line and FPGA output with and
// without the frame buffer, frame and transfer time, the shutter lines of
// video, single and long exposures, gain codes and the start alignment. The
// same numbers are checked through the simulator in tests/smallsensor.
#include <gtest/gtest.h>

#include "smallsensor/families/Family823Data.h"
#include "smallsensor/families/Family828Data.h"
#include "smallsensor/families/Family836Data.h"
#include "smallsensor/SmallSensorLaws.h"

namespace small_res_laws {

const SmallSensorFamily& F823 = family823::kFamily;
// Both values have the same type, so the brace lists below that pass kRows and kColumns by
// position would still compile with the two swapped.
constexpr long long kRows = 1104, kColumns = 1608;
// The unit is kHz, so a line of 142 clocks lasts 142 x 1000 / 20000 = 7.1 us, the line time
// ShutterLines uses.
constexpr int kClock = 20000;

TEST(SmallResLaws, BandwidthAndFrameTime)
{
    struct Case {
        const char* pszName;
        bool bDdr, bUsb3;
        int iBytes, iPercent;
        // Without the frame buffer the line is the longer of the shortest line, 142, and iUsbLine,
        // divided by the percentage and truncated: 142 / 0.8 = 177.5 gives 177, and in 16-bit 155
        // / 0.8 = 193.75 gives 193. With the frame buffer the line stays at 142 and iUsbLine is 0.
        int iHmax, iUsbLine;
    } cases[] = {
        {"DDR, USB 3, 80 %", true, true, 1, 80, 142, 0},
        {"USB 3, 80 %", false, true, 1, 80, 177, 77},
        {"USB 3, 100 %", false, true, 1, 100, 142, 77},
        {"USB 3, 40 %", false, true, 1, 40, 355, 77},
        {"USB 3, 16-bit, 80 %", false, true, 2, 80, 193, 155},
        {"USB 3, 16-bit, 100 %", false, true, 2, 100, 155, 155},
        {"USB 2, 80 %", false, false, 1, 80, 872, 698},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallSensorTiming& t = F823.timing;
        const int maxData = c.bUsb3 ? t.iUsb3Rate : t.iUsb2Rate;
        // The fields are filled by position. The percentage comes first here but sixth in the list
        // for SmallSensorFrameTimes, so the two lists can't be copied from one another.
        const SmallBandwidthSetting bw = SmallSensorBandwidth(
            t, {c.iPercent, c.bDdr, c.bUsb3, maxData, kRows, kColumns, c.iBytes, kClock, F823.iLoadPkgMin});
        EXPECT_EQ(bw.iHmax, c.iHmax);
        EXPECT_EQ(bw.iUsbLine, c.iUsbLine);
    }
    // The frame buffer paces the FPGA at percent x rate / 400000.
    EXPECT_FLOAT_EQ(SmallSensorBandwidth(F823.timing, {80, true, true, 0, kRows, kColumns, 1, kClock, 142}).fFpgaPercent,
                    78.0f);
    // At USB 2 this is 80 x 43272 / 400000. The maximum rate is passed as 0 in both calls, so the
    // expected value holds only if the rate is taken from the family's timing.
    EXPECT_NEAR(SmallSensorBandwidth(F823.timing, {80, true, false, 0, kRows, kColumns, 1, kClock, 142}).fFpgaPercent,
                8.6544f, 0.0001f);
    // The frame is 1104 + 70 = 1174 lines of 7.1 us, 8335.4 us truncated. The transfer is 1608 x
    // 1104 bytes at 80 % of 390000 bytes per ms, 5689.8 us truncated.
    const FrameTimes ft = SmallSensorFrameTimes(F823.timing, {142, kClock, kRows, kColumns, 1, 80, true, true});
    EXPECT_EQ(ft.iFrameTimeUs, 8335);
    EXPECT_EQ(ft.iXferTimeUs, 5689);
}

TEST(SmallResLaws, ShutterLines)
{
    const float line = 7.1f;
    const int frame = 8335;
    struct Case {
        const char* pszName;
        unsigned long long ullUs;
        // A single exposure adds 700 lines to both VMAX and the start, 1174 to 1874 and 471 to
        // 1171, so the exposed lines stay the same.
        bool bSnap;
        long long llVmax, llSSH1;
        // The count is VMAX - SSH1 - 1, as in 1174 - 471 - 1 = 702. It holds for the capped row
        // too, where the start stays at 12 while VMAX stops at 0xFFFFF.
        int iExpLines;
    } cases[] = {
        {"5000 us", 5000, false, 1174, 471, 702},
        {"5000 us, single exposure", 5000, true, 1874, 1171, 702},
        {"the frame time", 8335, false, 1174, 1, 1172},
        {"one us beyond it", 8336, false, 1185, 12, 1172},
        {"10000 us", 10000, false, 1419, 12, 1406},
        {"32 us", 32, false, 1174, 1171, 2},
        {"long mode: the frame time + 10 ms", 18335, false, 2593, 12, 2580},
        {"shorter than a line", 6, false, 1174, 1173, 0},
        {"shorter than a line, single exposure", 6, true, 1874, 1873, 0},
        {"the longest frame", 8000000, false, 0xFFFFF, 12, 0xFFFFF - 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallShutterSetting s = SmallSensorShutterLines(F823, c.ullUs, line, frame, kRows, false, c.bSnap);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

TEST(SmallResLaws, GainCodesAndStartAlignment)
{
    struct Case {
        int iGain;
        int iStored, iCode;
        bool bHigh;
    } cases[] = {
        {140, 140, 140, false}, {141, 141, 1, true}, {400, 350, 210, true}, {-5, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        // The last argument is the highest gain, applied before the code is derived: 400 is stored
        // as 350 and its code is 350 - 140 = 210. Codes restart above 140, so 141 gives 1 in the
        // high range.
        const SmallGainSetting g = SmallSensorGain(F823.gain, c.iGain, 350);
        EXPECT_EQ(g.iGain, c.iStored);
        EXPECT_EQ(g.iCode, c.iCode);
        EXPECT_EQ(g.bHighRange, c.bHigh);
    }
    const RegionStart a = AlignedStart(F823.window, 13, 13, 800, 600, 1608, 1104);
    EXPECT_EQ(a.iX, 8);
    EXPECT_EQ(a.iY, 8);
    // A negative column becomes 0, and row 1000 is pulled back to 1104 - 552 = 552 so that the
    // region ends at the last row.
    const RegionStart b = AlignedStart(F823.window, -3, 1000, 1608, 552, 1608, 1104);
    EXPECT_EQ(b.iX, 0);
    EXPECT_EQ(b.iY, 552);
}

// Family 828 counts its short frame twice (2R + 38) and stretches longer
// exposures to lines + 12 from line 15; family 836 keeps R + 42 with the
// offset 13.73 us and gives its long-exposure registers rows + 83, at most 0xFFF.
TEST(SmallResLaws, ShutterLinesOf828And836)
{
    struct Case {
        const char* pszName;
        // A reference member lets one table mix families without copying them.
        const SmallSensorFamily& family;
        float fLineUs;
        int iFrameUs;
        long long llRows;
        unsigned long long ullUs;
        long long llVmax, llSSH1;
        int iExpLines;
    } cases[] = {
        {"828: 5000 us", family828::kFamily, 12.45f, 6947, 520, 5000, 1078, 677, 400},
        {"828: the frame time", family828::kFamily, 12.45f, 6947, 520, 6947, 1078, 521, 556},
        {"828: beyond it", family828::kFamily, 12.45f, 6947, 520, 6948, 569, 15, 553},
        {"828: 32 us", family828::kFamily, 12.45f, 6947, 520, 32, 1078, 1076, 1},
        {"852: 10000 us", family828::kFamily852, 15.0f, 15930, 1024, 10000, 2086, 1420, 665},
        {"836: 5000 us", family836::kFamilyMC, 9.75f, 11017, 1088, 5000, 1130, 619, 510},
        {"836: the frame time", family836::kFamilyMC, 9.75f, 11017, 1088, 11017, 1130, 2, 1127},
        {"836: beyond it", family836::kFamilyMC, 9.75f, 11017, 1088, 11018, 1144, 16, 1127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Family 828 at 5000 us has 401 whole lines of 12.45 us, so the start is 1078 - 401 = 677.
        // For 836 the offset comes off first: (5000 - 13.73) / 9.75 gives 511 lines and the start
        // 1130 - 511 = 619; without it the start would be 618.
        const SmallShutterSetting s = SmallSensorShutterLines(c.family, c.ullUs, c.fLineUs, c.iFrameUs, c.llRows);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
    const SmallSensorLongRegisters& lr = family836::kFamilyMC.longRegisters;
    EXPECT_EQ(LongRegisterRows(lr, 1088), 1171);
    EXPECT_EQ(LongRegisterRows(lr, 544), 627);
    // 4096 + 83 = 4179 no longer fits, so the limit 0xFFF applies.
    EXPECT_EQ(LongRegisterRows(lr, 4096), 0xFFF);
}

} // namespace small_res_laws
