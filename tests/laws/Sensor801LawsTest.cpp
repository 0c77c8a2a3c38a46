// The 801 sensor's laws (families 801 and 826) with the families' worked
// numbers and without a camera; the same numbers are checked end to end
// through the simulator in tests/framebuffer/Family801Test.cpp and
// Family826Test.cpp. Run also as 32-bit programs: the single-precision
// steps must give the same lines there.
#include <gtest/gtest.h>

#include "framebuffer/families/Family801Data.h"
#include "framebuffer/families/Family826Data.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace sensor801_laws_test_file {

namespace {

using namespace sensor801;

// The three records go through the same sensor801 laws, so what differs between the read-outs
// comes from the record passed first.
const Readout& kTwoRows = family801::kTwoRows;
const Readout& kBin2x2 = family826::kBin2x2;
const Readout& kFull = family826::kFull;

TEST(Sensor801Laws, TimingByReadout)
{
    EXPECT_EQ(SensorHmax(kTwoRows, 1065), 3834);
    EXPECT_EQ(SensorHmax(kBin2x2, 936), 3863);
    EXPECT_EQ(SensorHmax(kFull, 940), 3878);
    // A line length too large for the register stops at 0xFFFE.
    EXPECT_EQ(SensorHmax(kFull, 0xFFFF), 0xFFFE);
    EXPECT_EQ(FrameTimeUs(kTwoRows, 2822, 1065, 20000), 75628);
    EXPECT_EQ(FrameTimeUs(kBin2x2, 2822, 936, 20000), 66469);
    EXPECT_EQ(FrameTimeUs(kFull, 5644, 940, 20000), 273365);
    // 1444 is half the 2822 rows (1411) and 33 more; the full read-out counts each row, 5644 and
    // 196 more.
    EXPECT_EQ(ShortestFrame(kTwoRows, 2822), 1444);
    EXPECT_EQ(ShortestFrame(kFull, 5644), 5840);
}

// Up to the frame time the frame keeps its shortest length and SSH1 moves; one microsecond later
// the exposure sets the length and SSH1 stays at its least value. So 75628 us gives 1444 lines
// with SSH1 25, and 75629 us gives 1435 with SSH1 5.
TEST(Sensor801Laws, ShutterAndVblk)
{
    const struct {
        const Readout* pReadout;
        unsigned long long ullUs;
        // iFrameUs repeats the FrameTimeUs results expected in TimingByReadout; change both
        // together.
        int iPkg, iFrameUs, iRows;
        long long llVmax, llSSH1;
        // -1 leaves VBLK unchecked for that row.
        int iVblk;
    } cases[] = {
        {&kTwoRows, 10000, 1065, 75628, 2822, 1444, 1257, -1},
        {&kTwoRows, 32, 1065, 75628, 2822, 1444, 1443, -1},
        {&kTwoRows, 75628, 1065, 75628, 2822, 1444, 25, -1},
        {&kTwoRows, 75629, 1065, 75628, 2822, 1435, 5, -1},
        {&kTwoRows, 1000000, 1065, 75628, 2822, 18794, 5, 0x43B0},
        {&kTwoRows, 5000000, 1065, 75628, 2822, 93911, 5, 0xFFFE},
        {&kBin2x2, 10000, 936, 66469, 2822, 1444, 1231, -1},
        {&kBin2x2, 1000000, 936, 66469, 2822, 21372, 5, 19906},
        {&kFull, 10000, 940, 273365, 5644, 5840, 5628, -1},
        {&kFull, 273366, 940, 273365, 5644, 5831, 15, -1},
        {&kFull, 1000000, 940, 273365, 5644, 21291, 15, 15585},
        {&kFull, 283365, 940, 273365, 5644, 6043, 15, 337},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ullUs);
        const Shutter s = ShutterLaw(*c.pReadout, c.ullUs, TimingUnitUs(*c.pReadout, c.iPkg, 20000), c.iFrameUs,
                                     c.iRows);
        EXPECT_EQ(s.llVmax, c.llVmax);
        EXPECT_EQ(s.llSSH1, c.llSSH1);
        EXPECT_EQ(s.iExpLines, c.llVmax - c.llSSH1 - 1);
        if (c.iVblk >= 0) {
            // VBLK is the frame length less a fixed count per read-out: 18794 - 1466 = 0x43B0, and
            // for the full read-out 21291 - 5706 = 15585. 93911 - 1466 passes 16 bits and gives
            // 0xFFFE.
            EXPECT_EQ(VblkOf(*c.pReadout, s.llVmax), c.iVblk);
        }
    }
    // 1444 - 1466 is -22, which ends at the same 0xFFFE as a value too large.
    EXPECT_EQ(VblkOf(kTwoRows, 1444), 0xFFFE) << "a negative difference";
}

