// The set-B families with register layouts of their own (842, 810 and 821)
// through the public interface against the simulated cameras, as the sensor
// registers and the register log show them: family 842's window, start,
// gain, black level and line length; family 810's pairs with the high byte at
// the lower register, its shutter start line and its offset, kept without a
// register; family 821's run-time writes to register 0xFFFF, its CCS gain,
// its exposure in lines and its modes reached only through the saved
// settings.
#include <string>
#include <utility>
#include <vector>

#include "FamilyCases.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace setb_layout_test_file {

namespace {

using RegValue = std::pair<uint16_t, uint8_t>;

constexpr uint8_t kFpgaWidth = 0x04;
constexpr uint8_t kFpgaHeight = 0x08;
constexpr uint8_t kFpgaVmax = 0x10;
constexpr uint8_t kFpgaBinDataLen = 0x40;
constexpr uint16_t kHold = 0x3001;
constexpr uint16_t kRedirect = 0xFFFF;

// The 8-bit sensor writes logged since the last ClearLog.
std::vector<RegValue> SensorWrites(const sim::Camera& cam)
{
    std::vector<RegValue> v;
    for (const sim::RegisterWrite& w : cam.RegisterWrites(sim::kReqWriteReg8))
        v.emplace_back(w.usReg, static_cast<uint8_t>(w.usValue));
    return v;
}

// The values of the writes to reg, in order.
std::vector<int> ValuesAt(const std::vector<RegValue>& writes, uint16_t reg)
{
    std::vector<int> v;
    for (const RegValue& w : writes)
        if (w.first == reg)
            v.push_back(w.second);
    return v;
}

// Whether writes holds `part` as a contiguous run.
bool HasRun(const std::vector<RegValue>& writes, const std::vector<RegValue>& part)
{
    for (size_t i = 0; i + part.size() <= writes.size(); i++)
        if (std::equal(part.begin(), part.end(), writes.begin() + static_cast<long>(i)))
            return true;
    return false;
}

// ---- Family 842 ----------------------------------------------------------------

// Gain / 3 into 0x3090 at every gain, no conversion-gain register; the black
// level in 0x30E2/0x30E3.
TEST_F(FrameBufferTest, Family842GainWithoutConversionSwitchAndItsBlackLevel)
{
    ASSERT_GE(OpenEdition("CCameraS842MM_Pro"), 0);
    pSim->ClearLog();
    const std::vector<std::pair<long, int>> steps = {{599, 0xC7}, {600, 0xC8}, {601, 0xC8}, {-5, 0}};
    for (const auto& [asked, code] : steps) {
        SCOPED_TRACE(asked);
        pSim->SetSensorReg(0x3091, 0xAA);
        SetControl(EKR_GAIN, asked);
        EXPECT_EQ(Sensor(0x3090), static_cast<unsigned>(code));
        EXPECT_EQ(Sensor(0x3091), 0u);
    }
    const std::vector<RegValue> w = SensorWrites(*pSim);
    for (const RegValue& r : w)
        EXPECT_TRUE(r.first == kHold || r.first == 0x3090 || r.first == 0x3091) << std::hex << r.first;
    SetControl(EKR_OFFSET, 301);
    EXPECT_EQ(Control(EKR_OFFSET), 300);
    EXPECT_EQ(Sensor(0x30E2), 0x2Cu);
    EXPECT_EQ(Sensor(0x30E3), 0x01u);
}

struct Window842Case {
    const char* pszName;
    bool bHardBin, bHighSpeed;
    int iWidth, iHeight, iBin;
    EKR_IMG_TYPE eType;
    int iColumns, iRows;       // the frame as the FPGA sends it
    int iWinWidth, iWinHeight; // the sensor window (0x3042, 0x3046)
    int iHmax;                 // the line-length value (0x3028)
    bool bHardBinRun;
};

const Window842Case kWindow842Cases[] = {
    {"FullFrame", false, false, 3864, 2192, 1, EKR_IMG_RAW8, 3864, 2192, 3872, 4389, 434, false},
    {"FullFrameRaw16", false, false, 3864, 2192, 1, EKR_IMG_RAW16, 3864, 2192, 3872, 4389, 434, false},
    {"HighSpeed", false, true, 3864, 2192, 1, EKR_IMG_RAW8, 3864, 2192, 3872, 4389, 365, false},
    {"HardBin2", true, false, 1928, 1096, 2, EKR_IMG_RAW8, 1928, 1096, 3856, 4388, 152, true},
    {"HardBin4", true, false, 960, 548, 4, EKR_IMG_RAW8, 1920, 1096, 3840, 4388, 152, true},
    // Hardware bin on at bin 3: the normal read-out, binned 3x3 in software.
    {"HardBinAtBin3", true, false, 1288, 730, 3, EKR_IMG_RAW8, 3864, 2190, 3872, 4385, 434, false},
};

// The read-out modes switched over the region unbinned, then the region.
class LayoutTest : public FrameBufferTest {
protected:
    void SetReadout(bool bHardBin, bool bHighSpeed, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eType)
    {
        SetFormat(iWidth * iBin, iHeight * iBin, 1, eType);
        SetControl(EKR_HARDWARE_BIN, bHardBin ? 1 : 0);
        SetControl(EKR_HIGH_SPEED_MODE, bHighSpeed ? 1 : 0);
        SetFormat(iWidth, iHeight, iBin, eType);
    }
};

class Family842WindowTest : public LayoutTest, public ::testing::WithParamInterface<Window842Case> {
};

TEST_P(Family842WindowTest, WindowFrameAndLineLength)
{
    const Window842Case& c = GetParam();
    ASSERT_GE(OpenEdition("CCameraS842MC_Pro"), 0);
    SetReadout(c.bHardBin, c.bHighSpeed, c.iWidth, c.iHeight, c.iBin, c.eType);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), static_cast<unsigned>(c.iColumns));
    EXPECT_EQ(Fpga(kFpgaHeight, 2), static_cast<unsigned>(c.iRows));
    EXPECT_EQ(Fpga(kFpgaBinDataLen, 4),
              static_cast<unsigned>(c.iColumns * c.iRows * (c.eType == EKR_IMG_RAW16 ? 2 : 1) / 4));
    EXPECT_EQ(Sensor16(0x3042), static_cast<unsigned>(c.iWinWidth));
    EXPECT_EQ(Sensor16(0x3046), static_cast<unsigned>(c.iWinHeight));
    EXPECT_EQ(Sensor16(0x3028), static_cast<unsigned>(c.iHmax));
    EXPECT_EQ(Object()->IsHardBinRun(), c.bHardBinRun);
}

