// The small-sensor layer's laws with family 838's worked numbers, without a
// camera: clock per read-out mode, gain law, frame and transfer time,
// bandwidth law, exposure source, shutter law, trigger exposure time and
// region start. The same numbers are checked end to end through the
// simulator in tests/smallsensor; here they run on any architecture (also
// 32-bit x86 under an emulator).
#include <gtest/gtest.h>

#include <string>

#include "smallsensor/families/Family838Data.h"
#include "smallsensor/SmallSensorLaws.h"

namespace {

// The reference is to a const family, so a test that needs other parameters must change a copy, as
// ShutterLines does for the exposure offset.
const SmallSensorFamily& F = family838::kFamily;

// Full frame of the family.
constexpr long long kRows = 1096, kColumns = 1936;

TEST(SmallSensorLaws, ClockPerReadoutMode)
{
    struct Case {
        const char* pszName;
        // Without the frame buffer hardware bin 2 takes precedence over high speed. With it,
        // hardware bin is ignored and high speed decides, but a 16-bit output still brings back
        // the normal code and line.
        bool bDdr, bHardBin2, bHighSpeed, bOut16;
        int iKHz, iCode, iPkgMin;
    } cases[] = {
        {"normal", false, false, false, false, 18562, 1, 203},
        {"high speed, 8-bit", false, false, true, false, 37124, 0, 196},
        {"high speed asked, 16-bit", false, false, true, true, 18562, 1, 203},
        {"hardware bin 2", false, true, true, false, 9281, 0, 145},
        {"DDR normal", true, false, false, false, 20000, 1, 218},
        {"DDR high speed, 8-bit", true, false, true, false, 20000, 0, 105},
        {"DDR high speed, 16-bit", true, false, true, true, 20000, 1, 218},
        {"DDR hardware bin follows high speed", true, true, true, false, 20000, 0, 105},
        {"DDR hardware bin", true, true, false, false, 20000, 1, 218},
    };
    for (const Case& c : cases) {
        const SmallSensorClock clock = ClockOf(F, c.bDdr, c.bHardBin2, c.bHighSpeed, c.bOut16);
        EXPECT_EQ(clock.iKHz, c.iKHz) << c.pszName;
        EXPECT_EQ(clock.iSpeedCode, c.iCode) << c.pszName;
        EXPECT_EQ(clock.iPkgMin, c.iPkgMin) << c.pszName;
    }
    // Line time at the shortest line: 10.94 us normal, 5.28 high speed, 15.62 hardware bin.
    EXPECT_NEAR(203 * 1000.0 / 18562, 10.94, 0.005);
    // These checks use only literals, so they tie the table's line lengths and clocks to line
    // times but don't exercise ClockOf.
    EXPECT_NEAR(196 * 1000.0 / 37124, 5.28, 0.005);
    EXPECT_NEAR(145 * 1000.0 / 9281, 15.62, 0.005);
}

TEST(SmallSensorLaws, GainCodeAndRangeBit)
{
    struct Case {
        int iGain;
        // The code is a third of the gain up to 60 and a third of the excess above it: 60 gives
        // 20, 61 gives 1 / 3 = 0, and 200 gives 140 / 3 = 46. A code alone is therefore ambiguous
        // and needs the range flag beside it.
        int iStored, iCode;
        bool bHigh;
    } cases[] = {
        {60, 60, 20, false}, {61, 61, 0, true}, {200, 200, 46, true}, {700, 600, 180, true},
        {-1, 0, 0, false},   {0, 0, 0, false},  {600, 600, 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gain " + std::to_string(c.iGain));
        const SmallGainSetting g = SmallSensorGain(F.gain, c.iGain, 600);
        EXPECT_EQ(g.iGain, c.iStored);
        EXPECT_EQ(g.iCode, c.iCode);
        EXPECT_EQ(g.bHighRange, c.bHigh);
    }
    // The clock write keeps the gain range: speed code plus bit 4 above gain 60.
    EXPECT_EQ(SpeedRegisterValue(F, 1, 61), 0x11);
    EXPECT_EQ(SpeedRegisterValue(F, 1, 60), 0x01);
    // With speed code 0 the register holds only the range bit.
    EXPECT_EQ(SpeedRegisterValue(F, 0, 600), 0x10);
}

TEST(SmallSensorLaws, FrameAndTransferTime)
{
    struct Case {
        const char* pszName;
        int iPkg, iKHz, iPercent;
        bool bDdr, bUsb3;
        // Times are truncated from 1096 + 17 = 1113 lines: 203 clocks at 18562 kHz make 12172 us.
        // The transfer time is 0 without the frame buffer; with it, the percentage slows the
        // transfer and leaves the frame time at 12131 us.
        int iFrameUs, iXferUs;
    } cases[] = {
        {"plain normal", 203, 18562, 100, false, true, 12172, 0},
        {"plain high speed", 196, 37124, 100, false, true, 5876, 0},
        {"DDR, USB 3, 100 %", 218, 20000, 100, true, true, 12131, 5882},
        {"DDR, USB 2, 80 %", 218, 20000, 80, true, false, 12131, 61294},
    };
    for (const Case& c : cases) {
        const FrameTimes t =
            SmallSensorFrameTimes(F.timing, {c.iPkg, c.iKHz, kRows, kColumns, 1, c.iPercent, c.bDdr, c.bUsb3});
        EXPECT_EQ(t.iFrameTimeUs, c.iFrameUs) << c.pszName;
        EXPECT_EQ(t.iXferTimeUs, c.iXferUs) << c.pszName;
    }
}

TEST(SmallSensorLaws, BandwidthStretchesTheLineWithoutTheFrameBuffer)
{
    struct Case {
        const char* pszName;
        bool bDdr, bUsb3;
        int iKHz, iPkgMin, iBytes, iPercent;
        // iUsbLine is the line the link alone needs at 100 %, so the percentage doesn't change it.
        // iHmax takes the longer of it and iPkgMin, then divides: at USB 2 and 80 %, 817 / 0.8 =
        // 1021.25 gives 1021.
        int iUsbLine, iHmax;
    } cases[] = {
        {"USB 3, 100 %", false, true, 18562, 203, 1, 100, 98, 203},
        {"USB 3, 80 %", false, true, 18562, 203, 1, 80, 98, 253},
        {"USB 3, 40 %", false, true, 18562, 203, 1, 40, 98, 507},
        {"USB 2, 100 %", false, false, 18562, 203, 1, 100, 817, 817},
        {"USB 2, 80 %", false, false, 18562, 203, 1, 80, 817, 1021},
        {"USB 2, 16-bit, 40 %", false, false, 18562, 203, 2, 40, 1634, 4085},
        {"high speed, USB 3, 100 %", false, true, 37124, 196, 1, 100, 196, 196},
        {"high speed, USB 3, 80 %", false, true, 37124, 196, 1, 80, 196, 245},
        {"DDR keeps the shortest line, 100 %", true, true, 20000, 218, 1, 100, 0, 218},
        {"DDR keeps the shortest line, 40 %", true, true, 20000, 218, 1, 40, 0, 218},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const int maxData = c.bUsb3 ? F.timing.iUsb3Rate : F.timing.iUsb2Rate;
        const SmallBandwidthSetting bw = SmallSensorBandwidth(
            F.timing, {c.iPercent, c.bDdr, c.bUsb3, maxData, kRows, kColumns, c.iBytes, c.iKHz, c.iPkgMin});
        EXPECT_EQ(bw.iUsbLine, c.iUsbLine);
        EXPECT_EQ(bw.iHmax, c.iHmax);
    }
    // The FPGA's output bandwidth with the frame buffer.
    EXPECT_NEAR(SmallSensorBandwidth(F.timing, {100, true, true, 0, kRows, kColumns, 1, 20000, 218}).fFpgaPercent,
                90.18f, 0.005f);
    // USB 2 at 80 % gives 80 x 43272 / 400000, about 8.65. The maximum rate argument is 0 here as
    // well, since the frame buffer path takes its rate from the timing.
    EXPECT_NEAR(SmallSensorBandwidth(F.timing, {80, true, false, 0, kRows, kColumns, 1, 20000, 218}).fFpgaPercent,
                8.65f, 0.005f);
}

TEST(SmallSensorLaws, ExposureSourceByCameraMode)
{
    struct Case {
        const char* pszName;
        int iMode;
        unsigned long long ullUs;
        bool bLong, bDdr;
        int iSelect;
        bool bTrigger, bKnown;
        unsigned long long ullSensorUs;
    } cases[] = {
        {"free run", 0, 10000, false, false, 1, false, true, 10000},
        {"free run, long, plain", 0, 2000000, true, false, 0, false, true, 2000000},
        {"free run, long, DDR: one frame", 0, 2000000, true, true, 0, false, true, 12172},
        {"soft edge, short", 1, 10000, false, false, 1, true, true, 10000},
        {"rising edge, beyond the frame", 2, 500000, false, false, 0, true, true, 12172},
        {"falling edge at the frame time", 3, 12172, false, false, 1, true, true, 12172},
        {"level mode", 5, 500000, false, false, -1, false, false, 500000},
    };
    for (const Case& c : cases) {
        // 12172 is the frame time of the plain normal mode. In the trigger modes an exposure up to
        // and including it goes to the sensor unchanged with select 1; a longer one gives select 0
        // and leaves the sensor one frame. In free run the long exposure is cut to one frame only
        // with the frame buffer. The level mode 5 isn't handled here: select is -1 and the
        // exposure comes back unchanged.
        const ExposureSource s = ExposureSourceOf(c.iMode, c.ullUs, 12172, c.bLong, c.bDdr);
        EXPECT_EQ(s.iSelectExtTrigExp, c.iSelect) << c.pszName;
        EXPECT_EQ(s.bTriggerModeOn, c.bTrigger) << c.pszName;
        EXPECT_EQ(s.bKnownMode, c.bKnown) << c.pszName;
        EXPECT_EQ(s.ullSensorUs, c.ullSensorUs) << c.pszName;
    }
}

TEST(SmallSensorLaws, ShutterLines)
{
    const float normal = static_cast<float>(203 * 1000.0L / 18562);
    const float highSpeed = static_cast<float>(196 * 1000.0L / 37124);
    struct Case {
        const char* pszName;
        unsigned long long ullUs;
        float fLine;
        int iFrameUs;
        // llLines is the exposure in whole lines before the start is worked out: 10000 us is 914
        // lines, so the start is 1114 - 914 - 1 = 199. Beyond the frame VMAX becomes llLines + 1
        // with the start at 1.
        long long llVmax, llSSH1, llLines;
        int iExpLines;
    } cases[] = {
        {"32 us", 32, normal, 12172, 1114, 1111, 2, 1},
        {"10000 us", 10000, normal, 12172, 1114, 199, 914, 913},
        {"the frame time", 12172, normal, 12172, 1114, 1, 1112, 1111},
        {"500000 us stretches the frame", 500000, normal, 12172, 45720, 1, 45719, 45717},
        {"2000000000 us: VMAX capped", 2000000000ull, normal, 12172, 0xFFFFFF, 1, -1, 0xFFFFFF - 3},
        {"high speed, 10000 us beyond the frame", 10000, highSpeed, 5876, 1895, 1, 1894, 1892},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SmallShutterSetting s = SmallSensorShutterLines(F, c.ullUs, c.fLine, c.iFrameUs, kRows);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        // A negative value leaves the line count unchecked, which the capped row uses because it
        // fixes only the registers and the exposed lines.
        if (c.llLines >= 0) {
            EXPECT_EQ(s.llLines, c.llLines);
        }
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
    // An exposure offset (of other families) comes off the exposure first.
    SmallSensorFamily withOffset = F;
    // The change is made on a copy. 14 us is 1.28 lines and counts as 1; after the offset, 9.003
    // us is 0.82 of a line and counts as 0.
    withOffset.shutter.fExposureOffsetUs = 4.997f;
    EXPECT_EQ(SmallSensorShutterLines(F, 14, normal, 12172, kRows).llLines, 1);
    EXPECT_EQ(SmallSensorShutterLines(withOffset, 14, normal, 12172, kRows).llLines, 0);
    EXPECT_EQ(SmallSensorShutterLines(withOffset, 14, normal, 12172, kRows, true).llLines, 1) << "8-bit offset only";
    // A line count past the frame (rounding) keeps SSH1 within 1..R+16.
    EXPECT_EQ(SmallSensorShutterLines(F, 12172, 10.0f, 12172, kRows).llSSH1, 1);
    // The first check has 12172 / 10 = 1217 lines in a frame of 1114, which would make the start
    // negative, so it is held at 1. Here zero lines would give 1113, one past the upper limit
    // 1112.
    EXPECT_EQ(SmallSensorShutterLines(F, 0, normal, 12172, kRows).llSSH1, kRows + 16);
}

TEST(SmallSensorLaws, TriggerExposureTimeAndRegionStart)
{
    // The exposure plus ten lines, truncated.
    EXPECT_EQ(TriggerExposureTime(F.timing, 1000000, 10.9f), 1000109u);
    // 32 + 10 x 10.9 = 141 us.
    EXPECT_EQ(TriggerExposureTime(F.timing, 32, 10.9f), 141u);

    struct Case {
        int iX, iY;
        long long llSpanX, llSpanY;
        int iStartX, iStartY;
    } cases[] = {
        {-5, 3, 640, 480, 0, 2},
        {1999, 999, 640, 480, 1296, 616},
        {328, 68, 1280, 960, 328, 68},
        {7, 7, 1936, 1096, 0, 0},
    };
    for (const Case& c : cases) {
        // A start is limited to the sensor size minus the span: column 1999 becomes 1936 - 640 =
        // 1296 and row 999 becomes 1096 - 480 = 616. Row 3 is rounded down to 2, and a full-frame
        // region can only start at 0, 0.
        const RegionStart s = AlignedStart(F.window, c.iX, c.iY, c.llSpanX, c.llSpanY, 1936, 1096);
        EXPECT_EQ(s.iX, c.iStartX) << c.iX << ", " << c.iY;
        EXPECT_EQ(s.iY, c.iStartY) << c.iX << ", " << c.iY;
    }
}

} // namespace
