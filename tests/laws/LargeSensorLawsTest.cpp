// The large-sensor skeleton's laws with the worked numbers of family 843,
// without a camera: read-out mode and start correction, window geometry,
// line and frame time, shutter row and frame length, the FPGA's trigger
// exposure time, gain code and digital steps, and the line length without
// the DDR buffer. The single-precision steps must give these numbers in the
// 32-bit build too (CI runs this program under qemu-i386).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "framebuffer/FrameBufferLaws.h"
#include "largesensor/LargeSensorLaws.h"
#include "largesensor/families/Family804Data.h"
#include "largesensor/families/Family825Data.h"
#include "largesensor/families/Family837Data.h"
#include "largesensor/families/Family844Data.h"
#include "largesensor/families/Family843Data.h"

namespace {

// Feeds the large-sensor laws with a family's constant table and fixed inputs, and compares each
// result with a worked number. Family 843 comes first, then 804, then the channel-gain families
// 825, 837 and 844. The numbers form a chain: line clocks and sensor clock give the line time, the
// line time and frame length give the frame time, and both decide how an exposure becomes a frame
// length and a shutter row. Results compared with EXPECT_EQ, floats included, must match exactly,
// so a change of rounding or of the order of operations in a law shows up here. The bandwidth
// tests alter one input struct step by step, so their statements depend on the order they stand
// in.
const LargeSensorFamily& k843 = family843::kFamily;

// Mode and correction are separate lookups. High speed with software bin 3 stays in the high-speed
// mode but takes the correction of bin 3, 135 instead of 157. A hardware bin wins over high speed,
// and 16-bit output turns high speed off. Hardware bin 4 shares the mode and correction of bin 2.
TEST(LargeSensorLaws, ModeTableAndStartCorrection)
{
    struct Case {
        const char* pszName;
        bool bHardBin;
        int iBin;
        bool bHighSpeed, bOut16;
        int iMode;       // table InitSensorMode writes
        int iCorrection; // exposure start correction, clocks
    } cases[] = {
        {"normal", false, 1, false, false, LS_MODE_NORMAL, 209},
        {"normal 16-bit", false, 2, false, true, LS_MODE_NORMAL, 209},
        {"high speed 8-bit", false, 1, true, false, LS_MODE_HIGH_SPEED, 157},
        {"high speed 8-bit, bin 3 in software", false, 3, true, false, LS_MODE_HIGH_SPEED, 135},
        {"high speed with 16-bit output", false, 1, true, true, LS_MODE_NORMAL, 209},
        {"hardware bin with bin 1 is none", true, 1, false, false, LS_MODE_NORMAL, 209},
        {"hardware bin 2", true, 2, false, false, LS_MODE_BIN2, 157},
        {"hardware bin 2, high speed stored", true, 2, true, false, LS_MODE_BIN2, 157},
        {"hardware bin 3", true, 3, false, true, LS_MODE_BIN3, 135},
        {"hardware bin 4", true, 4, false, false, LS_MODE_BIN2, 157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(LargeSensorModeOf(c.bHardBin, c.iBin, c.bHighSpeed, c.bOut16), c.iMode);
        EXPECT_EQ(LargeSensorStartCorrection(k843, c.bHardBin, c.iBin, c.bHighSpeed, c.bOut16), c.iCorrection);
    }
    EXPECT_EQ(LargeSensorModeOf(true, 5, false, false), -1) << "no sensor mode: nothing is written";
    EXPECT_EQ(k843.aModes[LS_MODE_NORMAL].iPkgMin, 277);
    EXPECT_EQ(k843.aModes[LS_MODE_BIN2].iPkgMin, 115);
    EXPECT_EQ(k843.aModes[LS_MODE_BIN3].iPkgMin, 80);
    EXPECT_EQ(k843.aModes[LS_MODE_HIGH_SPEED].iLvdsChannel, 4);
    EXPECT_EQ(k843.aModes[LS_MODE_BIN3].iLvdsChannel, 1);
}

// The frame length counts sensor lines, not output rows. Without hardware bin it is the rows plus
// 55: 1080 + 55 = 1135. Hardware bin 2 gives 1836 x 2 + 36 = 3708 and bin 3 gives 1224 x 3 + 72 =
// 3744. Hardware bin 4 is split: the FPGA window is twice the output, 1368 x 2 = 2736, and
// software bin 2 does the rest. The rows outside are half of what the window leaves: (3672 - 1080)
// / 2 = 1296.
TEST(LargeSensorLaws, WindowGeometry)
{
    struct Case {
        const char* pszName;
        bool bHardBin;
        int iBin, iWidth, iHeight, iStartX;
        int iFPGAWidth, iFPGAHeight, iVMAXBase, iHBLK, iVBLK, iRowsOutside, iSoftBin;
    } cases[] = {
        {"full frame", false, 1, 5496, 3672, 0, 5496, 3672, 3727, 0x78, 28, 0, 1},
        {"bin 2 in software", false, 2, 2748, 1836, 0, 5496, 3672, 3727, 0x78, 28, 0, 2},
        {"hardware bin 2", true, 2, 2744, 1836, 4, 2744, 1836, 3708, 62, 8, 0, 1},
        {"hardware bin 3", true, 3, 1832, 1224, 0, 1832, 1224, 3744, 40, 8, 0, 1},
        {"hardware bin 4", true, 4, 1368, 918, 12, 2736, 1836, 3708, 66, 8, 0, 2},
        {"window of 1080 rows", false, 1, 1920, 1080, 1788, 1920, 1080, 1135, 1788 + 0x78, 28, 1296, 1},
        {"hardware bin with bin 1", true, 1, 640, 480, 8, 640, 480, 535, 8 + 0x78, 28, 1596, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const LargeSensorGeometry g =
            LargeSensorGeometryOf(k843, c.bHardBin, c.iBin, c.iWidth, c.iHeight, c.iStartX, 3672);
        ASSERT_TRUE(g.bValid);
        EXPECT_EQ(g.iFPGAWidth, c.iFPGAWidth);
        EXPECT_EQ(g.iFPGAHeight, c.iFPGAHeight);
        EXPECT_EQ(g.iVMAXBase, c.iVMAXBase);
        EXPECT_EQ(g.iHBLK, c.iHBLK);
        EXPECT_EQ(g.iVBLK, c.iVBLK);
        EXPECT_EQ(g.iRowsOutside, c.iRowsOutside);
        EXPECT_EQ(LargeSensorSoftBin(k843, c.bHardBin, c.iBin), c.iSoftBin);
    }
    EXPECT_FALSE(LargeSensorGeometryOf(k843, true, 5, 1000, 600, 0, 3672).bValid) << "Wrong bin mode";
}

// The frame time counts one line less than the frame length and drops the fraction: 3726 x 13.85 =
// 51605.1 gives 51605. A clock of 0 yields 0 rather than a division.
TEST(LargeSensorLaws, LineAndFrameTime)
{
    EXPECT_EQ(LargeSensorLineUs(277, 20000), 13.85f);
    EXPECT_EQ(LargeSensorFrameTimeUs(3727, 277, 20000), 51605);
    EXPECT_EQ(LargeSensorFrameTimeUs(3727, 352, 20000), 65577);
    EXPECT_EQ(LargeSensorFrameTimeUs(3727, 277, 0), 0);
}

// The row is the frame length minus the exposed lines, less the start correction as a share of a
// line. For 10 ms that is 10000 / 13.85 - 209 / 277 = 721.27, so 721 lines and row 3727 - 721 =
// 3006. Rows 0 to 7 become 8, but a negative row goes to the upper bound, 3727 - 4 = 3723: 60000
// us needs 4331 lines, which would be row -604.
TEST(LargeSensorLaws, ShutterRowAndFrameLength)
{
    struct Case {
        const char* pszName;
        unsigned long long exposure, timing;
        bool bLong;
        int iCorrection;
        long long vmax, shr;
    } cases[] = {
        {"10 ms in one frame", 10000, 10000, false, 209, 3727, 3006},
        {"100 ms stretches the frame", 100000, 100000, true, 209, 7228, 8},
        {"long-exposure mode: a whole frame, shutter rows 0 to 7 take 8", 1000000, 51605, false, 209, 3727, 8},
        {"51,330 us: 3705 lines exposed", 51330, 51330, false, 209, 3727, 22},
        {"a shutter row beyond the frame end stays below it", 32, 32, false, 2000, 3727, 3723},
        {"a negative shutter row too", 60000, 60000, false, 209, 3727, 3723},
        {"the longest exposure is capped at 0xFFFFFF lines", 2000000000, 2000000000, true, 209, 0xFFFFFF, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The row follows the timing value, not the exposure. In long-exposure mode 1 s is passed
        // with a timing of one frame, 51605 us, which gives 3725 lines and row 2, raised to 8.
        const LargeSensorShutter sh =
            LargeSensorShutterLaw(k843, {c.exposure, c.timing, c.bLong, 3727, 277, 20000, c.iCorrection});
        EXPECT_EQ(sh.llVmax, c.vmax);
        EXPECT_EQ(sh.llShr, c.shr);
        EXPECT_EQ(sh.iExpLines, static_cast<int>(c.vmax - c.shr - 2));
    }
    const float line = LargeSensorLineUs(277, 20000);
    // The added time is the same for both exposures: 138 us, about ten lines of 13.85 us with the
    // fraction dropped.
    EXPECT_EQ(LargeSensorTriggerTimeUs(k843, 10000, line), 10138u);
    EXPECT_EQ(LargeSensorTriggerTimeUs(k843, 1000000, line), 1000138u);
}

// Gain above 270 is brought down in digital steps of 60 until the analog part is at most 270: 331
// - 60 = 271 is still too high, so a second step leaves 211. The codes agree with 2048 - 2048 x
// 10^(-analog / 200), truncated: analog 100 gives 1400, or 0x578.
TEST(LargeSensorLaws, GainCodeAndDigitalSteps)
{
    struct Case {
        int iGain, iSteps, iAnalog, iCode;
    } cases[] = {
        {0, 0, 0, 0x000},   {100, 0, 100, 0x578}, {270, 0, 270, 0x7A4}, {272, 1, 212, 0x74D},
        {300, 1, 240, 0x77E}, {331, 2, 211, 0x74B}, {450, 3, 270, 0x7A4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gain " + std::to_string(c.iGain));
        const LargeSensorGain g = LargeSensorGainLaw(k843.gain, c.iGain);
        EXPECT_EQ(g.iDigitalSteps, c.iSteps);
        EXPECT_EQ(g.iAnalog, c.iAnalog);
        EXPECT_EQ(g.iCode, c.iCode);
    }
}

// The bandwidth law is the frame-buffer skeleton's, with the line as the link's
// line time (factor 1) and the mode's extra lines as blank lines.
TEST(LargeSensorLaws, LineLengthWithoutDdrAndFpgaGap)
{
    BandwidthInput in{};
    in.iRate = in.iMaxDataSize = 383445;
    in.llFrameBytes = 5496LL * 3672;
    in.llRows = 3672;
    in.iBlankLines = k843.aModes[LS_MODE_NORMAL].iExtraLines;
    in.iSensorClkKHz = 20000;
    in.iPkgMin = 277;
    // The line is truncated before the percentage is applied. The full frame needs about 282.4
    // clocks a line, cut to 282, and 282 / 0.8 = 352.5 gives 352. Dividing first would give 353.
    for (const auto& [percent, line] : {std::pair{100, 282}, std::pair{80, 352}, std::pair{40, 705}}) {
        in.iPercent = in.iLinePercent = percent;
        EXPECT_EQ(BandwidthLawFor(1.0, in).iLine, line) << percent << " %";
    }
    in.llFrameBytes *= 2; // 16-bit output: the link sets the line
    in.iPercent = in.iLinePercent = 100;
    EXPECT_EQ(BandwidthLawFor(1.0, in).iLine, 564);

    // The doubled frame size stays in the struct, yet the line falls back to 277: with the buffer,
    // the link limits only the FPGA's percentage, 383445 / 400000 = 95.86 %.
    in.bDdr = true;
    const BandwidthSetting ddr = BandwidthLawFor(1.0, in);
    EXPECT_EQ(ddr.iLine, 277) << "with the DDR buffer the sensor runs its shortest line";
    EXPECT_FLOAT_EQ(ddr.fFpgaPercent, 95.86125f);
    EXPECT_EQ(TransferTimeUs(5496LL * 3672, 100, 383445), 52631);
}

} // namespace

namespace {

// Family 804's single-precision steps: line time, (E - 15.4) / line time,
// the no-DDR line length and the gain code, with the worked numbers (the
// 32-bit build must give the same).
TEST(LargeSensorLaws, Family804SinglePrecisionSteps)
{
    const LargeSensorFamily& f = family804::kFamily;
    const float line = LargeSensorLineUs(288, 20000);
    EXPECT_EQ(line, 14.4f);
    // The extra 1 offsets the line the frame time leaves out: 4056 x 14.4 = 58406.4 gives 58406.
    EXPECT_EQ(LargeSensorFrameTimeUs(4056 + 1, 288, 20000), 58406) << "the whole shortest frame";
    const struct {
        unsigned long long exposure;
        long long vmax, ssh1;
    } cases[] = {{10000, 4056, 3359}, {100000, 6951, 8}, {58406, 4056, 4}, {58407, 4062, 8}, {32, 4056, 4051}};
    // Within the frame SSH1 is VMAX - lines - 4: 10000 us gives 693 lines and 4056 - 693 - 4 =
    // 3359. An exposure equal to the frame time still counts as within it, and its row of -2 is
    // raised to 4. One microsecond more switches to the stretched frame, lines + 8 = 4062 with
    // SSH1 at 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        const LargeSensorSsh1 s = LargeSensorSsh1ShutterLaw(f.ssh1, c.exposure, line, 58406, 3956, 4056);
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llSsh1, c.ssh1);
        EXPECT_EQ(s.iExpLines, c.vmax - c.ssh1 - 4);
    }
    for (const auto& [gain, code] : {std::pair{0, 0}, std::pair{120, 3066}, std::pair{240, 3836}})
        EXPECT_EQ(LargeSensorGainCodeSingle(f.gain.iCodeFull, gain), code) << gain;

    BandwidthInput in{};
    in.iRate = in.iMaxDataSize = f.iUsb3Rate;
    in.llRows = 3956;
    in.iBlankLines = f.aModes[LS_MODE_NORMAL].iExtraLines;
    in.iSensorClkKHz = 20000;
    in.iPkgMin = f.aModes[LS_MODE_NORMAL].iPkgMin;
    // The minimum line applies before the percentage: at 80 % the 8-bit line is 288 / 0.8 = 360,
    // not a shorter link line divided by 0.8. The 16-bit line exceeds the minimum, so 574 / 0.8
    // gives 717.
    for (const auto& [bytes, percent, expected] :
         {std::tuple{1, 100, 288}, std::tuple{1, 80, 360}, std::tuple{1, 40, 720}, std::tuple{2, 100, 574},
          std::tuple{2, 80, 717}}) {
        in.llFrameBytes = 5320LL * 3956 * bytes;
        in.iPercent = in.iLinePercent = percent;
        EXPECT_EQ(BandwidthLawFor(1.0, in).iLine, expected) << bytes << " bytes, " << percent << " %";
    }
    in.bDdr = true;
    in.iPercent = 100;
    EXPECT_FLOAT_EQ(BandwidthLawFor(1.0, in).fFpgaPercent, 90.3635f);
}

} // namespace

namespace {

// The channel-gain families' single-precision steps with their worked
// numbers (the 32-bit build must give the same): white-balance factors,
// analog codes and digital gain, line and frame time, SSH1 and frame length,
// the no-DDR line of the 844 MC and the FPGA gap of the DDR editions.
TEST(LargeSensorLaws, ChannelGainCodesAndDigitalGain)
{
    const LargeSensorChannelGain& cg = family825::kFamily.channelGain;
    // The factor has two branches that meet at 50. Above it the ratio is value / 50, so 60 gives
    // 20 log10(1.2) = 1.58 dB. Below it the ratio is (value + 50) / 100, so 1 gives 20 log10(0.51)
    // = -5.85 dB.
    EXPECT_NEAR(LargeSensorWbDb(60), 1.58f, 0.005f);
    EXPECT_NEAR(LargeSensorWbDb(99), 5.93f, 0.005f);
    EXPECT_NEAR(LargeSensorWbDb(1), -5.85f, 0.005f);
    EXPECT_EQ(LargeSensorWbDb(50), 0.0f);
    const struct {
        int iGain, iThreshold, iWbR, iWbB;
        int iGreen, iRed, iBlue, iDigital;
    } cases[] = {
        {0, 240, 60, 99, 0, 682, 2026, 4},        {100, 240, 60, 99, 2800, 3015, 3440, 4},
        {240, 240, 60, 99, 3836, 3879, 3964, 4},  {241, 240, 60, 99, 3836, 3879, 3964, 4},
        {300, 240, 60, 99, 3836, 3879, 3964, 7},  {600, 240, 60, 99, 3836, 3879, 3964, 0xFC},
        {181, 180, 60, 99, 3579, 3665, 3834, 4},  {600, 180, 60, 99, 3579, 3665, 3834, 0xFF},
        {100, 240, 50, 50, 2800, 2800, 2800, 4},  {0, 240, 1, 50, 0, 0, 0, 4}, // a negative red code is 0
    };
    // Analog gain stops at the threshold and the excess becomes digital gain, where 4 means a
    // factor of one. Gain 300 over 240 gives 4 x 10^(60 / 200) = 7.98, truncated to 7; 600 over
    // 180 would exceed a byte and is held at 0xFF. White balance is added to the analog part of
    // red and blue only, so their codes stay put above the threshold too.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.iGain << ", threshold " << c.iThreshold << ", WB " << c.iWbR
                                        << "/" << c.iWbB);
        const LargeSensorChannelGains g = LargeSensorChannelGainLaw(cg, c.iGain, c.iThreshold, c.iWbR, c.iWbB);
        EXPECT_EQ(g.iGreen, c.iGreen);
        EXPECT_EQ(g.iRed, c.iRed);
        EXPECT_EQ(g.iBlue, c.iBlue);
        EXPECT_EQ(g.iDigital, c.iDigital);
    }
    const LargeSensorChannelGains red1 = LargeSensorChannelGainLaw(cg, 100, 240, 1, 50);
    EXPECT_LT(red1.iRed, red1.iGreen) << "red 1 lies below green";
}

TEST(LargeSensorLaws, ChannelGainShutterAndFrame)
{
    const LargeSensorFamily& f = family825::kFamily;
    const float line = LargeSensorLineUs(858, 20000);
    EXPECT_EQ(line, 42.9f);
    const LargeSensorGeometry full = LargeSensorGeometryOf(f, false, 1, 7376, 4928, 0, 4928);
    EXPECT_EQ(full.iVMAXBase, 4942);
    const int frame = LargeSensorFrameTimeUs(full.iVMAXBase, 858, 20000);
    EXPECT_EQ(frame, 211968);
    const struct {
        unsigned long long exposure;
        long long vmax, ssh1;
    } cases[] = {
        {10000, 4942, 4709},  {42, 4942, 4937},   {43, 4942, 4941}, // under one line: five lines
        {211968, 4942, 2},    {211969, 4941, 5},  {1000000, 23310, 5},
    };
    // This family subtracts no offset: 10000 / 42.9 gives 233 lines and SSH1 4942 - 233 = 4709.
    // Past the frame time the line count itself becomes VMAX, 1000000 / 42.9 = 23310, with SSH1
    // fixed at 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        const LargeSensorSsh1 s = LargeSensorSsh1ShutterLaw(f.ssh1, c.exposure, line, frame, 4942, 4942);
        EXPECT_EQ(s.llVmax, c.vmax);
        EXPECT_EQ(s.llSsh1, c.ssh1);
        EXPECT_EQ(s.iExpLines, c.vmax - c.ssh1);
    }

