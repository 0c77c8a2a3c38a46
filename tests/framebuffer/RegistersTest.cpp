// Sensor and FPGA programming of families 809, 831, 848, 811, 802 and 805 as the
// simulated camera's registers and register log show it: the start-up
// sequence, the read-out modes, gain laws, offset ranges, start position,
// the regions each family refuses, the order of a region's steps, and the mono
// editions' white balance.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FamilyCases.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace registers_test_file {

namespace {

using RegValue = std::pair<uint16_t, uint8_t>;

constexpr uint16_t kHold = 0x3001;
constexpr uint8_t kFpgaFormat = 0x0A; // bit 0 full-depth ADC, bit 4 16-bit output
constexpr uint8_t kFpgaGain = 0x0C;   // four channel gains

// The 8-bit sensor writes logged since the last ClearLog.
std::vector<RegValue> SensorWrites(const sim::Camera& cam)
{
    std::vector<RegValue> v;
    for (const sim::RegisterWrite& w : cam.RegisterWrites(sim::kReqWriteReg8))
        v.emplace_back(w.usReg, static_cast<uint8_t>(w.usValue));
    return v;
}

// The index of the first write of value to reg, writes.size() when none.
size_t IndexOf(const std::vector<RegValue>& writes, RegValue write)
{
    size_t i = 0;
    while (i < writes.size() && writes[i] != write)
        i++;
    return i;
}

bool Wrote(const std::vector<RegValue>& writes, uint16_t reg)
{
    for (const RegValue& w : writes)
        if (w.first == reg)
            return true;
    return false;
}

// ---- Start-up ----------------------------------------------------------

struct StartupCase {
    const char* pszClass;
    // The rows of the table that are written: all of them where the table is
    // given whole, else those given (the others are placeholders, never sent).
    int iTableRowsSent;
    RegValue first, last;          // the table's first and last entries
    std::vector<RegValue> vAfter;  // the fixed writes after it
};

const StartupCase kStartupCases[] = {
    {"CCameraS809MM_DDR", 91, {0x3014, 0x01}, {0x3458, 0x00},
     {{0x3002, 1}, {0x3018, 0x14}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
    {"CCameraS831MC_Pro", 208, {0x3000, 0x00}, {0x3458, 0x01},
     {{0x3002, 0}, {0x3018, 0x14}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
    {"CCameraS848MC", 343, {0x3014, 0x01}, {0x3458, 0x00},
     {{0x3002, 1}, {0x3018, 4}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
    {"CCameraS811MC", 133, {0x3008, 0x7F}, {0x3921, 0x0E},
     {{0x3002, 1}, {0x301C, 4}, {0x3020, 0}, {0x3021, 0}, {0x3022, 0}, {0x3031, 1}, {0x3032, 1}}},
    // Family 802's table releases the hold itself (its second row) before the fixed writes.
    // 206 rows, 40 given: the first six, 28 in the block 0x3014 to 0x30DD, the last six.
    {"CCameraS802MC_Pro", 40, {0x3000, 0x00}, {0x4570, 0x06},
     {{0x3002, 1}, {0x3018, 0x14}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
    // 101 rows, 14 given: rows 1 to 7 and 95 to 101.
    {"CCameraS805MM_DDR", 14, {0x3014, 0x01}, {0x3458, 0x00},
     {{0x3002, 1}, {0x3018, 0x14}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
    // 146 rows, 18 given: rows 1 to 16, 53 and 146.
    {"CCameraS842MC_DDR", 18, {0x3003, 0x01}, {0x4074, 0x01},
     {{0x3002, 1}, {0x301C, 0x14}, {0x3022, 0}, {0x3031, 1}, {0x3032, 1}}},
    // 135 rows, 30 given: the first 13, rows 21 to 34 and the last three.
    {"CCameraS810MC_Pro", 30, {0x03FE, 0xF0}, {0x023E, 0x99},
     {{0x3002, 1}, {0x3018, 0x14}, {0x301B, 0}, {0x3022, 1}, {0x3023, 1}}},
};

class StartupTest : public FrameBufferTest, public ::testing::WithParamInterface<StartupCase> {
};

// InitCamera writes the family's table and fixed values inside one hold.
TEST_P(StartupTest, TableAndFixedWritesInsideOneHold)
{
    const StartupCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    const std::vector<RegValue> w = SensorWrites(*pSim);
    const size_t i = IndexOf(w, {kHold, 1});
    ASSERT_LT(i + c.iTableRowsSent + c.vAfter.size() + 1, w.size());
    EXPECT_EQ(w[i + 1], c.first);
    EXPECT_EQ(w[i + c.iTableRowsSent], c.last);
    for (size_t k = 0; k < c.vAfter.size(); k++)
        EXPECT_EQ(w[i + 1 + c.iTableRowsSent + k], c.vAfter[k]) << k;
    EXPECT_EQ(w[i + 1 + c.iTableRowsSent + c.vAfter.size()], RegValue(kHold, 0));
}

EKR_INSTANTIATE_FOR_EDITIONS(StartupTest, kStartupCases);

// ---- Read-out modes ------------------------------------------------------

struct ModeCase {
    const char* pszName;
    const char* pszClass;
    bool bHardBin, bHighSpeed;
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    std::vector<RegValue> vRegs; // sensor registers afterwards
    bool bAdcFull;               // FPGA ADC width
    int iSkip, iBlank, iPkgMin;  // the read-out's timing values
};

const ModeCase kModeCases[] = {
    {"F809_Normal", "CCameraS809MC", false, false, 1920, 1080, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 1}, {0x3023, 1}, {0x3C38, 0x21}}, true, 2, 60, 230},
    {"F809_HighSpeed", "CCameraS809MC", false, true, 1920, 1080, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 0}, {0x3023, 1}, {0x3C38, 0x23}}, false, 2, 60, 163},
    {"F809_HighSpeedRaw16", "CCameraS809MC", false, true, 1920, 1080, 1, EKR_IMG_RAW16,
     {{0x3022, 1}, {0x3C38, 0x21}}, true, 2, 60, 230},
    {"F809_HardBinRaw16", "CCameraS809MC", true, false, 960, 540, 2, EKR_IMG_RAW16,
     {{0x301B, 1}, {0x3022, 0}, {0x3023, 1}, {0x3C38, 0x23}}, false, 2, 30, 163},
    {"F831_Normal", "CCameraS831MM_Pro", false, false, 3552, 3552, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 1}, {0x3023, 1}, {0x4231, 0x18}}, true, 2, 60, 176},
    {"F831_HardBin", "CCameraS831MM_Pro", true, false, 1776, 1776, 2, EKR_IMG_RAW8,
     {{0x301B, 1}, {0x3022, 0}, {0x3023, 1}, {0x30D5, 2}, {0x4231, 0x08}}, false, 2, 30, 83},
    {"F831_HardBinAtBin3", "CCameraS831MM_Pro", true, false, 888, 888, 3, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 1}}, true, 2, 60, 176},
    {"F848_Normal", "CCameraS848MC", false, false, 3840, 2160, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 1}, {0x3023, 1}}, true, 2, 60, 172},
    {"F848_HighSpeed", "CCameraS848MC", false, true, 3840, 2160, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 0}, {0x3023, 1}}, false, 2, 60, 172},
    // High speed with 16-bit output in the normal read-out is only stored.
    {"F848_HighSpeedRaw16", "CCameraS848MC", false, true, 3840, 2160, 1, EKR_IMG_RAW16,
     {{0x3022, 1}}, true, 2, 60, 172},
    {"F848_HardBin", "CCameraS848MC", true, false, 1920, 1080, 2, EKR_IMG_RAW8,
     {{0x301B, 1}, {0x3022, 0}, {0x3023, 1}}, false, 2, 30, 120},
    {"F811_Normal", "CCameraS811MC_Pro", false, false, 3840, 2160, 1, EKR_IMG_RAW8,
     {{0x301C, 4}, {0x3020, 0}, {0x3021, 0}, {0x3022, 0}, {0x30D5, 4}, {0x3031, 1}, {0x3032, 1}}, true, 22, 56, 300},
    {"F811_Raw16", "CCameraS811MC_Pro", false, false, 3840, 2160, 1, EKR_IMG_RAW16,
     {{0x3031, 1}, {0x3032, 1}}, true, 22, 56, 444},
    // The high-speed read-out serves 16-bit output too, with its line length.
    {"F811_HighSpeedRaw16", "CCameraS811MC_Pro", false, true, 3840, 2160, 1, EKR_IMG_RAW16,
     {{0x3030, 0}, {0x3031, 0}, {0x3032, 0}}, false, 22, 56, 444},
    {"F811_HighSpeed", "CCameraS811MC_Pro", false, true, 3840, 2160, 1, EKR_IMG_RAW8,
     {{0x3031, 0}, {0x3032, 0}}, false, 22, 56, 224},
    {"F811_HardBin", "CCameraS811MC_Pro", true, false, 1920, 1080, 2, EKR_IMG_RAW8,
     {{0x301C, 4}, {0x3020, 1}, {0x3021, 1}, {0x3022, 1}, {0x3031, 0}, {0x3032, 1}, {0x30D5, 2}}, true, 12, 58, 224},
    // The FPGA's ADC follows the high-speed flag even in the hardware-bin read-out.
    {"F811_HardBinHighSpeed", "CCameraS811MC_Pro", true, true, 1920, 1080, 2, EKR_IMG_RAW8,
     {{0x3020, 1}, {0x3031, 0}, {0x3032, 1}}, false, 12, 58, 224},
    {"F802_Normal", "CCameraS802MC_DDR", false, false, 2608, 1984, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 1}, {0x3023, 1}, {0x4231, 0x08}}, true, 2, 60, 143},
    {"F802_HighSpeed", "CCameraS802MC_DDR", false, true, 2608, 1984, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 0}, {0x3023, 0}, {0x4231, 0x18}}, false, 2, 60, 119},
    // High speed asked with RAW16: the normal read-out.
    {"F802_HighSpeedRaw16", "CCameraS802MC_DDR", false, true, 2608, 1984, 1, EKR_IMG_RAW16,
     {{0x30D5, 4}, {0x3022, 1}, {0x3023, 1}, {0x4231, 0x08}}, true, 2, 60, 143},
    {"F802_HardBin", "CCameraS802MC_DDR", true, false, 1304, 992, 2, EKR_IMG_RAW8,
     {{0x301B, 1}, {0x3022, 0}, {0x3023, 1}, {0x30D5, 2}, {0x4231, 0x18}}, false, 4, 30, 119},
    {"F802_HardBin4Raw16", "CCameraS802MC_DDR", true, true, 648, 496, 4, EKR_IMG_RAW16,
     {{0x301B, 1}, {0x30D5, 2}}, false, 4, 30, 119},
    {"F805_Normal", "CCameraS805MM_Pro", false, false, 2704, 1536, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 1}, {0x3023, 1}, {0x3C38, 0x21}, {0x3015, 5}}, true, 2, 60, 192},
    {"F805_HighSpeed", "CCameraS805MM_Pro", false, true, 2704, 1536, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x3022, 0}, {0x3023, 0}, {0x3C38, 0x23}, {0x3015, 4}}, false, 2, 60, 123},
    {"F805_HighSpeedRaw16", "CCameraS805MM_Pro", false, true, 2704, 1536, 1, EKR_IMG_RAW16,
     {{0x3022, 1}, {0x3C38, 0x21}, {0x3015, 5}}, true, 2, 60, 192},
    {"F842_Normal", "CCameraS842MC_DDR", false, false, 3864, 2192, 1, EKR_IMG_RAW8,
     {{0x3022, 0}, {0x3031, 1}, {0x3032, 1}, {0x3701, 0x21}}, true, 1, 60, 234},
    {"F842_HighSpeed", "CCameraS842MC_DDR", false, true, 3864, 2192, 1, EKR_IMG_RAW8,
     {{0x3022, 0}, {0x3031, 0}, {0x3032, 0}, {0x3701, 0x23}}, false, 1, 60, 197},
    {"F842_HighSpeedRaw16", "CCameraS842MC_DDR", false, true, 3864, 2192, 1, EKR_IMG_RAW16,
     {{0x3022, 0}, {0x3031, 1}, {0x3032, 1}, {0x3701, 0x21}}, true, 1, 60, 234},
    {"F842_HardBin", "CCameraS842MC_DDR", true, false, 1928, 1096, 2, EKR_IMG_RAW8,
     {{0x3022, 1}, {0x3031, 0}, {0x3032, 1}, {0x3701, 0x23}}, false, 1, 30, 82},
    // Bin 3 never selects the hardware-bin read-out.
    {"F842_HardBinAtBin3", "CCameraS842MC_DDR", true, false, 1288, 730, 3, EKR_IMG_RAW8,
     {{0x3022, 0}, {0x3031, 1}, {0x3032, 1}, {0x3701, 0x21}}, true, 1, 60, 234},
    {"F810_Normal", "CCameraS810MC_Pro", false, false, 1920, 1080, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 1}, {0x3023, 1}, {0x4231, 0x08}}, true, 0, 0, 848},
    {"F810_HighSpeed", "CCameraS810MC_Pro", false, true, 1920, 1080, 1, EKR_IMG_RAW8,
     {{0x301B, 0}, {0x30D5, 4}, {0x3022, 0}, {0x3023, 0}, {0x4231, 0x18}}, false, 0, 0, 119},
    {"F810_HighSpeedRaw16", "CCameraS810MC_Pro", false, true, 1920, 1080, 1, EKR_IMG_RAW16,
     {{0x3022, 1}, {0x3023, 1}, {0x4231, 0x08}}, true, 0, 0, 848},
    {"F810_HardBin", "CCameraS810MC_Pro", true, false, 960, 540, 2, EKR_IMG_RAW8,
     {{0x301B, 1}, {0x30D5, 2}, {0x3022, 0}, {0x3023, 1}, {0x4231, 0x18}}, false, 4, 30, 119},
    {"F805_HardBin", "CCameraS805MM_Pro", true, false, 1352, 768, 2, EKR_IMG_RAW8,
     {{0x301B, 1}, {0x3022, 0}, {0x3023, 1}, {0x3C38, 0x23}}, false, 4, 30, 92},
};

