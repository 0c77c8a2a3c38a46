// The laws of family 808 (the byte-register sensor on the direct controller)
// without a camera: the start-up table's frame, the clocks a saved setting
// may give, the shutter under the frame's floor, the gain codes past the
// analog table, the bandwidth line, and the 16-bit sample with its dither.
// The same numbers are checked end to end in tests/bytereg/Family808Test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "bytereg/ByteRegLaws.h"
#include "common/FrameLayout.h"
#include "bytereg/families/Direct808Laws.h"

namespace {

const Direct808Family& k808 = family808::kFamily;
const ByteRegFamily& kSensor808 = family808::kSensor;

TEST(Direct808Laws, StartupTableEndsStreaming)
{
    const RegList t = kSensor808.aModes[BR_MODE_NORMAL].table;
    ASSERT_EQ(t.iCount, 265);
    EXPECT_EQ(t.pEntries[0].reg, 0x0103);
    EXPECT_EQ(t.pEntries[3].reg, 0x36F9);
    EXPECT_EQ(t.pEntries[262].reg, 0x36E9);
    EXPECT_EQ(t.pEntries[264].reg, SENSOR_REG_STREAM);
    EXPECT_EQ(t.pEntries[264].value, 1);
    for (const REG_ENTRY& e : t)
        EXPECT_NE(e.reg, REG_PAUSE);
}

TEST(Direct808Laws, ClocksOfTheOverClockAndOfASavedSetting)
{
    EXPECT_EQ(Direct808ClockMHz(k808, -5, false), 40);
    EXPECT_EQ(Direct808ClockMHz(k808, 50, false), 52);
    EXPECT_EQ(Direct808ClockMHz(k808, 30, true), 104);
    EXPECT_EQ(Direct808ClockMHz(k808, 0, true), 80);
    for (int mhz : {40, 46, 52, 80, 104})
        EXPECT_TRUE(Direct808ClockValid(k808, mhz)) << mhz;
    for (int mhz : {0, 39, 53, 79, 105, -40})
        EXPECT_FALSE(Direct808ClockValid(k808, mhz)) << mhz;
}

// Under the 1120-line floor the exposure keeps its own lines less 4 (the
// floor's would be 58.9 ms at 10 ms); 4 lines or fewer write 0.
TEST(Direct808Laws, ShutterUnderTheFrameFloor)
{
    const float lineUs = ByteRegLineUs(kSensor808, BR_MODE_NORMAL, 2112);
    EXPECT_FLOAT_EQ(lineUs, 52.8f);
    struct Case {
        unsigned long long ullUs;
        long long llVmax, llLines;
    } cases[] = {{10000, 1120, 185}, {100000, 1893, 1889}, {211, 1120, 0}, {270, 1120, 1}};
    for (const Case& c : cases) {
        const ByteRegShutter s = ByteRegShutterLaw(kSensor808, BR_MODE_NORMAL, c.ullUs, lineUs);
        EXPECT_EQ(s.llVmax, c.llVmax) << c.ullUs;
        EXPECT_EQ(s.llLines, c.llLines) << c.ullUs;
    }
    EXPECT_EQ(ByteRegLineFor(kSensor808, BR_MODE_NORMAL, 10000, true).iRegister, 0x0840);
    EXPECT_EQ(ByteRegLineFor(kSensor808, BR_MODE_NORMAL, 1000000, true).iRegister, 0x1B00);
}

// Gains 348 and 349 lie past the last analog row (x54.4) but below the
// digital switch: the analog maximum. The offset bands follow the gain.
TEST(Direct808Laws, GainPastTheAnalogTableAndTheOffsetBands)
{
    for (int gain : {348, 349}) {
        const ByteRegGainCodes c = ByteRegGain(kSensor808.gain, gain);
        EXPECT_EQ(c.ucAnalogCoarse, 0x3F) << gain;
        EXPECT_EQ(c.ucAnalogFine, 0x7F) << gain;
        EXPECT_EQ(c.ucDigitalCoarse, 0x00) << gain;
        EXPECT_EQ(c.ucDigitalFine, 0x80) << gain;
    }
    const int offsets[][2] = {{0, 200}, {350, 200}, {351, 400}, {450, 600}, {451, 900}, {550, 1200}, {551, 1500}, {600, 1500}};
    for (const auto& o : offsets)
        EXPECT_EQ(Direct808GainOffset(k808, o[0]), o[1]) << o[0];
}

TEST(Direct808Laws, BandwidthLine)
{
    struct Case {
        int iClk, iBudget, iPercent;
        bool bOut16;
        unsigned long long ullUs;
        int iLine;
    } cases[] = {
        {40, 43, 100, false, 10000, 1056},  // 893 computed
        {40, 43, 40, false, 10000, 2232},
        {40, 43, 100, true, 10000, 2112},   // 1786 computed: the 16-bit floor
        {40, 43, 100, true, 1000001, 1786}, // the long line's exposures keep it
        {104, 1, 40, true, 10000, 6912},    // the ceiling
        {40, 0, 100, false, 10000, 6912},   // no budget: the ceiling, no division
    };
    for (const Case& c : cases)
        EXPECT_EQ(Direct808BandwidthLine(k808, 1920, 1080, c.iClk, c.bOut16, c.iBudget, c.iPercent, c.ullUs), c.iLine)
            << c.iClk << " MHz " << c.iPercent << " %";
    EXPECT_EQ(Direct808Percent(k808, 90, 40, 100, false, false, true), 100);
    EXPECT_EQ(Direct808Percent(k808, 20, 40, 100, false, false, true), 40);
    EXPECT_EQ(Direct808Percent(k808, 50, 40, 100, true, false, false), 100); // the USB 2 host's start, 80
}

// The word 0x0A12 (low byte 0x12) is the 12-bit sample 0x12A, delivered as
// 0x12A0; the dither turns bit 0 of the sample (bit 4 of the word) where its
// bit stream is set, never in samples below 32.
TEST(Direct808Laws, SixteenBitSampleAndItsDither)
{
    EXPECT_EQ(DecodeSample16(family808::kMM_Mini.eSample16, 0x0A12), 0x12A0);
    std::vector<unsigned char> words = {0xA0, 0x12, 0xF0, 0x01, 0x00, 0x02, 0xA0, 0x12};
    std::vector<unsigned char> ones = words, zeros = words;
    Direct808DitherSamples(ones.data(), 4, [] { return 0xFFFFFFFFu; });
    Direct808DitherSamples(zeros.data(), 4, [] { return 0u; });
    EXPECT_EQ(zeros, words);
    const std::vector<unsigned char> flipped = {0xB0, 0x12, 0xF0, 0x01, 0x10, 0x02, 0xB0, 0x12};
    EXPECT_EQ(ones, flipped) << "0x01F0 (sample 31) never flips";
    std::vector<unsigned char> alternate = words;
    Direct808DitherSamples(alternate.data(), 4, [] { return 0x2u; }); // the second eligible sample only
    const std::vector<unsigned char> second = {0xA0, 0x12, 0xF0, 0x01, 0x10, 0x02, 0xA0, 0x12};
    EXPECT_EQ(alternate, second);
}

} // namespace
