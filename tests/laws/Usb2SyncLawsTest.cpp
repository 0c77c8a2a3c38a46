// The laws of the synchronous USB 2.0 families without a camera: the 854/855
// line, frame time, exposure rows and gain states, the 856's rows and gain
// codes, the long-exposure limits, the 16-bit samples sent first byte high,
// and the software white balance's measurement and step. The same numbers
// are checked through the simulator in tests/usb2sync.
#include <gtest/gtest.h>

#include <vector>

#include "common/FrameLayout.h"
#include "usb2sync/families/Family854Data.h"
#include "usb2sync/families/Family856Data.h"
#include "usb2sync/families/Usb2SoftWB.h"

namespace {

using family854::kFamily854;
using family854::kFamily855;

TEST(Usb2SyncLaws, Family854LineFrameAndRows)
{
    EXPECT_EQ(family854::LineLength(kFamily854, 752), 813);
    EXPECT_EQ(family854::LineLength(kFamily855, 640), 734);
    EXPECT_EQ(family854::LineLength(kFamily854, 320), 660) << "a line is never shorter than 660 clocks";
    EXPECT_EQ(family854::FrameTimeUs(813, 480, 24), 17784);
    EXPECT_EQ(family854::ExposureRows(33000, 24, 813), 974u);
    EXPECT_EQ(family854::ExposureRows(32, 24, 813), 1u) << "0 rows count as 1";
    // The row limit comes first at the full frame: about 1.11 s at 24 MHz.
    EXPECT_EQ(family854::ExposureRows(1110016, 24, 813), 0x7FFFu);
    EXPECT_FALSE(family854::EntersLongMode(1110016, 0x7FFF));
    EXPECT_TRUE(family854::EntersLongMode(1110017, family854::ExposureRows(1110017, 24, 813)));
    EXPECT_TRUE(family854::EntersLongMode(10000001, 1));
    // One row and one microsecond below the entry limits the mode is left.
    EXPECT_FALSE(family854::LeavesLongMode(1000, 0x7FFF));
    EXPECT_TRUE(family854::LeavesLongMode(9999999, 0x7FFE));
    EXPECT_FALSE(family854::LeavesLongMode(10000000, 1));
}

TEST(Usb2SyncLaws, Family854GainStatesAndCodes)
{
    struct Case {
        int iIn, iGain, iState;
        unsigned uCode;
    } cases[] = {{0, 1, 0, 16},   {1, 1, 0, 16},      {50, 50, 29, 58},   {80, 80, 47, 111},
                 {81, 81, 48, 0x4F4}, {82, 82, 48, 0x4F4}, {100, 100, 59, 0x4FF}, {150, 100, 59, 0x4FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iIn);
        const family854::GainState g = family854::GainStateOf(c.iIn);
        EXPECT_EQ(g.iGain, c.iGain);
        EXPECT_EQ(g.iState, c.iState);
        EXPECT_EQ(g.iState < family854::kAnalogStates ? family854::AnalogGainCode(g.iState)
                                                       : family854::DigitalGainCode(g.iState),
                  c.uCode);
    }
    // The analog map: 16..32, 34..78 in twos, 104..111.
    EXPECT_EQ(family854::AnalogGainCode(16), 32u);
    EXPECT_EQ(family854::AnalogGainCode(17), 34u);
    EXPECT_EQ(family854::AnalogGainCode(39), 78u);
    EXPECT_EQ(family854::AnalogGainCode(40), 104u);
}

TEST(Usb2SyncLaws, Family856RowsGainAndLongMode)
{
    EXPECT_EQ(family856::ExposureRows(520188, 48, 1280), 16383u);
    EXPECT_TRUE(family856::EntersLongMode(520189, family856::ExposureRows(520189, 48, 1280)));
    EXPECT_FALSE(family856::EntersLongMode(1040376, family856::ExposureRows(1040376, 24, 1280)));
    EXPECT_TRUE(family856::EntersLongMode(1040377, family856::ExposureRows(1040377, 24, 1280)));
    EXPECT_EQ(family856::FrameTimeUs(1280, 1024, 48), 33528);
    struct Case {
        int iGain;
        bool bOut16;
        unsigned uCode;
    } cases[] = {{0, false, 10},  {100, false, 615}, {99, false, 615}, {50, false, 88},
                 {0, true, 10},   {100, true, 605},  {99, true, 605},  {-3, true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iGain) + (c.bOut16 ? " 16-bit" : " 8-bit"));
        EXPECT_EQ(family856::GainCode(c.iGain, c.bOut16), c.uCode);
    }
    // The gain never falls as it rises.
    for (bool out16 : {false, true})
        for (int g = 1; g <= 100; g++)
            EXPECT_GE(family856::GainCode(g, out16), family856::GainCode(g - 1, out16)) << g;
}