INSTANTIATE_TEST_SUITE_P(Family842, Family842WindowTest, ::testing::ValuesIn(kWindow842Cases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The start column in 0x3040, twice the start row in 0x3044.
TEST_F(FrameBufferTest, Family842StartRowIsDoubled)
{
    ASSERT_GE(OpenEdition("CCameraS842MC_DDR"), 0);
    SetFormat(1000, 800, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 7, 5), EKR_OK);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(
        HasRun(SensorWrites(*pSim), {{kHold, 1}, {0x3040, 6}, {0x3041, 0}, {0x3044, 8}, {0x3045, 0}, {kHold, 0}}));
    EXPECT_FALSE(Sensor(0x303C) != 0 || Sensor(0x303D) != 0);
}

// ---- Family 810 ----------------------------------------------------------------

struct Window810Case {
    const char* pszName;
    bool bHardBin;
    int iWidth, iHeight, iBin;
    int iX, iY;                    // start asked (output pixels)
    std::vector<RegValue> vWindow; // the window writes, in order, inside one hold
    std::vector<RegValue> vStart;  // the start writes, in order, inside one hold
    unsigned uBinDataLen;
};

const Window810Case kWindow810Cases[] = {
    {"FullFrame", false, 1920, 1080, 1, 0, 0,
     {{0x3010, 0x80}, {0x300F, 0x07}, {0x3D0E, 0x38}, {0x3D0D, 0x04}},
     {{0x3D0A, 0}, {0x3D09, 0}, {0x300C, 0}, {0x300B, 0}}, 1920u * 1080 / 4},
    // Sizes as they are; a start beyond the sensor is moved back (920, 280).
    {"Region", false, 1000, 800, 1, 2000, 1000,
     {{0x3010, 0xE8}, {0x300F, 0x03}, {0x3D0E, 0x20}, {0x3D0D, 0x03}},
     {{0x3D0A, 0x98}, {0x3D09, 0x03}, {0x300C, 0x30}, {0x300B, 0x02}}, 1000u * 800 / 4},
    {"RegionAligned", false, 1000, 800, 1, 5, 7,
     {{0x3010, 0xE8}, {0x300F, 0x03}, {0x3D0E, 0x20}, {0x3D0D, 0x03}},
     {{0x3D0A, 4}, {0x3D09, 0}, {0x300C, 8}, {0x300B, 0}}, 1000u * 800 / 4},
    // Hardware bin 2: twice the columns, 4 x (rows + 4 skip lines).
    {"HardBin2", true, 960, 540, 2, 0, 0,
     {{0x3010, 0x80}, {0x300F, 0x07}, {0x3D0E, 0x80}, {0x3D0D, 0x08}},
     {{0x3D0A, 0}, {0x3D09, 0}, {0x300C, 0}, {0x300B, 0}}, 129600},
};

class Family810WindowTest : public LayoutTest, public ::testing::WithParamInterface<Window810Case> {
};

TEST_P(Family810WindowTest, PairsHighByteAtLowerWrittenLowFirst)
{
    const Window810Case& c = GetParam();
    ASSERT_GE(OpenEdition("CCameraS810MC_Pro"), 0);
    SetReadout(c.bHardBin, false, c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetFormat(c.iWidth, c.iHeight, c.iBin, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, c.iX, c.iY), EKR_OK);
    const std::vector<RegValue> w = SensorWrites(*pSim);
    std::vector<RegValue> window = {{kHold, 1}};
    window.insert(window.end(), c.vWindow.begin(), c.vWindow.end());
    window.push_back({kHold, 0});
    std::vector<RegValue> start = {{kHold, 1}};
    start.insert(start.end(), c.vStart.begin(), c.vStart.end());
    start.push_back({kHold, 0});
    EXPECT_TRUE(HasRun(w, window));
    EXPECT_TRUE(HasRun(w, start));
    EXPECT_EQ(Fpga(kFpgaBinDataLen, 4), c.uBinDataLen);
    // Nothing of the set's own window and start registers.
    for (uint16_t reg : {0x303C, 0x303E, 0x3046})
        EXPECT_TRUE(ValuesAt(w, reg).empty()) << std::hex << reg;
}

INSTANTIATE_TEST_SUITE_P(Family810, Family810WindowTest, ::testing::ValuesIn(kWindow810Cases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// The whole start line goes to 0x0D03/0x0D04, low byte to 0x0D04 first; the
// offset has no register: an Offset set answers EKR_ERROR_FAILED and changes
// nothing.
TEST_F(FrameBufferTest, Family810ShutterStartLineAndRefusedOffset)
{
    ASSERT_GE(OpenEdition("CCameraS810MC_DDR"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    SetControl(EKR_EXPOSURE, 20000);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Object()->iExpLines, 237);
    EXPECT_TRUE(HasRun(SensorWrites(*pSim), {{kHold, 1}, {0x0D04, 0x45}, {0x0D03, 0x03}, {kHold, 0}}));
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 1080u);
    // Start lines of 256 and more keep their high byte: 1080 - 23 - 8.
    SetControl(EKR_EXPOSURE, 1000);
    EXPECT_EQ(Sensor(0x0D03) << 8 | Sensor(0x0D04), 1049u);
    // Beyond the frame time the start line is 8.
    SetControl(EKR_EXPOSURE, 100000);
    EXPECT_EQ(Sensor(0x0D03) << 8 | Sensor(0x0D04), 8u);

    const long lOffset = Control(EKR_OFFSET);
    ASSERT_NE(lOffset, 20);
    EXPECT_EQ(EKRSetControlValue(iId, EKR_OFFSET, 20, EKR_FALSE), EKR_ERROR_FAILED);
    EXPECT_EQ(Control(EKR_OFFSET), lOffset) << "a refused offset changes nothing";
    EXPECT_EQ(Sensor16(0x30DC), 0u);
}

// ---- Family 821 ----------------------------------------------------------------

// The CCS sensor registers the camera writes itself at run time; every other
// run-time write goes to register 0xFFFF.
bool CcsRunTimeRegister(uint16_t reg)
{
    return reg == kRedirect || reg == 0x0202 || reg == 0x0203 || reg == 0x0204 || reg == 0x0205 || reg == 0x020E ||
           reg == 0x020F;
}

class Family821Test : public FrameBufferTest {
protected:
    void SetUp() override
    {
        FrameBufferTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_GE(OpenEdition("CCameraS821MC_DDR"), 0);
    }
};

// InitCamera: the hold as 0xFFFF = 1, the table as it stands, the set's fixed
// writes and the hold release to 0xFFFF; streaming on is the table's last row.
// Of the table's 302 rows 72 are given (8 at its start, the 55 CCS rows
// before the last, the three pairs 0x0224, 0x0216, 0x0218 and the last three);
// the 230 others are placeholders and never sent.
TEST_F(Family821Test, StartupWritesTheTableAndRedirectsTheRest)
{
    constexpr size_t kSent = 72;
    const std::vector<RegValue> w = SensorWrites(*pSim);
    ASSERT_GT(w.size(), kSent + 7);
    EXPECT_EQ(w[0], RegValue(kRedirect, 1));
    EXPECT_EQ(w[1], RegValue(0x0136, 0x18));
    EXPECT_EQ(w[9], RegValue(0x0112, 0x0A)) << "the data format right after the eight rows of the start";
    EXPECT_EQ(w[kSent - 1], RegValue(0x4035, 0xF0));
    EXPECT_EQ(w[kSent], RegValue(0x0100, 0x01));
    EXPECT_EQ(std::vector<RegValue>(w.begin() + kSent + 1, w.begin() + kSent + 7),
              (std::vector<RegValue>{{kRedirect, 1}, {kRedirect, 0x14}, {kRedirect, 0}, {kRedirect, 1}, {kRedirect, 1},
                                     {kRedirect, 0}}));
    for (size_t i = kSent + 1; i < w.size(); i++)
        EXPECT_TRUE(CcsRunTimeRegister(w[i].first)) << i << " " << std::hex << w[i].first;
}

// Gain: the CCS analogue code up to 64 times, the digital gain above, without a hold.
TEST_F(Family821Test, CcsGainWithoutHold)
{
    struct Step {
        long lGain, lStored;
        int iA, iFrac, iWhole;
    } steps[] = {
        {0, 0, 0, 0, 1},        {200, 200, 0x399, 0, 1}, {361, 361, 1007, 0, 1}, {362, 362, 0x3F0, 0, 1},
        {400, 400, 0x3F0, 142, 1}, {600, 600, 0x3F0, 158, 15}, {700, 600, 0x3F0, 158, 15}, {-50, 0, 0, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.lGain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, s.lGain);
        EXPECT_EQ(Control(EKR_GAIN), s.lStored);
        EXPECT_EQ(SensorWrites(*pSim),
                  (std::vector<RegValue>{{0x0205, static_cast<uint8_t>(s.iA & 0xFF)},
                                         {0x0204, static_cast<uint8_t>(s.iA >> 8)},
                                         {0x020F, static_cast<uint8_t>(s.iFrac)},
                                         {0x020E, static_cast<uint8_t>(s.iWhole)}}));
    }
}

// Exposure in lines in the coarse integration time, low byte to 0x0203 first,
// growing with the exposure; the hold as 0xFFFF around it.
TEST_F(Family821Test, ExposureInLinesGrowsWithTheExposure)
{
    SetFormat(4000, 3000, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Fpga(kFpgaBinDataLen, 4), 3000000u);
    SetControl(EKR_EXPOSURE, 20000);
    pSim->ClearLog();
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Object()->iExpLines, 655);
    EXPECT_TRUE(HasRun(SensorWrites(*pSim), {{kRedirect, 1}, {0x0203, 0x8F}, {0x0202, 0x02}, {kRedirect, 0}}));
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 3060u);
    unsigned last = 0;
    for (long us : {20000L, 40000L, 100000L, 500000L}) {
        SCOPED_TRACE(us);
        SetControl(EKR_EXPOSURE, us);
        const unsigned lines = Sensor(0x0202) << 8 | Sensor(0x0203);
        EXPECT_EQ(lines, static_cast<unsigned>(Object()->iExpLines));
        EXPECT_GT(lines, last);
        last = lines;
    }
}

// Line length, start, window and offset reach the camera as 0xFFFF writes in
// the skeleton's order; the FPGA gets the frame size as usual.
TEST_F(Family821Test, RunTimeWritesGoToTheRedirectRegister)
{
    SetFormat(1000, 800, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetControl(EKR_BANDWIDTH, 90);
    std::vector<RegValue> w = SensorWrites(*pSim);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(std::vector<RegValue>(w.begin(), w.begin() + 4),
              (std::vector<RegValue>{{kRedirect, 1}, {kRedirect, 0x38}, {kRedirect, 0x02}, {kRedirect, 0}}));

    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 100, 50), EKR_OK);
    EXPECT_EQ(ValuesAt(SensorWrites(*pSim), kRedirect), (std::vector<int>{1, 100, 0, 48, 0, 0}));

    pSim->ClearLog();
    SetControl(EKR_OFFSET, 300);
    EXPECT_EQ(SensorWrites(*pSim), (std::vector<RegValue>{{kRedirect, 1}, {kRedirect, 0x2C}, {kRedirect, 0x01},
                                                           {kRedirect, 0}}));

    pSim->ClearLog();
    SetFormat(2000, 1500, 2, EKR_IMG_RAW16);
    SetFormat(4000, 3000, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 4000u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 3000u);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    for (const RegValue& r : SensorWrites(*pSim))
        EXPECT_TRUE(CcsRunTimeRegister(r.first)) << std::hex << r.first;
}