    // Hardware bin 3: the frame counts two lines per output row (825), one
    // (837) or three (844); HBLK from a third of the start.
    EXPECT_EQ(LargeSensorGeometryOf(f, true, 3, 800, 600, 600, 4928).iVMAXBase, 2 * 600 + 14);
    EXPECT_EQ(LargeSensorGeometryOf(f, true, 3, 800, 600, 600, 4928).iHBLK, 600 / 3 + 2);
    EXPECT_EQ(LargeSensorGeometryOf(f, true, 3, 800, 600, 600, 4928).iFPGAWidth, 800);
    EXPECT_EQ(LargeSensorGeometryOf(family837::kFamily, true, 3, 800, 600, 0, 4032).iVMAXBase, 600 + 24);
    EXPECT_EQ(LargeSensorGeometryOf(family844::kFamilyMC, true, 3, 800, 600, 0, 3284).iVMAXBase, 3 * 600 + 18);
    // Without hardware bin the start is not divided, even at bin 2.
    EXPECT_EQ(LargeSensorGeometryOf(family844::kFamilyMC, false, 2, 800, 600, 12, 3284).iHBLK, 12 + 8);
}

TEST(LargeSensorLaws, ChannelGainLineLengthAndFpgaGap)
{
    // The 844 MC full frame on a USB 3 host: the link's line over the
    // shortest frame (3302 lines), at least the shortest line 0x249.
    const LargeSensorFamily& f = family844::kFamilyMC;
    BandwidthInput in{};
    in.iRate = in.iMaxDataSize = f.iUsb3Rate;
    // The 18 lines beyond the window are already counted in the rows, so the blank lines must stay
    // 0 or they would be counted twice.
    in.llRows = 3284 + 18;
    in.iBlankLines = 0;
    in.iSensorClkKHz = 20250;
    in.iPkgMin = 0x249;
    // At 80 % the 8-bit line comes from the minimum: 585 / 0.8 = 731.25 gives 731.
    for (const auto& [bytes, percent, expected] :
         {std::tuple{1, 100, 0x249}, std::tuple{1, 80, 731}, std::tuple{2, 80, 763}}) {
        in.llFrameBytes = 4944LL * 3284 * bytes;
        in.iPercent = in.iLinePercent = percent;
        EXPECT_EQ(BandwidthLawFor(1.0, in).iLine, expected) << bytes << " bytes, " << percent << " %";
    }
    in.bDdr = true;
    in.iPercent = 100;
    for (const auto& [rate, gap] : {std::pair{family825::kFamily.iUsb3Rate, 83.33f},
                                    std::pair{family837::kFamily.iUsb3Rate, 85.12f},
                                    std::pair{family844::kFamilyPro.iUsb3Rate, 81.41f}}) {
        in.iRate = rate;
        EXPECT_NEAR(BandwidthLawFor(1.0, in).fFpgaPercent, gap, 0.005f) << rate;
    }
}

} // namespace
