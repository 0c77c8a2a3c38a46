// The frame-buffer skeleton's laws with the worked numbers of the set-B
// families with register layouts of their own (842, 810 and 821), without a
// camera: the gain without a conversion switch and the CCS gain, the window
// height of family 842, the pair order of family 810, the shutter values, the
// sensor line lengths and the start-up tables. The same numbers are checked
// end to end through the simulator in tests/families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CcsGainLaw.h"
#include "common/SensorPort.h"
#include "framebuffer/FrameBufferLaws.h"
#include "setB/Family802Data.h"
#include "setB/Family810Data.h"
#include "setB/Family821Data.h"
#include "setB/Family842Data.h"

namespace {

const FrameBufferFamily& k842 = family842::kFamily;
const FrameBufferFamily& k810 = family810::kFamily;
const FrameBufferFamily& k821 = family821::kFamily;

// Family 842: gain / 3 at every gain, never the high conversion gain.
TEST(SetBLayoutLaws, GainWithoutConversionSwitch)
{
    EXPECT_TRUE(k842.gain.bNoConversionGain);
    EXPECT_EQ(k842.gain.usCodeReg, 0x3090);
    for (const auto& [gain, code] : std::vector<std::pair<int, int>>{{0, 0}, {169, 56}, {170, 56}, {599, 199}, {600, 200}}) {
        SCOPED_TRACE(gain);
        const GainSetting g = GainLaw(k842.gain, gain);
        EXPECT_FALSE(g.bHighConversion);
        EXPECT_EQ(g.iCode, code);
    }
    // Family 810 has family 802's switch at 170 with the subtrahend 80.
    EXPECT_EQ(GainLaw(k810.gain, 169).iCode, 56);
    EXPECT_TRUE(GainLaw(k810.gain, 170).bHighConversion);
    EXPECT_EQ(GainLaw(k810.gain, 170).iCode, 30);
    EXPECT_EQ(GainLaw(k810.gain, 600).iCode, 173);
}

// 1024 / (1024 - A) = 10^(gain / 200) up to 64, the digital gain above.
TEST(SetBLayoutLaws, CcsGain)
{
    struct Case {
        int iGain, iAnalogue, iWhole, iFrac;
    } cases[] = {
        {0, 0, 1, 0},       {200, 921, 1, 0},   {361, 1007, 1, 0}, {362, 0x3F0, 1, 0},
        {400, 0x3F0, 1, 142}, {600, 0x3F0, 15, 158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        const CcsGainSetting g = CcsGainLaw(c.iGain);
        EXPECT_EQ(g.iAnalogue, c.iAnalogue);
        EXPECT_EQ(g.iDigitalWhole, c.iWhole);
        EXPECT_EQ(g.iDigitalFrac, c.iFrac);
    }
}

// Family 842's window counts twice the rows raised to the multiple of 4 above,
// plus the skip line; family 810's is the rows as they are; 802's keeps the
// rows raised to a multiple of 4.
TEST(SetBLayoutLaws, NormalWindowHeight)
{
    EXPECT_EQ(NormalWindowHeight(k842.window, 2192, 1), 4389);
    EXPECT_EQ(NormalWindowHeight(k842.window, 2190, 1), 4385);
    EXPECT_EQ(NormalWindowHeight(k842.window, 731, 1), 1465);
    EXPECT_EQ(NormalWindowHeight(k810.window, 1080, 0), 1080);
    EXPECT_EQ(NormalWindowHeight(k810.window, 801, 0), 801);
    EXPECT_EQ(NormalWindowHeight(family802::kFamily.window, 1984, 2), 1986);
    EXPECT_EQ(NormalWindowHeight(family802::kFamily.window, 1001, 2), 1006);
}

// Family 810's pairs hold the high byte at the lower register and are
// written low byte first; so is family 821's coarse integration time.
TEST(SetBLayoutLaws, HighByteAtLowerPairs)
{
    const SplitValue ssh1 = SplitHighAtLower(0x0D03, 837, 2);
    ASSERT_EQ(ssh1.iCount, 2);
    EXPECT_EQ(ssh1.aWrites[0].reg, 0x0D04);
    EXPECT_EQ(ssh1.aWrites[0].value, 0x45);
    EXPECT_EQ(ssh1.aWrites[1].reg, 0x0D03);
    EXPECT_EQ(ssh1.aWrites[1].value, 0x03);
    const SplitValue lines = SplitHighAtLower(0x0202, 655, 2);
    EXPECT_EQ(lines.aWrites[0].reg, 0x0203);
    EXPECT_EQ(lines.aWrites[0].value, 0x8F);
    EXPECT_EQ(lines.aWrites[1].reg, 0x0202);
    EXPECT_EQ(lines.aWrites[1].value, 0x02);
    EXPECT_EQ(RegisterValueMax(2), 0xFFFFul);
    EXPECT_EQ(RegisterValueMax(3), 0xFFFFFFul);

    EXPECT_TRUE(k810.window.bHighByteAtLower);
    EXPECT_EQ(k810.usSSH1Reg, 0x0D03);
    EXPECT_EQ(k810.iShutterBytes, 2);
    EXPECT_TRUE(k810.bShutterHighAtLower);
    EXPECT_FALSE(k810.bShutterExpLines);
    EXPECT_EQ(k821.usSSH1Reg, 0x0202);
    EXPECT_TRUE(k821.bShutterExpLines);
}

// Full frames with the DDR buffer: 842 11.7 us lines, 2252 lines, a frame of
// 26348 us; 810 42.4 us, 1080 lines, 45792 us; 821 15.3 us, 3060 lines, 46818 us.
TEST(SetBLayoutLaws, ShutterWorkedNumbers)
{
    struct Case {
        const char* pszName;
        const FrameBufferFamily* pFamily;
        unsigned long long timingUs;
        int iPkg, iFrameUs;
        long long rows;
        int iBlank;
        long long vmax, ssh1;
        int iExpLines;
    } cases[] = {
        {"842 10 ms", &k842, 10000, 234, 26348, 2192, 60, 2252, 1390, 856},
        {"842 32 us", &k842, 32, 234, 26348, 2192, 60, 2252, 2242, 4},
        {"842 the frame time", &k842, 26348, 234, 26348, 2192, 60, 2252, 8, 2238},
        {"842 30 ms", &k842, 30000, 234, 26348, 2192, 60, 2572, 8, 2558},
        {"810 10 ms", &k810, 10000, 848, 45792, 1080, 0, 1080, 837, 237},
        {"821 10 ms", &k821, 10000, 306, 46818, 3000, 60, 3060, 2399, 655},
        {"821 20 ms", &k821, 20000, 306, 46818, 3000, 60, 3060, 1745, 1309},
        {"821 100 ms", &k821, 100000, 306, 46818, 3000, 60, 6543, 8, 6529},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const float lineUs = static_cast<float>(c.iPkg) * 1000.0f / 20000.0f;
        const ShutterSetting s = ShutterLaw(c.pFamily->shutter, {c.timingUs, lineUs, c.iFrameUs, false, c.rows, c.iBlank});
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llSSH1, c.ssh1);
        EXPECT_EQ(s.iExpLines, c.iExpLines);
    }
}

TEST(SetBLayoutLaws, ModesAndLineLengths)
{
    struct Case {
        const FrameBufferFamily* pFamily;
        int iMode, iSkip, iBlank, iPkgMin, iHmax;
    } cases[] = {
        {&k842, FB_MODE_HARDWARE_BIN, 1, 30, 82, 152}, {&k842, FB_MODE_HIGH_SPEED, 1, 60, 197, 365},
        {&k842, FB_MODE_NORMAL, 1, 60, 234, 434},      {&k810, FB_MODE_HARDWARE_BIN, 4, 30, 119, 0xDC},
        {&k810, FB_MODE_HIGH_SPEED, 0, 0, 119, 0xDC},  {&k810, FB_MODE_NORMAL, 0, 0, 848, 1574},
        {&k821, FB_MODE_HARDWARE_BIN, 4, 30, 119, 0xDC}, {&k821, FB_MODE_HIGH_SPEED, 0, 60, 119, 0xDC},
        {&k821, FB_MODE_NORMAL, 0, 60, 306, 568},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pFamily->pszName) + " mode " + std::to_string(c.iMode));
        const FrameBufferMode& m = c.pFamily->aModes[c.iMode];
        EXPECT_EQ(m.iSkipLines, c.iSkip);
        EXPECT_EQ(m.iBlankLines, c.iBlank);
        EXPECT_EQ(m.iPkgMin, c.iPkgMin);
        EXPECT_EQ(SensorLineLength(*c.pFamily, m.iPkgMin), c.iHmax);
        EXPECT_EQ(m.bAdcFull, c.iMode == FB_MODE_NORMAL);
    }
    for (const FrameBufferFamily* f : {&k842, &k810, &k821}) {
        SCOPED_TRACE(f->pszName);
        EXPECT_EQ(f->iLoadPkgMin, f->aModes[FB_MODE_NORMAL].iPkgMin);
        EXPECT_EQ(f->iLoadBlankLines, f->aModes[FB_MODE_NORMAL].iBlankLines);
        EXPECT_EQ(f->iLoadSkipLines, f->aModes[FB_MODE_NORMAL].iSkipLines);
        EXPECT_FALSE(f->bTriggerReadout);
        EXPECT_EQ(f->iLongExpLeadMs, 225);
    }
    EXPECT_EQ(k842.usHmaxReg, 0x3028);
    EXPECT_EQ(k810.usHmaxReg, 0x302C);
    // Family 821 only stores high speed and never switches hardware bin itself.
    EXPECT_EQ(k821.eHighSpeedSwitch, FB_HS_STORE_ONLY);
    EXPECT_TRUE(k821.bHardBinFromSettingOnly);
    EXPECT_TRUE(k821.window.bNoHardBinRegionTest);
    EXPECT_EQ(k821.usRedirectReg, 0xFFFF);
    EXPECT_EQ(k842.usRedirectReg, 0);
    EXPECT_EQ(k810.usRedirectReg, 0);
}

