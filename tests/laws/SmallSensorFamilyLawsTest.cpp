// The small-sensor layer's laws with the worked numbers of families 832, 845
// and 847 (family 838's are in SmallSensorLawsTest.cpp): the clock table,
// gain codes, bandwidth, frame time and shutter lines for the full frame
// (1936 x 1096; 847: 3096 x 2080). The same numbers are checked through the simulator in
// tests/smallsensor.
#include <gtest/gtest.h>

#include <string>

#include "smallsensor/families/Family832Data.h"
#include "smallsensor/families/Family845Data.h"
#include "smallsensor/families/Family847Data.h"
#include "smallsensor/SmallSensorLaws.h"

namespace small_sensor_family_laws {

// These apply to families 832 and 845; 847 has its own pair below, and mixing the pairs would
// change the expected lines and frame times.
constexpr long long kRows = 1096, kColumns = 1936;

const SmallSensorFamily& F832 = family832::kFamily;
const SmallSensorFamily& F845 = family845::kFamily;
const SmallSensorFamily& F847 = family847::kFamily;
constexpr long long kRows847 = 2080, kColumns847 = 3096;

TEST(SmallSensorFamilyLaws, ClocksAndShortestLines)
{
    struct Case {
        const char* pszName;
        const SmallSensorFamily* pFamily;
        // Hardware bin wins over high speed without the frame buffer, as the 847 row that asks for
        // both shows. In 832 and 845 a 16-bit output cancels high speed, so those rows expect the
        // same clock, code and line as the normal mode.
        bool bDdr, bHardBin2, bHighSpeed, bOut16;
        // The three values belong together, since the line time is iPkgMin x 1000 / iKHz: 261 at
        // 18562 kHz is about 14.06 us, and 245 at 37124 kHz about 6.60 us.
        int iKHz, iCode, iPkgMin;
    } cases[] = {
        {"832 normal", &F832, false, false, false, false, 18562, 1, 261},
        {"832 high speed", &F832, false, false, true, false, 37124, 0, 245},
        {"832 hardware bin 2", &F832, false, true, false, false, 9281, 0, 145},
        {"832 DDR", &F832, true, false, false, false, 20000, 1, 281},
        {"832 DDR high speed, 8-bit", &F832, true, false, true, false, 20000, 0, 132},
        {"832 DDR high speed, 16-bit", &F832, true, false, true, true, 20000, 1, 281},
        {"845 normal", &F845, false, false, false, false, 20000, 1, 274},
        {"845 high speed", &F845, false, false, true, false, 20000, 0, 148},
        {"845 high speed asked, 16-bit", &F845, false, false, true, true, 20000, 1, 274},
        {"845 DDR high speed", &F845, true, false, true, false, 20000, 0, 148},
        {"847 normal", &F847, false, false, false, false, 27000, 0x30, 419},
        {"847 high speed", &F847, false, false, true, false, 27000, 0x30, 210},
        {"847 hardware bin", &F847, false, true, true, false, 6750, 0x32, 73},
        {"847 DDR normal", &F847, true, false, false, false, 20000, 0x30, 312},
        {"847 DDR high speed", &F847, true, false, true, false, 20000, 0x30, 156},
        {"847 DDR hardware bin", &F847, true, true, false, false, 20000, 0x32, 216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallSensorClock clock = ClockOf(*c.pFamily, c.bDdr, c.bHardBin2, c.bHighSpeed, c.bOut16);
        EXPECT_EQ(clock.iKHz, c.iKHz);
        EXPECT_EQ(clock.iSpeedCode, c.iCode);
        EXPECT_EQ(clock.iPkgMin, c.iPkgMin);
    }
    // 832's speed register keeps the gain range of gains above 80.
    EXPECT_EQ(SpeedRegisterValue(F832, 1, 80), 0x01);
    // The gain range is bit 4 on top of the speed code, so code 1 becomes 0x11 at gain 81. If a
    // clock change wrote the code alone, it would drop the sensor back to the low range.
    EXPECT_EQ(SpeedRegisterValue(F832, 1, 81), 0x11);
    EXPECT_EQ(SpeedRegisterValue(F832, 0, 80), 0x00);
    EXPECT_EQ(SpeedRegisterValue(F832, 0, 81), 0x10);
    // 847's clock register takes the whole code; its gain range has a register of its own.
    EXPECT_EQ(SpeedRegisterValue(F847, 0x32, 510), 0x32);
}

TEST(SmallSensorFamilyLaws, GainCodes)
{
    struct Case {
        const SmallSensorFamily* pFamily;
        int iGain;
        // The stored gain is the request after limiting, and the code is derived from it with
        // integer division. For 832, 82 gives (82 - 80) / 3 = 0 and 83 gives 1, so neighbouring
        // gains can share a code; 601 is stored as 600 and gives 520 / 3 = 173.
        int iStored, iCode;
        bool bHigh;
    } cases[] = {
        // 832: switch at 80, a third of the gain (above: of the gain beyond 80).
        {&F832, 80, 80, 26, false},
        {&F832, 81, 81, 0, true},
        {&F832, 82, 82, 0, true},
        {&F832, 83, 83, 1, true},
        {&F832, 200, 200, 40, true},
        {&F832, 600, 600, 173, true},
        {&F832, 601, 600, 173, true},
        {&F832, -5, 0, 0, false},
        // 845: switch at 60, the gain itself (above: the gain beyond 60).
        {&F845, 60, 60, 60, false},
        {&F845, 61, 61, 1, true},
        {&F845, 600, 600, 540, true},
        {&F845, 700, 600, 540, true},
        // 847: switch at 30, the gain beyond 30 above it.
        {&F847, 30, 30, 30, false},
        {&F847, 31, 31, 1, true},
        {&F847, 1000, 510, 480, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pFamily->pszName) + " gain " + std::to_string(c.iGain));
        // The limit is chosen by comparing addresses, which works because the rows point at the
        // same objects as the references above. A row with a copy of family 847 would get 600
        // instead of 510.
        const SmallGainSetting g = SmallSensorGain(c.pFamily->gain, c.iGain, c.pFamily == &F847 ? 510 : 600);
        EXPECT_EQ(g.iGain, c.iStored);
        EXPECT_EQ(g.iCode, c.iCode);
        EXPECT_EQ(g.bHighRange, c.bHigh);
    }
}

TEST(SmallSensorFamilyLaws, BandwidthAndFrameTime)
{
    struct Case {
        const char* pszName;
        const SmallSensorFamily* pFamily;
        bool bDdr, bUsb3;
        int iKHz, iPkgMin, iPercent;
        // Frame times are whole lines x line time, truncated: 832 counts 1096 + 17 = 1113 lines,
        // so 261 clocks at 18562 kHz give 15649 us, while 845 counts 1114 lines, so 880 clocks at
        // 20000 kHz give 1114 x 44 = 49016 us. A frame time of -1 means that the row checks the
        // line length only.
        int iHmax, iFrameUs;
    } cases[] = {
        {"832 USB 3, 100 %", &F832, false, true, 18562, 261, 100, 261, 15649},
        {"832 USB 3, 80 %", &F832, false, true, 18562, 261, 80, 326, 19547},
        {"832 USB 3, 40 %", &F832, false, true, 18562, 261, 40, 652, -1},
        {"832 USB 2, 100 %", &F832, false, false, 18562, 261, 100, 817, 48988},
        {"832 USB 2, 80 %", &F832, false, false, 18562, 261, 80, 1021, 61220},
        {"832 high speed, USB 3, 100 %", &F832, false, true, 37124, 245, 100, 245, 7345},
        {"832 high speed, USB 3, 80 %", &F832, false, true, 37124, 245, 80, 306, 9174},
        {"832 DDR, 40 %", &F832, true, true, 20000, 281, 40, 281, 15637},
        {"845 USB 2, 100 %", &F845, false, false, 20000, 274, 100, 880, 49016},
        {"845 USB 3, 100 %", &F845, false, true, 20000, 274, 100, 274, -1},
        {"845 high speed, USB 3, 100 %", &F845, false, true, 20000, 148, 100, 148, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallSensorTiming& t = c.pFamily->timing;
        const int maxData = c.bUsb3 ? t.iUsb3Rate : t.iUsb2Rate;
        // The line is stretched by the percentage and truncated, 261 / 0.8 = 326.25 to 326. The
        // DDR row at 40 % keeps its 281, because there the percentage doesn't lengthen the
        // sensor's line.
        const SmallBandwidthSetting bw =
            SmallSensorBandwidth(t, {c.iPercent, c.bDdr, c.bUsb3, maxData, kRows, kColumns, 1, c.iKHz, c.iPkgMin});
        EXPECT_EQ(bw.iHmax, c.iHmax);
        if (c.iFrameUs >= 0) {
            // The stretched line from the bandwidth law goes in here, not the shortest one, so a
            // wrong iHmax also shows up as a wrong frame time.
            const FrameTimes ft =
                SmallSensorFrameTimes(t, {bw.iHmax, c.iKHz, kRows, kColumns, 1, c.iPercent, c.bDdr, c.bUsb3});
            EXPECT_EQ(ft.iFrameTimeUs, c.iFrameUs);
        }
    }
    // 845's frame buffer paces the FPGA at the family's USB 3 rate.
    EXPECT_NEAR(SmallSensorBandwidth(F845.timing, {100, true, true, 0, kRows, kColumns, 1, 20000, 274}).fFpgaPercent,
                92.81f, 0.005f);
}

TEST(SmallSensorFamilyLaws, ShutterLines)
{
    // Line lengths are turned into microseconds in long double and rounded to float once. The laws
    // cut to whole lines, so a small error in the line time could move a result that lies near a
    // line boundary.
    const float line832 = static_cast<float>(261 * 1000.0L / 18562);
    const float line832Hs = static_cast<float>(245 * 1000.0L / 37124);
    const float line845Usb2 = 44.0f; // line 880 at 20000 kHz
    struct Case {
        const char* pszName;
        const SmallSensorFamily* pFamily;
        unsigned long long ullUs;
        float fLine;
        int iFrameUs;
        // For 832 within the frame, the start is VMAX - lines - 1: 10000 us is 711 lines, so 1114
        // - 711 - 1 = 402. Beyond the frame VMAX is lines + 1 and the start is 1: 500000 us is
        // 35559 lines, so VMAX is 35560.
        long long llVmax, llSSH1;
        // For both families this is VMAX - SSH1 - 2, for example 1114 - 402 - 2 = 710. It is 0 for
        // 845 at 32 us, where the start is held at 1112.
        int iExpLines;
    } cases[] = {
        {"832 32 us", &F832, 32, line832, 15649, 1114, 1111, 1},
        {"832 10000 us", &F832, 10000, line832, 15649, 1114, 402, 710},
        {"832 the frame time", &F832, 15649, line832, 15649, 1114, 1, 1111},
        {"832 one us beyond it", &F832, 15650, line832, 15649, 1114, 1, 1111},
        {"832 500000 us", &F832, 500000, line832, 15649, 35560, 1, 35557},
        {"832 high speed, 10000 us", &F832, 10000, line832Hs, 7345, 1516, 1, 1513},
        // 845: the short path's start line within 2..R+16, a stretched frame from line 0.
        {"845 the frame time fills R + 18 lines", &F845, 49016, line845Usb2, 49016, 1114, 2, 1110},
        {"845 one us beyond it", &F845, 49017, line845Usb2, 49016, 1115, 0, 1113},
        {"845 shorter than a line", &F845, 32, line845Usb2, 49016, 1114, 1112, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallShutterSetting s = SmallSensorShutterLines(*c.pFamily, c.ullUs, c.fLine, c.iFrameUs, kRows);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

// Family 847: the bandwidth law over rows + 29 lines, the shutter over the
// unbinned window rows with the exposure offset.
TEST(SmallSensorFamilyLaws, Family847BandwidthAndShutter)
{
    struct LineCase {
        const char* pszName;
        bool bDdr, bUsb3;
        int iKHz, iPkgMin, iBytes, iPercent;
        int iHmax;
    } lines[] = {
        {"USB 3, 100 %", false, true, 27000, 419, 1, 100, 419},
        {"USB 3, 80 %", false, true, 27000, 419, 1, 80, 523},
        {"USB 3, 60 %", false, true, 27000, 419, 1, 60, 698},
        {"USB 3, 40 %", false, true, 27000, 419, 1, 40, 1047},
        {"USB 3, 16-bit", false, true, 27000, 419, 2, 100, 428},
        {"high speed", false, true, 27000, 210, 1, 100, 214},
        {"USB 2", false, false, 27000, 419, 1, 100, 1917},
        {"USB 2, 40 %", false, false, 27000, 419, 1, 40, 4792},
        {"DDR, 80 %", true, true, 20000, 312, 1, 80, 312},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.pszName);
        const SmallSensorTiming& t = F847.timing;
        // The rate follows bUsb3 and the clock and shortest line follow the row, so a row must
        // carry values of the same read-out mode, as paired in ClocksAndShortestLines.
        const SmallBandwidthSetting bw =
            SmallSensorBandwidth(t, {c.iPercent, c.bDdr, c.bUsb3, c.bUsb3 ? t.iUsb3Rate : t.iUsb2Rate, kRows847,
                                     kColumns847, c.iBytes, c.iKHz, c.iPkgMin});
        EXPECT_EQ(bw.iHmax, c.iHmax);
    }
    // With the frame buffer the percentage goes to the FPGA instead of the line; 77 at 80 %
    // corresponds to a rate of 385000.
    EXPECT_NEAR(SmallSensorBandwidth(F847.timing, {80, true, true, 0, kRows847, kColumns847, 1, 20000, 312})
                    .fFpgaPercent,
                77.0f, 0.005f);

    const float line419 = static_cast<float>(419 * 1000.0L / 27000);
    struct ShutterCase {
        const char* pszName;
        unsigned long long ullUs;
        float fLine;
        int iFrameUs;
        // The rows are passed per case because the hardware bin row uses 2096 instead of 2080.
        // VMAX is the rows + 29, so it moves from 2109 to 2125.
        long long llRows;
        long long llVmax, llSSH1;
        int iExpLines;
    } shutters[] = {
        {"10000 us", 10000, line419, 32713, 2080, 2109, 1465, 643},
        {"32 us", 32, line419, 32713, 2080, 2109, 2107, 1},
        {"999999 us stretches the frame", 999999, line419, 32713, 2080, 64440, 0, 64439},
        {"one frame of a trigger mode", 32713, line419, 32713, 2080, 2109, 2, 2106},
        {"hardware bin 2: the rows and 16", 10000, static_cast<float>(73 * 1000.0L / 6750), 22971, 2096, 2125,
         1201, 923},
    };
    for (const ShutterCase& c : shutters) {
        SCOPED_TRACE(c.pszName);
        const SmallShutterSetting s = SmallSensorShutterLines(F847, c.ullUs, c.fLine, c.iFrameUs, c.llRows);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

} // namespace small_sensor_family_laws
