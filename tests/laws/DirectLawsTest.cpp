// The direct-register skeleton's laws with the worked numbers of the 818
// sensor and the Mini and S editions, without a camera: the start-up table,
// clocks, exposure lines, the long exposure's wait, gain codes, the
// bandwidth line, the thermometer and the 16-bit sample layout. The same
// numbers are checked end to end through the simulator in tests/direct.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "common/FrameLayout.h"
#include "direct/DirectLaws.h"
#include "direct/families/Family818Data.h"

namespace {

const DirectSensor& k818 = sensor818::kSensor;
const DirectFamily& kFamily = family818::kFamily;

// The start-up table keeps its 115 rows with the sequencer's 79 words at
// their places; of the words the port takes one after another only those
// before the first unknown one are sent: the five leading ones. The last four
// keep their rows and values but are not sent (after the unknown words
// skipped they would land at positions 5 to 8).
TEST(DirectLaws, StartupTableKeepsItsLengthOrderAndQuotedSequencerWords)
{
    const RegList t = k818.startup;
    ASSERT_EQ(t.iCount, 115);
    EXPECT_EQ(t.pEntries[0].reg, S818_REG_CONTROL);
    EXPECT_EQ(t.pEntries[1].reg, REG_PAUSE);
    EXPECT_EQ(t.pEntries[2].reg, S818_REG_SEQ_CTRL);
    EXPECT_EQ(t.pEntries[2].value, 0x8000);
    int words = 0;
    for (const REG_ENTRY& e : t)
        words += e.reg == S818_REG_SEQ_DATA;
    EXPECT_EQ(words, 79);
    const unsigned short leading[] = {0x0225, 0x5050, 0x2D26, 0x0828, 0x0D17};
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(RegRowSent(t.pEntries[3 + i])) << "word " << i;
        EXPECT_EQ(t.pEntries[3 + i].value, leading[i]) << "word " << i;
    }
    const unsigned short closing[] = {0x0314, 0x0050, 0x2C2C, 0x2C2C};
    for (int i = 0; i < 4; i++) {
        EXPECT_FALSE(RegRowSent(t.pEntries[78 + i])) << "word " << 75 + i;
        EXPECT_EQ(t.pEntries[78 + i].value, closing[i]) << "word " << 75 + i;
    }
    std::vector<unsigned short> sentWords;
    ForEachSentRow(
        t,
        [&](unsigned short reg, unsigned short value) {
            if (reg == S818_REG_SEQ_DATA)
                sentWords.push_back(value);
        },
        [](unsigned short) {});
    EXPECT_EQ(sentWords, std::vector<unsigned short>(std::begin(leading), std::end(leading)));
    EXPECT_EQ(t.pEntries[82].reg, 0x309E);
    EXPECT_TRUE(RegRowSent(t.pEntries[82]));
    EXPECT_EQ(t.pEntries[114].reg, 0x3100);
}

TEST(DirectLaws, OverClockPercentGivesTheClock)
{
    struct Case {
        int iPercent;
        bool bHighSpeed;
        int iMHz;
    } cases[] = {{0, false, 41}, {30, false, 53}, {0, true, 83}, {30, true, 107}, {45, true, 107}, {-5, false, 41}};
    for (const Case& c : cases)
        EXPECT_EQ(DirectOverClockMHz(k818, c.iPercent, c.bHighSpeed), c.iMHz) << c.iPercent << " % hs " << c.bHighSpeed;
}

TEST(DirectLaws, ExposureLinesAndLongExposurePath)
{
    EXPECT_EQ(DirectExposureLines(k818, 4000000, 24, 2498), 38430u);
    EXPECT_FALSE(DirectLongExposure(kFamily, 4000000, 38430));
    EXPECT_TRUE(DirectLongExposure(kFamily, 4000001, 38430));
    EXPECT_EQ(DirectExposureLines(k818, 4000000, 24, 1390), 69064u);
    EXPECT_TRUE(DirectLongExposure(kFamily, 4000000, 69064));
    // The wait for a long exposure's frame: the 8191-line frame at 24 MHz
    // and line 2498, and 200 ms.
    EXPECT_EQ(DirectLongWaitMs(kFamily, 2498, 24), 1052);
    // Frame time of the full frame at 41 MHz and the shortest line.
    EXPECT_EQ(DirectFrameTimeUs(k818, 960, 1390, 41), (986 * 1390 - 358) / 41);
}

TEST(DirectLaws, GainBandsMonoAndColourAndTheSlowClock)
{
    struct Case {
        int iGain;
        bool bColour, bSlow;
        unsigned short usCtrl;
        int iCode;
    } cases[] = {
        {0, false, false, 0x1300, 32},   {15, false, false, 0x1300, 62},  {16, true, false, 0x1310, 32},
        {47, false, false, 0x1320, 62},  {48, false, true, 0x5330, 32},   {79, false, false, 0x1330, 124},
        {79, true, false, 0x1330, 94},   {100, false, false, 0x1330, 248}, {100, true, false, 0x1330, 136},
        {150, false, false, 0x1330, 248}, {-3, true, true, 0x5300, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iGain);
        const DirectGainCodes g = DirectGain(k818, c.iGain, c.bColour, c.bSlow);
        EXPECT_EQ(g.usCtrl, c.usCtrl);
        EXPECT_EQ(g.iCode, c.iCode);
    }
    EXPECT_EQ(DirectColourCode(k818, 101), 0);
    EXPECT_EQ(DirectChannelGain(k818, 136, 52), 136 * 52 / 55);
}

TEST(DirectLaws, BandwidthLineIsLimitedAndFollowsTheBudget)
{
    // Full frame at 41 MHz on a USB 3 host: 29 frames a second give a
    // budget of 35 MB/s.
    const int fps = DirectMaxFps(k818, 960, 41);
    EXPECT_EQ(fps, 29);
    const int budget = DirectDataBudgetUsb3(fps, 1280, 960, false);
    EXPECT_EQ(budget, 35);
    EXPECT_EQ(DirectBandwidthLine(k818, 1280, 960, 1, 41, false, budget, 100), 1460);
    EXPECT_EQ(DirectBandwidthLine(k818, 8, 2, 1, 41, false, budget, 100), 1390);   // the shortest line
    EXPECT_EQ(DirectBandwidthLine(k818, 1280, 960, 1, 107, true, 1, 40), 0x2FFF);   // the longest
}

TEST(DirectLaws, ThermometerAcceptsOnlyPlausibleReadings)
{
    struct Case {
        unsigned short usRaw;
        bool bAccepted;
        float fCelsius;
    } cases[] = {{400, true, 20.0f}, {500, false, 95.0f}, {0, false, 0.0f}, {308, true, -49.0f}, {306, false, -50.5f}};
    for (const Case& c : cases) {
        const DirectTemperature t = DirectTemperatureOf(k818, c.usRaw);
        EXPECT_EQ(t.bAccepted, c.bAccepted) << c.usRaw;
        if (c.usRaw != 0) {
            EXPECT_FLOAT_EQ(t.fCelsius, c.fCelsius) << c.usRaw;
        }
    }
}

TEST(DirectLaws, SixteenBitSamplesComeHighByteFirst)
{
    EXPECT_EQ(DecodeSample16(family818::kMM_Mini.eSample16, 0x0ABC), 0xBCA0);
    EXPECT_EQ(family818::kMC_S.eFrameLayout, RecordFrameLayout::DirectMarks);
}

} // namespace
