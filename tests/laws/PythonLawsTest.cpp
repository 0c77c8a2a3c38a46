// The PYTHON-sensor layer's laws with the worked numbers of family 803,
// without a camera: timing geometry, row and frame time in both read-outs,
// the frame-period value on both hosts, gain words, window registers and the
// start's alignment. The single-precision steps (the row time in
// microseconds, the frame-period value converted to single precision before
// it is truncated) must give these numbers in the 32-bit build too (CI runs
// this program under qemu-i386).
#include <gtest/gtest.h>

#include "common/RegionStart.h"
#include "python/PythonLaws.h"
#include "python/families/Family803Data.h"

namespace {

const PythonFamily& k803 = family803::kFamily;

// Columns count 16 more than the window, except with the hardware-bin flag;
// the row time follows the read-out; the frame time rows x row time + 50 us.
TEST(PythonLaws, RowAndFrameTime)
{
    struct Case {
        bool bHardBin, bHighSpeed;
        int iWidth, iHeight;
        long long llColumns, llRowNs;
        int iFrameUs;
    } cases[] = {
        {false, false, 640, 480, 656, 3277, 1622}, // full frame, normal
        {false, true, 640, 480, 656, 2333, 1169},  // zero row overhead
        {true, false, 640, 480, 640, 3222, 1596},  // hardware-bin flag: no extra columns
        {false, false, 480, 360, 496, 2722, 1029},
        {false, true, 64, 2, 80, 1260, 52},        // the high-speed floor
        {false, false, 8, 2, 24, 1083, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iWidth << " x " << c.iHeight << " hard " << c.bHardBin << " hs "
                                        << c.bHighSpeed);
        const PythonGeometry g = PythonTimingGeometry(k803, c.bHardBin, 1, c.iWidth, c.iHeight);
        EXPECT_EQ(g.llColumns, c.llColumns);
        EXPECT_EQ(g.llRows, c.iHeight);
        const long long rowNs = PythonRowTimeNs(k803, g.llColumns, c.bHighSpeed);
        EXPECT_EQ(rowNs, c.llRowNs);
        EXPECT_EQ(PythonFrameTimeUs(k803, g.llRows, rowNs), c.iFrameUs);
    }
}

// The frame period for a bandwidth: on a USB 2 host the link's frames (two
// bytes a pixel of 16-bit output), on a USB 3 host the sensor's; at 100 %
// the register holds the frame time less the sensor's fixed 50 us.
TEST(PythonLaws, FramePeriodValue)
{
    // 480 x 360 RAW8 on USB 2 at 80 %: 43,000,000 / 360 / 496 = 240 frames.
    const PythonGeometry g = PythonTimingGeometry(k803, false, 1, 480, 360);
    const float fps = PythonMaxFps(1029);
    EXPECT_EQ(PythonUsb2Fps(k803, fps, g.llRows, g.llColumns, 1), 240);
    EXPECT_EQ(PythonFramePeriodValue(k803, 240, 80), 5158);
    EXPECT_EQ(PythonUsb2Fps(k803, fps, g.llRows, g.llColumns, 2), 120);
    EXPECT_EQ(PythonFramePeriodValue(k803, 120, 80), 10366);

    // Full frame on USB 3: the frame time's rate, back to the frame time.
    for (int frameUs : {1622, 1169, 1596, 1029}) {
        SCOPED_TRACE(frameUs);
        EXPECT_EQ(PythonFramePeriodValue(k803, PythonMaxFps(frameUs), 100), frameUs - 50);
    }
    EXPECT_EQ(PythonFramePeriodValue(k803, PythonMaxFps(1622), 40), 4005);
    // A rate the USB 2 link cannot give is the sensor's.
    EXPECT_EQ(PythonUsb2Fps(k803, 100.7f, g.llRows, g.llColumns, 1), 100);
}

TEST(PythonLaws, GainWords)
{
    struct Case {
        int iGain;
        bool bHighSpeed;
        int iStage, iDigital;
    } cases[] = {
        {0, false, 0x1E3, 0x80},  {15, false, 0x1E3, 0xF8}, {16, false, 0x1E1, 0x80}, {100, false, 0x1E1, 0x320},
        {0, true, 0x1E1, 0x80},   {15, true, 0x1E1, 0xF8},  {16, true, 0x1E4, 0x80},  {100, true, 0x1E4, 0x320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.iGain << " hs " << c.bHighSpeed);
        const PythonGainWords w = PythonGain(k803, c.iGain, c.bHighSpeed);
        EXPECT_EQ(w.iStage, c.iStage);
        EXPECT_EQ(w.iDigital, c.iDigital);
    }
}

TEST(PythonLaws, WindowRegistersAndStart)
{
    const PythonWindowWords full = PythonWindow(0, 0, 640, 480);
    EXPECT_EQ(full.usColumns, 0x5100);
    EXPECT_EQ(full.usFirstRow, 0);
    EXPECT_EQ(full.usLastRow, 0x1DF);
    const PythonWindowWords part = PythonWindow(80, 60, 480, 360);
    EXPECT_EQ(part.usColumns, 0x470A);
    EXPECT_EQ(part.usFirstRow, 0x3C);
    EXPECT_EQ(part.usLastRow, 0x1A3);

    EXPECT_EQ(StepStart(-3, k803.iStartXAlign), 0);
    EXPECT_EQ(StepStart(7, k803.iStartYAlign), 6);
    EXPECT_EQ(StepStart(630, k803.iStartXAlign), 624);
    EXPECT_EQ(StepStart(31, k803.iStartXAlign), 16);
}

// The stages as the sensor takes them: the start-up's 206 writes (111 field
// writes) in 317 control transfers, a program switch writes every pointer.
TEST(PythonLaws, StageCounts)
{
    using namespace python;
    const PythonStage startUp[] = {kSoftReset,   kClockManagement1, kClockManagement2, kRequiredUploads,
                                   kSoftPowerUp, kCdsLead,          kNrotReadout};
    int writes = 0, fields = 0, transfers = 0;
    for (const PythonStage& s : startUp) {
        writes += PythonFieldWrites(s) + PythonWholeWrites(s);
        fields += PythonFieldWrites(s);
        transfers += PythonTransfers(s);
    }
    EXPECT_EQ(writes, 206);
    EXPECT_EQ(fields, 111);
    EXPECT_EQ(transfers, 317);
}

} // namespace
