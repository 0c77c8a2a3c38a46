// The frame-buffer skeleton's laws with the worked numbers of set B, without
// a camera: read-out mode table, gain law, shutter law, bandwidth law, the
// sensor's line length, the window sizes and the start-up tables (what only
// the families with register layouts of their own need is in
// SetBLayoutLawsTest.cpp). The same numbers are checked end to end through
// the simulator in tests/framebuffer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framebuffer/FrameBufferLaws.h"
#include "framebuffer/families/Family802Data.h"
#include "framebuffer/families/Family805Data.h"
#include "framebuffer/families/Family810Data.h"
#include "framebuffer/families/Family821Data.h"
#include "framebuffer/families/Family842Data.h"

namespace {

const FrameBufferFamily& k802 = family802::kFamily;
const FrameBufferFamily& k805 = family805::kFamily;
const FrameBufferFamily& k842 = family842::kFamily;
const FrameBufferFamily& k810 = family810::kFamily;
const FrameBufferFamily& k821 = family821::kFamily;

// High speed is asked through InitSensorMode's argument and serves 8-bit
// output only; the hardware-bin read-out wins over both.
TEST(SetBLaws, ReadoutModeTableAndModeValues)
{
    for (const FrameBufferFamily* f : {&k802, &k805, &k842, &k810, &k821}) {
        SCOPED_TRACE(f->pszName);
        EXPECT_EQ(ReadoutMode(*f, true, true, true, true), FB_MODE_HARDWARE_BIN);
        EXPECT_EQ(ReadoutMode(*f, false, true, false, false), FB_MODE_HIGH_SPEED);
        EXPECT_EQ(ReadoutMode(*f, false, true, true, true), FB_MODE_NORMAL);
        EXPECT_EQ(ReadoutMode(*f, false, false, true, false), FB_MODE_NORMAL);
    }
    struct Case {
        const FrameBufferFamily* pFamily;
        int iMode, iSkip, iBlank, iPkgMin;
    } cases[] = {
        {&k802, FB_MODE_HARDWARE_BIN, 4, 30, 119}, {&k802, FB_MODE_HIGH_SPEED, 2, 60, 119},
        {&k802, FB_MODE_NORMAL, 2, 60, 143},       {&k805, FB_MODE_HARDWARE_BIN, 4, 30, 92},
        {&k805, FB_MODE_HIGH_SPEED, 2, 60, 123},   {&k805, FB_MODE_NORMAL, 2, 60, 192},
        {&k842, FB_MODE_HARDWARE_BIN, 1, 30, 82},  {&k842, FB_MODE_HIGH_SPEED, 1, 60, 197},
        {&k842, FB_MODE_NORMAL, 1, 60, 234},       {&k810, FB_MODE_HARDWARE_BIN, 4, 30, 119},
        {&k810, FB_MODE_HIGH_SPEED, 0, 0, 119},    {&k810, FB_MODE_NORMAL, 0, 0, 848},
        {&k821, FB_MODE_HARDWARE_BIN, 4, 30, 119}, {&k821, FB_MODE_HIGH_SPEED, 0, 60, 119},
        {&k821, FB_MODE_NORMAL, 0, 60, 306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pFamily->pszName) + " mode " + std::to_string(c.iMode));
        const FrameBufferMode& m = c.pFamily->aModes[c.iMode];
        EXPECT_EQ(m.iSkipLines, c.iSkip);
        EXPECT_EQ(m.iBlankLines, c.iBlank);
        EXPECT_EQ(m.iPkgMin, c.iPkgMin);
        EXPECT_EQ(m.iPkgMin16, c.iPkgMin);
        EXPECT_EQ(m.bAdcFull, c.iMode == FB_MODE_NORMAL);
    }
}

TEST(SetBLaws, GainLaw)
{
    struct Case {
        const FrameBufferFamily* pFamily;
        int iGain;
        bool bHigh;
        int iCode;
    } cases[] = {
        {&k802, 0, false, 0},   {&k802, 169, false, 56}, {&k802, 170, true, 30},
        {&k802, 380, true, 100}, {&k802, 600, true, 173}, {&k805, 0, false, 0},
        {&k805, 251, false, 83}, {&k805, 252, true, 34},  {&k805, 600, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pFamily->pszName) + " gain " + std::to_string(c.iGain));
        const GainSetting g = GainLaw(c.pFamily->gain, c.iGain);
        EXPECT_EQ(g.bHighConversion, c.bHigh);
        EXPECT_EQ(g.iCode, c.iCode);
    }
    EXPECT_EQ(k802.gain.usCodeReg, 0x3070);
    EXPECT_EQ(k805.gain.usCodeReg, 0x3070);
}

