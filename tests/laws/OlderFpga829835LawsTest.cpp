// Families 829 and 835 on the laws they use, without a camera. 829: the
// gain code and shutter row of family 843's sensor (the large-sensor laws
// with 843's record) at its own start corrections and fixed frame length,
// the ADC trims of the high-speed read-out, the older-FPGA line length. 835:
// its sensor's line length in line-clock units, frame length and start line
// with the 2.64 / 3.85 us terms, the capture thread's frame period. The
// single-precision steps (843's gain code and shutter arithmetic, the 835
// terms) must give these numbers in the 32-bit build too (CI runs this
// program under qemu-i386).
#include <gtest/gtest.h>

#include "largesensor/LargeSensorLaws.h"
#include "olderfpga/OlderFpgaLaws.h"
#include "olderfpga/families/Family829Data.h"
#include "olderfpga/families/Family835Data.h"

namespace {

// ---- 829 ----------------------------------------------------------------------------

// Up to 27 dB all analog; above it 6 dB digital steps with the analog part
// making up the rest.
TEST(OlderFpga829Laws, GainCodeAndDigitalSteps)
{
    const struct {
        int iGain, iSteps, iAnalog, iCode;
    } cases[] = {{0, 0, 0, 0x000}, {151, 0, 151, 1687}, {270, 0, 270, 0x7A4}, {300, 1, 240, 0x77E},
                 {331, 2, 211, 0x74B}, {450, 3, 270, 0x7A4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        const LargeSensorGain g = LargeSensorGainLaw(family829::kSensor.gain, c.iGain);
        EXPECT_EQ(g.iDigitalSteps, c.iSteps);
        EXPECT_EQ(g.iAnalog, c.iAnalog);
        EXPECT_EQ(g.iCode, c.iCode);
    }
}

// 60 / 59 outside the high-speed 8-bit read-out; in it by the code, the codes
// between the ranges (327, 1025, 1325, 1687) with the range below them.
TEST(OlderFpga829Laws, TrimsFollowTheCodeInTheHighSpeedReadout)
{
    const struct {
        int iCode, iTrim1, iTrim2;
    } cases[] = {{0, 30, 29},    {327, 30, 29},   {328, 32, 31},   {1025, 32, 31},  {1026, 37, 36},
                 {1325, 37, 36}, {1326, 39, 38},  {1687, 39, 38},  {1688, 43, 42},  {1867, 43, 42},
                 {1868, 47, 46}, {0x7A4, 47, 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iCode);
        EXPECT_EQ(family829::TrimsOf(c.iCode, true).iTrim1, c.iTrim1);
        EXPECT_EQ(family829::TrimsOf(c.iCode, true).iTrim2, c.iTrim2);
        EXPECT_EQ(family829::TrimsOf(c.iCode, false).iTrim1, 60);
        EXPECT_EQ(family829::TrimsOf(c.iCode, false).iTrim2, 59);
    }
}

// 180 clocks at 20 MHz: 9 us lines, the 3083-line frame 27738 us. Within it
// the shutter row is 3083 less the exposure's lines after the start
// correction (201 clocks, 149 in the high-speed 8-bit read-out); beyond it
// the frame is the exposure's lines + 8 from row 8.
TEST(OlderFpga829Laws, ShutterRowOverTheFixedFrame)
{
    EXPECT_FLOAT_EQ(LargeSensorLineUs(180, 20000), 9.0f);
    EXPECT_EQ(LargeSensorFrameTimeUs(family829::kVmaxBase, 180, 20000), 27738);
    const struct {
        unsigned long long ullExposure;
        int iStartCorrection;
        long long llVmax, llShr;
    } cases[] = {
        {10000, family829::kStartCorrection, 3083, 1974},
        {10000, family829::kStartCorrectionHighSpeed8, 3083, 1973},
        {27738, family829::kStartCorrection, 3083, 8},
        {32, family829::kStartCorrection, 3083, 3079},
        {1000000, family829::kStartCorrection, 111119, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ullExposure << " us, " << c.iStartCorrection);
        const LargeSensorShutter sh =
            LargeSensorShutterLaw(family829::kSensor, {c.ullExposure, c.ullExposure, c.ullExposure > 27738,
                                                       family829::kVmaxBase, 180, 20000, c.iStartCorrection});
        EXPECT_EQ(sh.llVmax, c.llVmax);
        EXPECT_EQ(sh.llShr, c.llShr);
        EXPECT_EQ(sh.iExpLines, static_cast<int>(c.llVmax - c.llShr - 2));
    }
}

// Full frame on USB 3 in 8-bit output: 211 clocks at 100 %, 263 at 80 %;
// a small window runs at the read-out's shortest line.
TEST(OlderFpga829Laws, LineLengthForTheBandwidth)
{
    const OlderFpgaFamily& f = family829::kFamily;
    EXPECT_EQ(OlderFpgaLineLength(f.iUsb3Rate, false, 4072, 3040, f.iLineExtraLines, 20000, 180, 100), 211);
    EXPECT_EQ(OlderFpgaLineLength(f.iUsb3Rate, false, 4072, 3040, f.iLineExtraLines, 20000, 180, 80), 263);
    EXPECT_EQ(OlderFpgaLineLength(f.iUsb3Rate, true, 640, 480, f.iLineExtraLines, 20000, 150, 100), 150);
}

// ---- 835 ----------------------------------------------------------------------------

// The line in line-clock units (148.5 MHz): full frame 8-bit at 80 % sits at
// the clock's shortest line; 16-bit output needs 2761 and twice that at 40 %;
// 8283 on a USB 2 host.
// Bandwidth changes are refused below the lowest clock: the sensor timing's
// slow clock, below every read-out mode's.
TEST(OlderFpga835Laws, LowestClockIsTheSlowClock)
{
    EXPECT_EQ(OlderFpgaLowestClock(family835::kFamily), 37125);
}

TEST(OlderFpga835Laws, LineLengthForTheBandwidth)
{
    const struct {
        int iRate, iPercent;
        bool bOut16;
        int iClock, iPkgMin, iLine;
    } cases[] = {
        {256981, 80, false, 74250, 2200, 2200}, {256981, 80, true, 74250, 2200, 2761},
        {256981, 40, true, 74250, 2200, 5522},  {256981, 80, false, 148500, 1100, 1380},
        {256981, 80, true, 37125, 4400, 4400},  {42830, 80, false, 74250, 2200, 8283},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iRate << " " << c.iPercent << "% " << c.bOut16 << " " << c.iClock);
        EXPECT_EQ(family835::LineLength(c.iRate, c.iPercent, c.bOut16, 1224, 1944, c.iClock, c.iPkgMin), c.iLine);
    }
}

// At 74250 kHz and 2200 (1100 sensor clocks, 14.81 us) the full height: an
// exposure of 10,000 us is 674 lines in a frame of 1245 from line 571. The
// sensor's term is 3.85 us, 2.64 us with the high-speed flag: 10,003 us is
// 674 lines with the one and 675 with the other. An exposure under one line
// starts at rows + 20; beyond the frame the frame is the exposure's lines + 1
// from line 0.
TEST(OlderFpga835Laws, FrameLengthAndStartLine)
{
    const OlderFpgaFamily& f = family835::kFamily;
    EXPECT_NEAR(static_cast<double>(OlderFpgaLineUs(1100, 74250)), 14.8148, 0.0001);
    const struct {
        unsigned long long ullExposure;
        float fTerm;
        int iLine, iClock;
        long long llVmax, llSsh1;
        int iFrameUs;
    } cases[] = {
        {10000, family835::kConstantUs, 1100, 74250, 1245, 571, 18433},
        {10003, family835::kConstantUs, 1100, 74250, 1245, 571, 18433},
        {10003, family835::kConstantHighSpeedUs, 1100, 74250, 1245, 570, 18432},
        {32, family835::kConstantUs, 1100, 37125, 1245, 1244, 36863},
        {100000, family835::kConstantUs, 1100, 74250, 6750, 0, 18433},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ullExposure << " us, " << c.fTerm << " us, " << c.iClock);
        const OlderFpgaShutter sh = OlderFpgaShutterLaw(f, c.ullExposure, 1224, c.iLine, c.iClock, c.fTerm);
        EXPECT_EQ(sh.llVmax, c.llVmax);
        EXPECT_EQ(sh.llSsh1, c.llSsh1);
        EXPECT_EQ(sh.iFrameTimeUs, c.iFrameUs);
        EXPECT_EQ(sh.iExpLines, static_cast<int>(c.llVmax - c.llSsh1 - 1));
    }
}

// The capture thread's frame: rows + 21 lines of the line length in
// line-clock units.
TEST(OlderFpga835Laws, CaptureFramePeriod)
{
    EXPECT_EQ(family835::CaptureFrameUs(1224, 2200, 74250), 18444);
    EXPECT_EQ(family835::CaptureFrameUs(1224, 4400, 37125), 36888);
    EXPECT_EQ(family835::CaptureFrameUs(1224, 1380, 148500), 11569);
}

} // namespace
