// The 857 camera's laws with their worked numbers, without a camera: the
// gain code at each range boundary, the colour gains at the start values,
// the line length for a bandwidth, frame time, frame rate and exposure rows
// at both speeds, the long-exposure boundary, the variable addresses and the
// start-up table's row kinds. tests/usb2sync/Family857Test.cpp checks the same
// numbers through the simulated camera.
#include <gtest/gtest.h>

#include "usb2sync/families/Family857Laws.h"

namespace laws857 {

using namespace family857;

TEST(Family857Laws, GainCodeAtEachRangeBoundary)
{
    struct Case {
        float fFactor;
        int iCode;
    } cases[] = {{0.99f, 0x101F}, {1.0f, 0x101F},  {2.0f, 0x103F},   {2.01f, 0x201F},  {4.0f, 0x203F},
                 {8.0f, 0x207F},  {16.0f, 0x20BF}, {32.0f, 0x20FF},  {32.01f, 0x40DF}, {64.0f, 0x40FF},
                 {64.01f, 0x80DF}, {128.0f, 0x80FF}, {129.0f, 0x80FF}, {0.0f, 0x101F}};
    for (const Case& c : cases)
        EXPECT_EQ(GainValue2Reg(c.fFactor), c.iCode) << c.fFactor;
}

TEST(Family857Laws, GainFactorAndColourGains)
{
    EXPECT_FLOAT_EQ(GainFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(GainFactor(16), 2.0f);
    EXPECT_FLOAT_EQ(GainFactor(17), 2.125f);
    EXPECT_FLOAT_EQ(GainFactor(50), 9.0f);
    EXPECT_FLOAT_EQ(GainFactor(65), 17.0f);
    EXPECT_FLOAT_EQ(GainFactor(81), 33.6f);
    EXPECT_FLOAT_EQ(GainFactor(100), 64.0f);

    const ColourGains g50 = ColourGainsOf(50, 41, 94);
    EXPECT_EQ(g50.iGreen, 0x20A3);
    EXPECT_EQ(g50.iRed, 0x207A);
    EXPECT_EQ(g50.iBlue, 0x20E1);
    EXPECT_EQ(ColourGainsOf(0, 41, 94).iGreen, 0x101F);
    EXPECT_EQ(ColourGainsOf(0, 41, 94).iRed, 0x101F); // factor 0.82 counts as 1
    EXPECT_EQ(ColourGainsOf(100, 50, 50).iGreen, 0x40FF);
    EXPECT_EQ(ColourGainsOf(100, 50, 50).iRed, 0x40FF); // 50 is neutral
}

TEST(Family857Laws, LineLengthFrameTimeAndRowsAtFullFrame)
{
    const Family857& f = family857::kFamily;
    EXPECT_EQ(LineLengthFor(f, 728, 512, 1, 48, false, 80), 1164);
    EXPECT_EQ(LineLengthFor(f, 728, 512, 1, 48, false, 50), 1863);
    EXPECT_EQ(LineLengthFor(f, 728, 512, 1, 48, false, 100), 938); // 931 raised to width + 210
    EXPECT_EQ(LineLengthRegister(1164), 582);
    EXPECT_NEAR(FramesPerSecond(f, 1164, 512, 1, 48), 76.25, 0.01);
    EXPECT_EQ(FrameTimeUs(f, 1164, 512, 1, 48), 13114);
    EXPECT_EQ(ExposureRows(f, 33000, 48, 1164), 1360u);
    EXPECT_EQ(ExposureRows(f, 1, 48, 1164), 1u); // never 0
}

TEST(Family857Laws, SlowSpeedAndLongExposureBoundary)
{
    const Family857& f = family857::kFamily;
    EXPECT_EQ(ExposureRows(f, 600000, f.iSlowClkMHz, f.usSlowLine), 3516u);
    const unsigned long long below = ExposureRows(f, 11182081, f.iSlowClkMHz, f.usSlowLine);
    const unsigned long long at = ExposureRows(f, 11182082, f.iSlowClkMHz, f.usSlowLine);
    EXPECT_EQ(below, 65535u);
    EXPECT_FALSE(IsLongExposure(f, below, 11182081));
    EXPECT_TRUE(IsLongExposure(f, at, 11182082));
    EXPECT_TRUE(IsLongExposure(f, 1, 60000001));
    EXPECT_FALSE(IsLongExposure(f, 1, 60000000));
}

TEST(Family857Laws, VariablesAndStartupRowKinds)
{
    EXPECT_EQ(S857VarAddress(31, 0), 0xFC00);
    EXPECT_EQ(S857VarAddress(18, 0x4), 0xC804);
    int kinds[4] = {};
    for (const REG_ENTRY& row : kS857Startup)
        kinds[static_cast<int>(S857RowKindOf(row.reg))]++;
    EXPECT_EQ(kinds[static_cast<int>(S857RowKind::Word)], 28);
    EXPECT_EQ(kinds[static_cast<int>(S857RowKind::Byte)], 9);
    EXPECT_EQ(kinds[static_cast<int>(S857RowKind::Command)], 2);
    EXPECT_EQ(kinds[static_cast<int>(S857RowKind::Pause)], 1);
}

} // namespace laws857