// 802 full frame (2608 x 1984, 60 blank lines): a 7.15 us line, 2044 lines,
// a frame of 14614 us. 805 full frame (2704 x 1536): a 9.6 us line, 1596
// lines, a frame of 15321 us.
TEST(SetBLaws, ShutterLawWorkedNumbers)
{
    struct Case {
        const char* pszName;
        const FrameBufferFamily* pFamily;
        unsigned long long timingUs;
        int iPkg, iFrameUs;
        bool bHardBin;
        long long rows;
        int iBlank;
        long long vmax, ssh1;
        int iExpLines;
    } cases[] = {
        {"802 10 ms", &k802, 10000, 143, 14614, false, 1984, 60, 2044, 638, 1400},
        {"802 32 us", &k802, 32, 143, 14614, false, 1984, 60, 2044, 2032, 6},
        {"802 the frame time", &k802, 14614, 143, 14614, false, 1984, 60, 2044, 8, 2030},
        {"802 20 ms", &k802, 20000, 143, 14614, false, 1984, 60, 2805, 8, 2791},
        // Long-exposure mode: the sensor runs frames of the frame time plus 10 ms.
        {"802 long exposure", &k802, 14614 + 10000, 143, 14614, false, 1984, 60, 3450, 8, 3436},
        // Hardware bin 2 at 1304 x 992: base 2 x (992 + 30) lines, no addition.
        {"802 hardware bin", &k802, 1000, 119, 6080, true, 992, 30, 2044, 2044 - 168 - 8, 168 + 2},
        {"802 hardware bin beyond the frame", &k802, 10000, 119, 6080, true, 992, 30, 1680 + 1108, 8,
         1680 + 1108 - 14},
        {"805 10 ms", &k805, 10000, 192, 15321, false, 1536, 60, 1596, 547, 1043},
        {"805 32 us", &k805, 32, 192, 15321, false, 1536, 60, 1596, 1585, 5},
        {"805 20 ms", &k805, 20000, 192, 15321, false, 1536, 60, 2091, 8, 2077},
        {"805 long exposure", &k805, 15321 + 10000, 192, 15321, false, 1536, 60, 2645, 8, 2631},
        {"805 hardware bin", &k805, 1000, 92, 3670, true, 768, 30, 1596, 1596 - 217 - 8, 217 + 2},
        // 842 full frame (3864 x 2192): an 11.7 us line, 2252 lines, a frame of 26348 us.
        {"842 10 ms", &k842, 10000, 234, 26348, false, 2192, 60, 2252, 1390, 856},
        {"842 32 us", &k842, 32, 234, 26348, false, 2192, 60, 2252, 2242, 4},
        {"842 the frame time", &k842, 26348, 234, 26348, false, 2192, 60, 2252, 8, 2238},
        {"842 30 ms", &k842, 30000, 234, 26348, false, 2192, 60, 2572, 8, 2558},
        // 810 full frame (1920 x 1080, no blank lines): a 42.4 us line, a frame of 45792 us.
        {"810 10 ms", &k810, 10000, 848, 45792, false, 1080, 0, 1080, 837, 237},
        // 821 full frame (4000 x 3000): a 15.3 us line, 3060 lines, a frame of 46818 us.
        {"821 10 ms", &k821, 10000, 306, 46818, false, 3000, 60, 3060, 2399, 655},
        {"821 20 ms", &k821, 20000, 306, 46818, false, 3000, 60, 3060, 1745, 1309},
        {"821 100 ms", &k821, 100000, 306, 46818, false, 3000, 60, 6543, 8, 6529},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const float lineUs = static_cast<float>(c.iPkg) * 1000.0f / 20000.0f;
        const ShutterSetting s =
            ShutterLaw(c.pFamily->shutter, {c.timingUs, lineUs, c.iFrameUs, c.bHardBin, c.rows, c.iBlank});
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llSSH1, c.ssh1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

TEST(SetBLaws, BandwidthLawWorkedNumbers)
{
    BandwidthInput in{};
    in.llRows = 1984;
    in.iBlankLines = 60;
    in.iSensorClkKHz = 20000;
    in.iPkgMin = 143;

    // With the DDR buffer: the shortest line, the FPGA at the percent of the link.
    in.bDdr = true;
    in.iPercent = in.iLinePercent = 100;
    in.iRate = 400000;
    BandwidthSetting b = BandwidthLaw(k802, in);
    EXPECT_EQ(b.iLine, 143);
    EXPECT_FLOAT_EQ(b.fFpgaPercent, 100.0f);
    // Automatic bandwidth on a USB 2 host starts at 80 %: about 8.654 % of the FPGA's rate.
    in.iPercent = in.iLinePercent = 80;
    in.iRate = 43272;
    EXPECT_NEAR(BandwidthLaw(k802, in).fFpgaPercent, 8.654f, 0.001f);

    // Without the buffer, USB 3, 8-bit full frame: 126 clocks needed, below
    // the 143 minimum, so 143 for 80 %: 178; at 100 %: 143. No 90 % cap of
    // 16-bit frames: RAW16 at 100 % keeps its percent.
    in.bDdr = false;
    in.iRate = 400000;
    in.iMaxDataSize = 400000;
    in.llFrameBytes = 2608LL * 1984;
    EXPECT_EQ(BandwidthLaw(k802, in).iLine, 178);
    in.iPercent = in.iLinePercent = 100;
    EXPECT_EQ(BandwidthLaw(k802, in).iLine, 143);
    EXPECT_EQ(k802.iCap16Pixels, 0);
    EXPECT_EQ(k805.iCap16Pixels, 0);
    EXPECT_FLOAT_EQ(BandwidthLaw(k802, in).fFpgaPercent, 100.0f);
}

TEST(SetBLaws, SensorLineLength)
{
    EXPECT_EQ(SensorLineLength(k802, 143), 0x109);
    EXPECT_EQ(SensorLineLength(k802, 119), 0xDC);
    EXPECT_EQ(SensorLineLength(k805, 192), 356);
    EXPECT_EQ(SensorLineLength(k805, 123), 228);
    EXPECT_EQ(SensorLineLength(k805, 92), 170);
    EXPECT_EQ(k802.usHmaxReg, 0x302C);
    EXPECT_EQ(SensorLineLength(k842, 234), 434);
    EXPECT_EQ(SensorLineLength(k842, 197), 365);
    EXPECT_EQ(SensorLineLength(k842, 82), 152);
    EXPECT_EQ(SensorLineLength(k810, 848), 1574);
    EXPECT_EQ(SensorLineLength(k810, 119), 0xDC);
    EXPECT_EQ(SensorLineLength(k821, 306), 568);
}

// What the record says of the window and the long exposure: the hardware-bin
// window of 802 counts 4 x (rows + skip lines) lines, that of 805 2 x; both
// end a long exposure's wait 225 ms early and receive no triggered frames.
TEST(SetBLaws, WindowAndThreadValues)
{
    EXPECT_EQ(k802.window.iHardBinRowsMul * (992 + k802.aModes[FB_MODE_HARDWARE_BIN].iSkipLines), 3984);
    EXPECT_EQ(k805.window.iHardBinRowsMul * (768 + k805.aModes[FB_MODE_HARDWARE_BIN].iSkipLines), 1544);
    for (const FrameBufferFamily* f : {&k802, &k805}) {
        SCOPED_TRACE(f->pszName);
        EXPECT_EQ(f->iLongExpLeadMs, 225);
        EXPECT_FALSE(f->bTriggerReadout);
        EXPECT_EQ(f->window.startPosBeforeHold.iCount, 0);
        EXPECT_EQ(f->shutter.iBaseAddHardBin, 0);
        // Before the first read-out choice: the normal read-out's values.
        EXPECT_EQ(f->iLoadPkgMin, f->aModes[FB_MODE_NORMAL].iPkgMin);
        EXPECT_EQ(f->iLoadBlankLines, 60);
        EXPECT_EQ(f->iLoadSkipLines, 2);
    }
    EXPECT_EQ(k802.iLoadPkgMin, 143);
    EXPECT_EQ(k805.iLoadPkgMin, 192);
}

// The start-up tables keep the rows the sensor's description gives, at their
// places; no row is a pause and every value fits a byte.
TEST(SetBLaws, StartupTablesKeepTheirKnownRows)
{
    struct Row {
        int iIndex;
        unsigned short reg, value;
    };
    struct Case {
        const FrameBufferFamily* pFamily;
        int iCount;
        std::vector<Row> vRows;
    } cases[] = {
        {&k802, 206,
         {{0, 0x3000, 0x00}, {1, 0x3001, 0x00}, {2, 0x3002, 0x01}, {3, 0x3014, 0x04}, {4, 0x3015, 0x04},
          {5, 0x3018, 0x04}, {200, 0x456B, 0x06}, {201, 0x456C, 0x06}, {202, 0x456D, 0x06}, {203, 0x456E, 0x06},
          {204, 0x456F, 0x06}, {205, 0x4570, 0x06}}},
        {&k805, 101,
         {{0, 0x3014, 0x01}, {1, 0x3015, 0x05}, {2, 0x30A4, 0xA0}, {3, 0x3412, 0x01}, {4, 0x3460, 0x21},
          {5, 0x3492, 0x08}, {6, 0x3B1D, 0x17}, {94, 0x4E30, 0x01}, {95, 0x4E31, 0x00}, {96, 0x4E32, 0x03},
          {97, 0x4E33, 0x02}, {98, 0x3409, 0x00}, {99, 0x340B, 0x00}, {100, 0x3458, 0x00}}},
        {&family842::kFamily, 146,
         {{0, 0x3003, 0x01}, {4, 0x300B, 0x00}, {5, 0x301C, 0x00}, {6, 0x3022, 0x00}, {10, 0x3028, 0x4C},
          {11, 0x3029, 0x04}, {15, 0x3033, 0x05}, {52, 0x3701, 0x03}, {145, 0x4074, 0x01}}},
        {&family810::kFamily, 135,
         {{0, 0x03FE, 0xF0}, {2, 0x03FE, 0xF0}, {3, 0x03FE, 0x00}, {4, 0x03F2, 0x00}, {12, 0x03FC, 0x8E},
          {21, 0x0D03, 0x02}, {22, 0x0D04, 0x02}, {23, 0x0D05, 0x04}, {24, 0x0D06, 0x4C}, {29, 0x000B, 0x00},
          {30, 0x000C, 0x02}, {31, 0x0D0D, 0x04}, {32, 0x0D0E, 0x40}, {33, 0x000F, 0x07}, {34, 0x0010, 0x90},
          {132, 0x0229, 0x05}, {134, 0x023E, 0x99}}},
        {&family821::kFamily, 302,
         {{0, 0x0136, 0x18}, {1, 0x0137, 0x00}, {2, 0x3C7E, 0x01}, {3, 0x3C7F, 0x05}, {190, 0x0112, 0x0A},
          {191, 0x0113, 0x0A}, {192, 0x0114, 0x03}, {299, 0x4034, 0x01}, {300, 0x4035, 0xF0}, {301, 0x0100, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pFamily->pszName);
        const RegList& t = c.pFamily->startup;
        ASSERT_EQ(t.iCount, c.iCount);
        for (const Row& r : c.vRows) {
            EXPECT_EQ(t.pEntries[r.iIndex].reg, r.reg) << r.iIndex;
            EXPECT_EQ(t.pEntries[r.iIndex].value, r.value) << r.iIndex;
        }
        for (const REG_ENTRY& e : t) {
            EXPECT_NE(e.reg, REG_PAUSE);
            EXPECT_LT(e.value, 0x100);
        }
    }
    // 802 presets the registers the operations own later.
    const std::vector<std::pair<unsigned short, unsigned short>> presets = {
        {0x301B, 0}, {0x3022, 1}, {0x3023, 1}, {0x3028, 0xE0}, {0x3029, 0x07}, {0x302C, 0xCA}, {0x302D, 0x04},
        {0x3030, 0}, {0x303E, 0x30}, {0x303F, 0x0A}, {0x3040, 3}, {0x3046, 0xAC}, {0x3047, 0x07}, {0x3050, 4},
        {0x3070, 0}, {0x3075, 0}, {0x30DC, 0x32}, {0x30DD, 0x40}};
    for (const auto& [reg, value] : presets) {
        int found = 0;
        for (const REG_ENTRY& e : k802.startup) {
            if (e.reg == reg) {
                found++;
                EXPECT_EQ(e.value, value) << std::hex << reg;
            }
        }
        EXPECT_EQ(found, 1) << std::hex << reg;
    }
}

} // namespace