TEST(Usb2SyncLaws, SamplesFirstByteHigh)
{
    // Bytes (0x12, 0xC0) as sent: 0x12C0, and its top 10 bits 0x4B.
    const uint16_t asRead = 0xC012;
    EXPECT_EQ(DecodeSample16(RecordSample16::HighFirst, asRead), 0x12C0);
    EXPECT_EQ(DecodeSample16(RecordSample16::HighFirst10, asRead), 0x12C0 >> 6);
    EXPECT_EQ(DecodeSample16(RecordSample16::HighFirst10, 0xFFFF), 1023);
}

// An RGB24 image (blue, green, red) whose channels have the given levels
// with a structure of +-d around them, so that every block weighs.
std::vector<unsigned char> Textured(int w, int h, int blue, int green, int red, int d)
{
    std::vector<unsigned char> v(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int s = (x + y) % 2 ? d : -d;
            unsigned char* p = &v[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(blue + s);
            p[1] = static_cast<unsigned char>(green + s);
            p[2] = static_cast<unsigned char>(red + s);
        }
    return v;
}

TEST(Usb2SyncLaws, WhiteBalanceMeasurementAndStep)
{
    // Means come out one above the levels (sum / N + 1).
    const std::vector<unsigned char> img = Textured(64, 48, 89, 99, 79, 5);
    const usb2wb::Levels l = usb2wb::MeasureLevels(img.data(), 64, 48);
    ASSERT_TRUE(l.bMeasured);
    EXPECT_EQ(l.iBlue, 89);
    EXPECT_EQ(l.iGreen, 99);
    EXPECT_EQ(l.iRed, 79);

    const usb2wb::Levels example{true, 90, 100, 80};
    const usb2wb::Step s = usb2wb::CorrectionStep(example, 50, 70, false);
    EXPECT_TRUE(s.bChange);
    EXPECT_EQ(s.iRed, 61);
    EXPECT_EQ(s.iBlue, 76);

    // Within 10 with auto exposure (or gain) on nothing changes; without, 4 is the tolerance.
    const usb2wb::Levels close{true, 95, 100, 108};
    EXPECT_FALSE(usb2wb::CorrectionStep(close, 50, 70, true).bChange);
    const usb2wb::Step t = usb2wb::CorrectionStep(close, 50, 70, false);
    EXPECT_TRUE(t.bChange);
    EXPECT_EQ(t.iRed, 45);
    EXPECT_EQ(t.iBlue, 72);

    // A small value moves by at least one.
    EXPECT_EQ(usb2wb::CorrectionStep({true, 60, 60, 50}, 3, 50, false).iRed, 4);

    // A grey image (each value one below the block's mean) measures equal
    // levels: nothing changes.
    const std::vector<unsigned char> flat(static_cast<size_t>(64) * 48 * 3, 120);
    const usb2wb::Levels f = usb2wb::MeasureLevels(flat.data(), 64, 48);
    EXPECT_EQ(f.iBlue, f.iGreen);
    EXPECT_EQ(f.iRed, f.iGreen);
    EXPECT_FALSE(usb2wb::CorrectionStep(f, 50, 70, false).bChange);
}

TEST(Usb2SyncLaws, WhiteBalanceBlocksAndNarrowWindows)
{
    // 100 x 100: blocks of 6 x 6 starting at 100 j / 16, so that 4 columns
    // and 4 rows are not measured, the last of them at the edge (a bright
    // edge there changes nothing).
    std::vector<unsigned char> img = Textured(100, 100, 60, 60, 60, 4);
    const usb2wb::Levels before = usb2wb::MeasureLevels(img.data(), 100, 100);
    for (int y = 0; y < 100; y++)
        img[(static_cast<size_t>(y) * 100 + 99) * 3 + 2] = 250;
    const usb2wb::Levels after = usb2wb::MeasureLevels(img.data(), 100, 100);
    EXPECT_EQ(before.iRed, after.iRed);
    const usb2wb::BlockStats b = usb2wb::Get_variance_ave(img.data(), 100, 6, 6, 6, 6);
    EXPECT_EQ(b.aiMean[1], 61);
    EXPECT_EQ(b.aiDev[1], 4);

    // Windows narrower or lower than the grid have empty blocks: not measured.
    const std::vector<unsigned char> narrow = Textured(15, 64, 50, 90, 50, 3);
    EXPECT_FALSE(usb2wb::MeasureLevels(narrow.data(), 15, 64).bMeasured);
    EXPECT_FALSE(usb2wb::MeasureLevels(narrow.data(), 64, 15).bMeasured);
}

} // namespace