// The start-up tables keep the rows the sensors' descriptions give, at their
// places; no row is a pause and every value fits a byte.
TEST(SetBLayoutLaws, StartupTablesKeepTheirKnownRows)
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
        {&k842, 146,
         {{0, 0x3003, 0x01}, {4, 0x300B, 0x00}, {5, 0x301C, 0x00}, {6, 0x3022, 0x00}, {10, 0x3028, 0x4C},
          {11, 0x3029, 0x04}, {15, 0x3033, 0x05}, {52, 0x3701, 0x03}, {145, 0x4074, 0x01}}},
        {&k810, 135,
         {{0, 0x03FE, 0xF0}, {2, 0x03FE, 0xF0}, {3, 0x03FE, 0x00}, {4, 0x03F2, 0x00}, {12, 0x03FC, 0x8E},
          {21, 0x0D03, 0x02}, {22, 0x0D04, 0x02}, {23, 0x0D05, 0x04}, {24, 0x0D06, 0x4C}, {29, 0x000B, 0x00}, {30, 0x000C, 0x02},
          {31, 0x0D0D, 0x04}, {32, 0x0D0E, 0x40}, {33, 0x000F, 0x07}, {34, 0x0010, 0x90}, {132, 0x0229, 0x05}, {134, 0x023E, 0x99}}},
        {&k821, 302,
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
    // 842's rows ascend; 810's lie between 0x000B and 0x0DC2.
    for (int i = 1; i < k842.startup.iCount; i++)
        EXPECT_LT(k842.startup.pEntries[i - 1].reg, k842.startup.pEntries[i].reg) << i;
    for (const REG_ENTRY& e : k810.startup) {
        EXPECT_GE(e.reg, 0x000B);
        EXPECT_LE(e.reg, 0x0DC2);
    }
    // 821's CCS values, high byte first at the lower register.
    auto value16 = [](unsigned short reg) {
        int v = -1;
        const RegList& t = k821.startup;
        for (int i = 0; i + 1 < t.iCount; i++)
            if (t.pEntries[i].reg == reg && t.pEntries[i + 1].reg == reg + 1)
                v = t.pEntries[i].value << 8 | t.pEntries[i + 1].value;
        return v;
    };
    EXPECT_EQ(value16(0x0342), 7872);
    EXPECT_EQ(value16(0x0340), 3046);
    EXPECT_EQ(value16(0x0348), 7999);
    EXPECT_EQ(value16(0x034A), 5999);
    EXPECT_EQ(value16(0x034C), 4000);
    EXPECT_EQ(value16(0x034E), 3000);
    EXPECT_EQ(value16(0x0202), 2998);
    EXPECT_EQ(value16(0x0204), 0x0070);
    EXPECT_EQ(value16(0x0214), 0x0100);
}

// The crosswise reference values of family 842.
TEST(SetBLayoutLaws, Family842CrosswiseReferenceValues)
{
    EXPECT_FLOAT_EQ(family842::kMM_Pro.fElecPerADU, 1.5f);
    EXPECT_EQ(family842::kMM_Pro.iUnityGain, 35);
    EXPECT_FLOAT_EQ(family842::kMM_DDR.fElecPerADU, 8.95f);
    EXPECT_EQ(family842::kMM_DDR.iHighGain, 450);
    EXPECT_FLOAT_EQ(family842::kMC_Pro.fElecPerADU, 8.95f);
    EXPECT_FLOAT_EQ(family842::kMC_DDR.fElecPerADU, 1.5f);
}

} // namespace
