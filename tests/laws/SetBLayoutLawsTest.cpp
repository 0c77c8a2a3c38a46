// The frame-buffer skeleton's laws with the worked numbers of the set-B
// families with register layouts of their own (842, 810 and 821), without a
// camera: the gain without a conversion switch and the CCS gain, the window
// height of family 842, the pair order of family 810, the shutter values, the
// sensor line lengths and the start-up tables' layouts. The same numbers are checked
// end to end through the simulator in tests/framebuffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CcsGainLaw.h"
#include "common/SensorPort.h"
#include "framebuffer/FrameBufferLaws.h"
#include "framebuffer/families/Family802Data.h"
#include "framebuffer/families/Family810Data.h"
#include "framebuffer/families/Family821Data.h"
#include "framebuffer/families/Family842Data.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace setb_layout_laws_test_file {

namespace {

const FrameBufferFamily& k842 = family842::kFamily;
const FrameBufferFamily& k810 = family810::kFamily;
const FrameBufferFamily& k821 = family821::kFamily;

// Family 842: gain / 3 at every gain, never the high conversion gain.
TEST(SetBLayoutLaws, GainWithoutConversionSwitch)
{
    EXPECT_TRUE(k842.gain.bNoConversionGain);
    EXPECT_EQ(k842.gain.usCodeReg, 0x3090);
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {169, 56}, {170, 56}, {599, 199}, {600, 200}};
    for (const auto& [gain, code] : cases) {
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

// What the records say beyond the mode table (whose values are checked with
// set B's others in SetBLawsTest.cpp).
TEST(SetBLayoutLaws, RecordValues)
{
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

// The start-up tables in their own layouts (their known rows are checked with
// set B's others in SetBLawsTest.cpp): 842's rows ascend, 810's lie between
// 0x000B and 0x0DC2, 821's CCS rows hold their values.
TEST(SetBLayoutLaws, StartupTablesInTheirOwnLayouts)
{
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

} // namespace setb_layout_laws_test_file