// SetHardwareBin changes nothing; SetHighSpeedMode only stores the flag.
TEST_F(Family821Test, ModeSettersStoreAtMost)
{
    SetFormat(2000, 1500, 2, EKR_IMG_RAW8);
    pSim->ClearLog();
    EXPECT_TRUE(Object()->SetHardwareBin(true));
    EXPECT_FALSE(Object()->bHardwareBin);
    EXPECT_FALSE(Object()->IsHardBinRun());
    EXPECT_TRUE(Object()->SetHighSpeedMode(true));
    EXPECT_TRUE(Object()->bHighSpeed);
    EXPECT_TRUE(SensorWrites(*pSim).empty());
    EXPECT_EQ(Skeleton().iFrameLengthPkgMin, 306);
    // A 2000 x 1500 region at bin 2 is read whole and binned in software.
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 4000u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 3000u);
}

// Hardware bin and high speed come from the saved settings alone (the model
// can run them, though it offers no control): high speed selects its read-out
// at start-up, hardware bin takes bins 2 and 4 without the hardware bin's
// alignment test.
TEST_F(Family821Test, SavedFlagsSelectTheModes)
{
    Object()->bHardwareBin = true;
    Object()->bHighSpeed = true;
    Object()->SaveSetting();
    EXPECT_EQ(EKRCloseCamera(iId), EKR_OK);
    FreshBus();
    ASSERT_GE(OpenEdition("CCameraS821MC_DDR"), 0);
    EXPECT_TRUE(Object()->bHardwareBin);
    EXPECT_TRUE(Object()->bHighSpeed);
    // InitCamera's read-out: high speed with 8-bit output, 802's mode values.
    EXPECT_EQ(Skeleton().iFrameLengthPkgMin, 119);
    EXPECT_EQ(Skeleton().iBlankLineOffset, 60);

    pSim->ClearLog();
    // 1004 x 501 at bin 2: the hardware bin's own test (width a multiple of
    // 8, even height) would refuse it; the skeleton's tests on the sensor
    // size (2008 x 1002) pass.
    SetFormat(1004, 501, 2, EKR_IMG_RAW8);
    EXPECT_TRUE(Object()->IsHardBinRun());
    EXPECT_EQ(Skeleton().iFrameLengthPkgMin, 119);
    EXPECT_EQ(Skeleton().iBlankLineOffset, 30);
    EXPECT_EQ(Skeleton().iFPGASkipLine, 4);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 1004u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 501u);
    EXPECT_TRUE(HasRun(SensorWrites(*pSim), {{kRedirect, 1}, {kRedirect, 1}, {kRedirect, 0}, {kRedirect, 1},
                                            {kRedirect, 2}, {kRedirect, 0x18}, {kRedirect, 0}}));
}

} // namespace

} // namespace setb_layout_test_file