class ModeTest : public FamilyCaseTest {
};

TEST_P(ModeTest, ReadoutRegistersAndTiming)
{
    RunCases(kModeCases, [&](const ModeCase& c) {
        SetReadout(c.bHardBin, c.bHighSpeed, c.iWidth, c.iHeight, c.iBin, c.eType);
        for (const RegValue& r : c.vRegs)
            EXPECT_EQ(Sensor(r.first), r.second) << std::hex << r.first;
        EXPECT_EQ((Fpga(kFpgaFormat) & 0x01) != 0, c.bAdcFull);
        EXPECT_EQ((Fpga(kFpgaFormat) & 0x10) != 0, c.eType == EKR_IMG_RAW16);
        const SkeletonValues v = Skeleton();
        EXPECT_EQ(v.iFPGASkipLine, c.iSkip);
        EXPECT_EQ(v.iBlankLineOffset, c.iBlank);
        EXPECT_EQ(v.iFrameLengthPkgMin, c.iPkgMin);
    });
}

EKR_INSTANTIATE_FOR_FAMILIES(ModeTest);

// Families 809, 848 and 805 program their ADC without 0x30D5 and 0x4231 (809
// and 805 through 0x3C38), family 848 has no 0x3C38 either.
TEST_F(FrameBufferTest, ModeRegistersOfTheirOwn)
{
    struct Case {
        const char* pszClass;
        std::vector<uint16_t> vNever;
    };
    const Case cases[] = {
        {"CCameraS809MC_Pro", {0x30D5, 0x4231}},
        {"CCameraS848MC_Pro", {0x30D5, 0x4231, 0x3C38}},
        {"CCameraS805MC_Pro", {0x30D5, 0x4231}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszClass);
        ASSERT_GE(OpenEdition(c.pszClass), 0);
        SetControl(EKR_HIGH_SPEED_MODE, 1);
        SetControl(EKR_HARDWARE_BIN, 1);
        SetFormat(960, 540, 2, EKR_IMG_RAW16);
        SetFormat(960, 540, 1, EKR_IMG_RAW8);
        const std::vector<RegValue> w = SensorWrites(*pSim);
        for (uint16_t reg : c.vNever)
            EXPECT_FALSE(Wrote(w, reg)) << std::hex << reg;
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// ---- Gain and offset -------------------------------------------------------

struct GainStep {
    long lGain;     // asked through the public interface
    long lStored;
    int iConv;      // conversion gain
    int iCode;
};

struct GainCase {
    const char* pszClass;
    uint16_t usConvReg, usCodeReg;
    std::vector<GainStep> vSteps;
    long lOffsetAsked, lOffsetStored;
    // The black level's 16-bit register, low byte first; 0: none, a set
    // answers the general failure and the offset stays.
    uint16_t usOffsetReg;
};

const GainCase kGainCases[] = {
    {"CCameraS809MC", 0x3030, 0x3070, {{251, 251, 0, 83}, {252, 252, 1, 34}, {600, 600, 1, 150}, {-5, 0, 0, 0}},
     400, 300, 0x30DC},
    {"CCameraS831MC_DDR", 0x3030, 0x306C,
     {{179, 179, 0, 59}, {180, 180, 1, 34}, {600, 600, 1, 174}, {601, 600, 1, 174}, {-1, 0, 0, 0}}, 250, 200, 0x30DC},
    {"CCameraS848MC", 0x3030, 0x3070,
     {{181, 181, 0, 60}, {182, 182, 1, 34}, {600, 600, 1, 173}, {700, 600, 1, 173}, {-5, 0, 0, 0}}, 400, 350, 0x30DC},
    {"CCameraS811MC_Pro", 0x3034, 0x3084,
     {{79, 79, 0, 26}, {80, 80, 1, 0}, {600, 600, 1, 173}, {-5, 0, 0, 0}, {700, 600, 1, 173}}, 500, 400, 0x30DC},
    {"CCameraS802MC_DDR", 0x3030, 0x3070,
     {{169, 169, 0, 56}, {170, 170, 1, 30}, {380, 380, 1, 100}, {600, 600, 1, 173}, {700, 600, 1, 173},
      {-1, 0, 0, 0}},
     400, 300, 0x30DC},
    {"CCameraS805MM_Pro", 0x3030, 0x3070,
     {{251, 251, 0, 83}, {252, 252, 1, 34}, {600, 600, 1, 150}, {601, 600, 1, 150}, {-5, 0, 0, 0}}, 350, 300, 0x30DC},
    // Family 810's black level has no register: the offset is not taken.
    {"CCameraS810MC_DDR", 0x3030, 0x3070,
     {{169, 169, 0, 56}, {170, 170, 1, 30}, {600, 600, 1, 173}, {601, 600, 1, 173}, {-5, 0, 0, 0}}, 350, 300, 0},
};

class GainTest : public FrameBufferTest, public ::testing::WithParamInterface<GainCase> {
};

TEST_P(GainTest, GainLawAndOffsetRange)
{
    const GainCase& c = GetParam();
    ASSERT_GE(OpenEdition(c.pszClass), 0);
    for (const GainStep& s : c.vSteps) {
        SCOPED_TRACE(s.lGain);
        pSim->SetSensorReg(static_cast<uint16_t>(c.usCodeReg + 1), 0xAA);
        SetControl(EKR_GAIN, s.lGain);
        EXPECT_EQ(Control(EKR_GAIN), s.lStored);
        EXPECT_EQ(Sensor(c.usConvReg), static_cast<unsigned>(s.iConv));
        EXPECT_EQ(Sensor(c.usCodeReg), static_cast<unsigned>(s.iCode));
        EXPECT_EQ(Sensor(static_cast<uint16_t>(c.usCodeReg + 1)), 0u);
    }
    if (c.usOffsetReg != 0) {
        SetControl(EKR_OFFSET, c.lOffsetAsked);
        EXPECT_EQ(Control(EKR_OFFSET), c.lOffsetStored);
        EXPECT_EQ(Sensor16(c.usOffsetReg), static_cast<unsigned>(c.lOffsetStored));
        return;
    }
    // Without a black-level register no offset reaches the sensor, neither
    // at start-up nor at a set: the set opens and closes the hold with
    // nothing between and answers the general failure, and the control
    // keeps its value.
    const std::vector<RegValue> sinceOpen = SensorWrites(*pSim);
    EXPECT_FALSE(Wrote(sinceOpen, 0x30DC));
    EXPECT_FALSE(Wrote(sinceOpen, 0x30DD));
    const long lBefore = Control(EKR_OFFSET);
    pSim->ClearLog();
    EXPECT_EQ(EKRSetControlValue(iId, EKR_OFFSET, c.lOffsetAsked, EKR_FALSE), EKR_ERROR_FAILED);
    EXPECT_EQ(Control(EKR_OFFSET), lBefore);
    EXPECT_EQ(SensorWrites(*pSim), (std::vector<RegValue>{{kHold, 1}, {kHold, 0}}));
}

EKR_INSTANTIATE_FOR_EDITIONS(GainTest, kGainCases);

// ---- Start position ----------------------------------------------------------

struct StartCase {
    const char* pszName;
    const char* pszClass;
    bool bHardBin;
    int iWidth, iHeight, iBin;
    int iX, iY;            // asked (output pixels: times the bin on the sensor)
    int iStartX, iStartY;  // stored and written
    std::vector<RegValue> vBeforeStart; // what precedes the start registers after the hold opens
    bool bWrites3018;
};

const StartCase kStartCases[] = {
    {"F809", "CCameraS809MC", false, 960, 540, 1, 3, 6, 2, 4, {}, false},
    {"F831", "CCameraS831MC_DDR", false, 1776, 1776, 1, 3, 6, 2, 4, {}, true},
    {"F848", "CCameraS848MC", false, 1920, 1080, 1, 3, 6, 2, 4, {}, false},
    {"F811_Normal", "CCameraS811MC", false, 1920, 1080, 1, 0, 6, 0, 6, {{0x301C, 4}}, false},
    {"F811_HardBin", "CCameraS811MC", true, 960, 540, 2, 0, 3, 0, 4, {{0x301C, 4}}, false},
    {"F802", "CCameraS802MC_Pro", false, 1000, 800, 1, 5, 7, 4, 4, {}, false},
    {"F802_HardBin", "CCameraS802MC_Pro", true, 640, 480, 2, 3, 3, 6, 4, {}, false},
    {"F805", "CCameraS805MC_DDR", false, 1000, 800, 1, 5, 7, 4, 4, {}, false},
    // A start that would put the region beyond the sensor is moved back.
    {"F805_BeyondTheSensor", "CCameraS805MC_DDR", false, 1000, 800, 1, 2000, 1000, 1704, 736, {}, false},
};

class StartPosTest : public FamilyCaseTest {
};

TEST_P(StartPosTest, AlignmentAndRegisters)
{
    RunCases(kStartCases, [&](const StartCase& c) {
        SetReadout(c.bHardBin, false, c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
        pSim->ClearLog();
        ASSERT_EQ(EKRSetStartPos(iId, c.iX, c.iY), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x * c.iBin, c.iStartX);
        EXPECT_EQ(y * c.iBin, c.iStartY);
        EXPECT_EQ(Sensor16(0x303C), static_cast<unsigned>(c.iStartX));
        EXPECT_EQ(Sensor16(0x3044), static_cast<unsigned>(c.iStartY));

        const std::vector<RegValue> w = SensorWrites(*pSim);
        EXPECT_EQ(Wrote(w, 0x3018), c.bWrites3018);
        const size_t i = IndexOf(w, {kHold, 1});
        std::vector<RegValue> expected = c.vBeforeStart;
        expected.insert(expected.end(), {{0x303C, static_cast<uint8_t>(c.iStartX)},
                                         {0x303D, static_cast<uint8_t>(c.iStartX >> 8)},
                                         {0x3044, static_cast<uint8_t>(c.iStartY)},
                                         {0x3045, static_cast<uint8_t>(c.iStartY >> 8)},
                                         {kHold, 0}});
        ASSERT_LE(i + 1 + expected.size(), w.size());
        EXPECT_EQ(std::vector<RegValue>(w.begin() + static_cast<long>(i) + 1,
                                        w.begin() + static_cast<long>(i + 1 + expected.size())),
                  expected);
    });
}

EKR_INSTANTIATE_FOR_FAMILIES(StartPosTest);

// ---- Refused regions ----------------------------------------------------------

struct RegionCase {
    const char* pszName;
    const char* pszClass;
    bool bHardBin;
    int iWidth, iHeight, iBin;
    bool bAccepted;
};

const RegionCase kRegionCases[] = {
    {"F809_Bin3", "CCameraS809MC", false, 640, 360, 3, false},
    {"F809_Bin4", "CCameraS809MC", false, 480, 270, 4, false},
    {"F809_Bin2", "CCameraS809MC", false, 960, 540, 2, true},
    {"F809_HardBin2", "CCameraS809MC", true, 960, 540, 2, true},
    {"F831_Bin4", "CCameraS831MM_DDR", false, 888, 888, 4, true},
    {"F848_HardBin4", "CCameraS848MM", true, 960, 540, 4, true},
    // Family 811 with hardware bin: the FPGA frame width a multiple of 12.
    {"F811_HardBin2Width1000", "CCameraS811MC", true, 1000, 500, 2, false},
    {"F811_HardBin2Width1920", "CCameraS811MC", true, 1920, 1080, 2, true},
    {"F811_HardBin4Width960", "CCameraS811MC", true, 960, 540, 4, true},
    {"F811_HardBin4Width936", "CCameraS811MC", true, 936, 540, 4, true},
    {"F811_HardBin2Width936", "CCameraS811MC", true, 936, 540, 2, true},
    {"F811_HardBin2Width1016", "CCameraS811MC", true, 1016, 540, 2, false},
    {"F811_Bin2Width1000", "CCameraS811MC", false, 1000, 500, 2, true},
    {"F811_Bin3", "CCameraS811MC", true, 1000, 500, 3, true},
    {"F802_Bin3", "CCameraS802MM_DDR", false, 864, 656, 3, true},
    {"F802_HardBinAtBin3", "CCameraS802MM_DDR", true, 864, 656, 3, true},
    {"F802_Bin5", "CCameraS802MM_DDR", false, 400, 300, 5, false},
    {"F802_Width1004", "CCameraS802MM_DDR", false, 1004, 800, 1, false},
    {"F802_HardBin2OddHeight", "CCameraS802MM_DDR", true, 640, 481, 2, false},
    {"F802_HardBin4Width652", "CCameraS802MM_DDR", true, 652, 496, 4, false},
    {"F802_Bin2OddHeight", "CCameraS802MM_DDR", false, 640, 481, 2, true},
    {"F805_Bin3", "CCameraS805MC_Pro", false, 640, 480, 3, false},
    {"F805_Bin4", "CCameraS805MC_Pro", true, 480, 360, 4, false},
    {"F805_HardBin2", "CCameraS805MC_Pro", true, 1352, 768, 2, true},
    {"F842_HardBin2Widest", "CCameraS842MC_Pro", true, 1928, 1096, 2, true},
    {"F842_HardBin2TooWide", "CCameraS842MC_Pro", true, 1936, 1096, 2, false},
    {"F842_HardBin4", "CCameraS842MC_Pro", true, 960, 548, 4, true},
    {"F842_HardBinAtBin3", "CCameraS842MC_Pro", true, 1288, 730, 3, true},
    {"F810_HardBin4", "CCameraS810MC_DDR", true, 480, 270, 4, true},
    {"F810_HardBin2OddHeight", "CCameraS810MC_DDR", true, 480, 271, 2, false},
    {"F810_Bin2OddHeight", "CCameraS810MC_DDR", false, 480, 271, 2, true},
    {"F810_Width1000", "CCameraS810MC_DDR", false, 1000, 800, 1, true},
    {"F812_Bin3", "CCameraS812MC", false, 1000, 700, 3, true},
    {"F812_Bin3TooTall", "CCameraS812MC", false, 1000, 1000, 3, false},
    {"F812_Width1001", "CCameraS812MC", false, 1001, 1000, 1, false},
    {"F812_OddHeight", "CCameraS812MC", false, 1000, 999, 1, false},
    {"F812_HardBin2Width1004", "CCameraS812MC_Pro", true, 1004, 500, 2, false},
    {"F812_Bin2Width1004", "CCameraS812MC_Pro", false, 1004, 500, 2, true},
};

class RegionTest : public FamilyCaseTest {
};

TEST_P(RegionTest, AcceptedOrRefusedWithNothingChanged)
{
    RunCases(kRegionCases, [&](const RegionCase& c) {
        SetReadout(c.bHardBin, false, 640, 480, 1, EKR_IMG_RAW8);
        EKREnableDebugLog(iId, EKR_TRUE);
        testing::internal::CaptureStderr();
        const int rc = EKRSetROIFormat(iId, c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
        const std::string log = testing::internal::GetCapturedStderr();
        EKREnableDebugLog(iId, EKR_FALSE);

        int w = 0, h = 0, bin = 0;
        EKR_IMG_TYPE type = EKR_IMG_RAW16;
        ASSERT_EQ(EKRGetROIFormat(iId, &w, &h, &bin, &type), EKR_OK);
        if (c.bAccepted) {
            EXPECT_EQ(rc, EKR_OK);
            EXPECT_EQ(std::vector<int>({w, h, bin}), std::vector<int>({c.iWidth, c.iHeight, c.iBin}));
        } else {
            EXPECT_NE(rc, EKR_OK);
            EXPECT_EQ(std::vector<int>({w, h, bin}), std::vector<int>({640, 480, 1}));
        }
        // Family 811 says why it refuses a hardware-bin region.
        const bool explained = InFamily(c.pszClass, "811") && c.bHardBin && c.iBin != 3 && !c.bAccepted;
        const std::string why = "Failed to set width: " + std::to_string(c.iWidth) + ", height: " +
                                std::to_string(c.iHeight) +
                                ". When hardware bin set, the width must be multiple of 24, height must be "
                                "multiple of 4";
        EXPECT_EQ(log.find(why) != std::string::npos, explained) << log;
    });
}

EKR_INSTANTIATE_FOR_FAMILIES(RegionTest);

// ---- Order of a region's steps ---------------------------------------------------

// SetResolution sets the output width (FPGA format register) either before it
// places the start (FPGA blanking, then the start registers) or after it, just
// before the window size (FPGA height and width).
struct RegionOrderCase {
    const char* pszName;
    const char* pszClass;
    bool bOutputFirst;
};

const RegionOrderCase kRegionOrderCases[] = {
    {"F809", "CCameraS809MC", false},
    {"F831", "CCameraS831MC_DDR", false},
    {"F811", "CCameraS811MC", false},
    {"F816", "CCameraS816MC", false},
    {"F827", "CCameraS827MC_Pro", false},
    {"F812", "CCameraS812MC", true},
    {"F812_Cooled", "CCameraS812MC_Pro", true},
    {"F849", "CCameraS849MC", true},
    {"F849_Cooled", "CCameraS849MC_Pro", true},
};

class RegionOrderTest : public FamilyCaseTest {
};

TEST_P(RegionOrderTest, OutputWidthBeforeOrAfterTheStart)
{
    constexpr uint8_t kFpgaHBlank = 0x02, kFpgaHeight = 0x08;
    RunCases(kRegionOrderCases, [&](const RegionOrderCase& c) {
        SetFormat(800, 600, 1, EKR_IMG_RAW16);
        pSim->ClearLog();
        SetFormat(640, 480, 1, EKR_IMG_RAW16); // the same bin and type: no read-out change
        std::vector<uint8_t> regs;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
            regs.push_back(static_cast<uint8_t>(w.usReg));
        const auto first = [&](uint8_t reg) {
            return static_cast<size_t>(std::find(regs.begin(), regs.end(), reg) - regs.begin());
        };
        const size_t output = first(kFpgaFormat), start = first(kFpgaHBlank), size = first(kFpgaHeight);
        ASSERT_LT(output, regs.size());
        ASSERT_LT(start, regs.size());
        ASSERT_LT(size, regs.size());
        EXPECT_LT(start, size);
        if (c.bOutputFirst) {
            EXPECT_LT(output, start);
        } else {
            EXPECT_LT(start, output);
            EXPECT_LT(output, size);
        }
        EXPECT_TRUE(Fpga(kFpgaFormat) & 0x10);
    });
}

EKR_INSTANTIATE_FOR_FAMILIES(RegionOrderTest);

// ---- Mono editions -------------------------------------------------------------

// White balance changes nothing in the mono editions: the FPGA's channel
// gains stay at unity and nothing is stored.
TEST_F(FrameBufferTest, MonoEditionsIgnoreWhiteBalance)
{
    for (const char* pszClass :
         {"CCameraS809MM_Pro", "CCameraS831MM_DDR", "CCameraS848MM", "CCameraS802MM_Pro", "CCameraS805MM_DDR",
          "CCameraS842MM_Pro", "CCameraS842MM_DDR"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenEdition(pszClass), 0);
        const int wbR = Object()->iWB_R, wbB = Object()->iWB_B;
        EKRSetControlValue(iId, EKR_WB_R, 10, EKR_FALSE);
        EKRSetControlValue(iId, EKR_WB_B, 90, EKR_TRUE);
        EXPECT_TRUE(Object()->SetRGBBalance(20, 80, true));
        EXPECT_EQ(Object()->iWB_R, wbR);
        EXPECT_EQ(Object()->iWB_B, wbB);
        EXPECT_FALSE(Object()->bAutoWB);
        for (uint8_t reg = kFpgaGain; reg < kFpgaGain + 4; reg++)
            EXPECT_EQ(Fpga(reg), 128u) << int(reg);
        EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    }
}

// The colour editions write white balance as the FPGA's red and blue gains.
TEST_F(FrameBufferTest, ColourEditionsWriteWhiteBalance)
{
    ASSERT_GE(OpenEdition("CCameraS848MC_Pro"), 0);
    EXPECT_EQ(Fpga(kFpgaGain), 62u * 256 / 100);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 99u * 256 / 100);
    SetControl(EKR_WB_R, 1);
    SetControl(EKR_WB_B, 99);
    EXPECT_EQ(Fpga(kFpgaGain), 2u);
    EXPECT_EQ(Fpga(kFpgaGain + 1), 128u);
    EXPECT_EQ(Fpga(kFpgaGain + 2), 128u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);
}

} // namespace

} // namespace registers_test_file