// The code is 2048 x (1 - 10^(-gain / 200)), rounded down: 100 gives 1400. With two rows the high
// conversion gain takes over at 120 and the code restarts from 0; the full read-out has it from 0.
// Past 270 each digital step takes off 60: 391 - 120 - 60 = 211 gives 1867 with step 1.
TEST(Sensor801Laws, GainSplitByReadout)
{
    const struct {
        const Readout* pReadout;
        int iGain;
        bool bHigh;
        int iCode, iDigital;
    } cases[] = {
        {&kTwoRows, 100, false, 1400, 0}, {&kTwoRows, 119, false, 1527, 0}, {&kTwoRows, 120, true, 0, 0},
        {&kTwoRows, 390, true, 1956, 0},  {&kTwoRows, 391, true, 1867, 1},  {&kTwoRows, 570, true, 1956, 3},
        {&kFull, 0, true, 0, 0},          {&kFull, 270, true, 1956, 0},     {&kFull, 271, true, 1867, 1},
        {&kFull, 570, true, 1956, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iGain);
        const Gain g = GainLaw(*c.pReadout, c.iGain);
        EXPECT_EQ(g.bHighConversion, c.bHigh);
        EXPECT_EQ(g.iCode, c.iCode);
        EXPECT_EQ(g.iDigital, c.iDigital);
    }
}

TEST(Sensor801Laws, Window)
{
    const Window full = WindowLaw(kTwoRows, 0, 0, 4144, 2822);
    EXPECT_EQ(full.iStart, 48);
    EXPECT_EQ(full.iEnd, 4192);
    EXPECT_EQ(full.iCut, 0);
    // Columns shift by 48 (1104 + 48 = 1152) and the row is divided by 4 (868 / 4 = 217).
    const Window hd = WindowLaw(kTwoRows, 1104, 868, 1920, 1080);
    EXPECT_EQ(hd.iStart, 1152);
    EXPECT_EQ(hd.iEnd, 3072);
    EXPECT_EQ(hd.iPos, 217);
    EXPECT_EQ(hd.iCut, 352);
    // A width of 32 ends 36 columns after the start, not 32.
    EXPECT_EQ(WindowLaw(kTwoRows, 1104, 868, 32, 32).iEnd, 1152 + 36);
    // Binning halves the column before the shift, 2400 / 2 + 48 = 1248, and divides the row by 8.
    const Window binned = WindowLaw(kBin2x2, 2400, 800, 1000, 500);
    EXPECT_EQ(binned.iStart, 1248);
    EXPECT_EQ(binned.iPos, 100);
    // The full read-out shifts by 96 instead of 48.
    const Window fullReadout = WindowLaw(kFull, 0, 0, 8288, 5644);
    EXPECT_EQ(fullReadout.iStart, 96);
    EXPECT_EQ(fullReadout.iEnd, 8384);
    EXPECT_EQ(fullReadout.iCut, 0);
}

} // namespace

} // namespace sensor801_laws_test_file
