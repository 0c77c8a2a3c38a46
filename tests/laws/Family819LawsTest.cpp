// Family 819's laws without a camera: the line length the USB budget allows
// (f1h) on each board and edition, the exposure setter's frame time with the
// 13.73 us term, frame length and shutter line with the exposure less that
// term counted in lines, the old board's line ladder, the longest exposure
// the old board can time and the new board's extra sleep. The single-
// precision steps must give these numbers in the 32-bit build too (CI runs
// this program under qemu-i386).
#include <gtest/gtest.h>

#include "olderfpga/families/Family819Data.h"

namespace {

using namespace family819;

// USB 3 host, 80 %: the new board's full frame hits the shortest line (230 ->
// 287), the Mini's USB 2 budget gives f1h 43.38 us, 867 clocks at 20000 kHz,
// 1083 at 80 %; the old board at 74250 kHz and 16-bit output.
TEST(Family819Laws, LineForTheBandwidth)
{
    const struct {
        int iRate;
        bool bOut16;
        long long llRows, llColumns;
        int iClock, iShortest, iPercent, iPkg;
        float fF1h;
    } cases[] = {
        {kUsb3Rate, false, 1216, 1936, kNewClockKHz, 0xE6, 80, 287, 4.876f},
        {kUsb2Rate, false, 1216, 1936, kNewSlowClockKHz, 780, 80, 1083, 43.384f},
        {kUsb3Rate, false, 480, 640, kNewClockKHz, 0xE6, 80, 287, 1.539f},
        {kUsb3Rate, true, 1216, 1936, kOldClockKHz, 0x1CE, 100, 724, 9.753f},
        {kUsb2Rate, false, 1216, 1936, kOldClockKHz, 0x1CE, 40, 8052, 43.384f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.llColumns << " x " << c.llRows << " at " << c.iClock << " kHz, "
                                        << c.iPercent << " %");
        const BandwidthLine line = LineForBandwidth(c.iRate, c.bOut16, c.llRows, c.llColumns, c.iClock, c.iShortest,
                                                    c.iPercent);
        EXPECT_EQ(line.iPkg, c.iPkg);
        EXPECT_NEAR(line.fF1hUs, c.fF1h, 0.005f);
    }
    // The Pro's output percent at 80 % on a USB 3 host.
    EXPECT_FLOAT_EQ(FpgaPercent(80, kUsb3Rate), 77.0f);
}

// Line 287 at 37125 kHz (7.7306 us): the full frame is 1254 lines + 13.73 us
// = 9707 us. 10,000 us is beyond it: (10000 - 13.73) / 7.7306 = 1291 lines,
// frame 1301, shutter 10. Within the frame the shutter is the frame less the
// lines, at least 10; an exposure shorter than a line gives R + 37.
TEST(Family819Laws, FrameTimeFrameLengthAndShutter)
{
    const float line = LineUs(287, kNewClockKHz);
    const int frame = ExposureFrameTimeUs(line, 1216);
    EXPECT_EQ(frame, 9707);
    const struct {
        unsigned long long ullUs;
        long long llVmax, llSsh1;
    } cases[] = {
        {10000, 1301, 10},          // beyond the frame
        {5000, 1254, 1254 - 645},   // (5000 - 13.73) / 7.7306 = 645 lines
        {20, 1254, 1253},           // shorter than a line: one line
        {9707, 1254, 10},           // 1253 lines: the shutter floor
        {3999999, 517429, 10},      // the new board's longest short exposure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullUs);
        const Shutter s = ShutterOf(c.ullUs, 1216, line, frame, true);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSsh1, c.llSsh1);
    }
    // The old board's frame length has 16 bits.
    EXPECT_EQ(ShutterOf(3999999, 1216, line, frame, false).llVmax, 0xFFFF);
}

// The old board's long exposure: line 2048 at 13920 kHz is 147.13 us; the
// ladder by exposure; 300 s at 0xFFFF clocks is 63,721 lines; the longest
// exposure it can time is 0xFFFF lines of 0xFFFF clocks, about 308 s, and
// the exposure an edition takes stops there on the old board only.
TEST(Family819Laws, OldBoardLongExposure)
{
    EXPECT_NEAR(LineUs(2048, kOldLongClockKHz), 147.13f, 0.005f);
    const struct {
        unsigned long long ullUs;
        int iLine;
    } ladder[] = {{400000, 2048},      {8999999, 2048},    {9000000, 4096},     {17999999, 4096},
                  {18000000, 8192},    {35999999, 8192},   {36000000, 0x4000},  {71999999, 0x4000},
                  {72000000, 0x8000},  {143999999, 0x8000}, {144000000, 0xFFFF}, {300000000, 0xFFFF}};
    for (const auto& c : ladder)
        EXPECT_EQ(OldLongLine(c.ullUs), c.iLine) << c.ullUs;

    const float longest = LineUs(0xFFFF, kOldLongClockKHz);
    const Shutter s300 = ShutterOf(300000000, 1216, longest, 0, false);
    EXPECT_EQ(s300.llSsh1, 10);
    EXPECT_EQ(s300.llVmax, 63721 + 10);
    EXPECT_EQ(kOldLongestUs, 308537085ULL);
    EXPECT_EQ(ShutterOf(kOldLongestUs, 1216, longest, 0, false).llVmax, 0xFFFF);

    EXPECT_EQ(AcceptedExposure(400000000, 32, 2000000000, true), 400000000ULL);
    EXPECT_EQ(AcceptedExposure(400000000, 32, 2000000000, false), kOldLongestUs);
    EXPECT_EQ(AcceptedExposure(400000000, 32, 300000000, true), 300000000ULL);
    EXPECT_EQ(AcceptedExposure(1ULL << 32, 32, 300000000, true), 300000000ULL);
    EXPECT_EQ(AcceptedExposure(10, 32, 300000000, false), 32ULL);
}

// The new board's extra sleep after the host's wait, by the exposure.
TEST(Family819Laws, ExtraSleepOfTheNewBoard)
{
    const struct {
        unsigned long long ullUs;
        unsigned int uMs;
    } cases[] = {{1000999, 0},    {1001000, 200},   {29999999, 200},   {30000000, 400},
                 {99999999, 400}, {100000000, 800}, {199999999, 800},  {200000000, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(ExtraSleepMs(c.ullUs), c.uMs) << c.ullUs;
}

// The editions' rules follow their records.
TEST(Family819Laws, EditionRules)
{
    EXPECT_EQ(&RulesOf(kMM), &kPlainRules);
    EXPECT_EQ(&RulesOf(kMC_C), &kPlainRules);
    EXPECT_EQ(&RulesOf(kMM_Pro), &kProRules);
    EXPECT_EQ(&RulesOf(kMC_Pro), &kProRules);
    EXPECT_EQ(&RulesOf(kMM_Mini), &kMiniRules);
    EXPECT_EQ(NormalClock(kPlainRules, true), 37125);
    EXPECT_EQ(NormalClock(kProRules, true), 20000);
    EXPECT_EQ(NormalClock(kProRules, false), 74250);
    EXPECT_EQ(ShortestLine(kPlainRules, false, true), 0x168);
    EXPECT_EQ(ShortestLine(kPlainRules, true, false), 0xE6);
    EXPECT_EQ(ShortestLine(kProRules, false, false), 0x7D);
    EXPECT_EQ(ShortestLine(kMiniRules, true, true), 780);
}

} // namespace
