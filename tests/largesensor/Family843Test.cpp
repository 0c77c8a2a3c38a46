// Family 843 through the public interface against its simulated cameras:
// what each edition reports and offers, the window geometry of every read-out
// mode in sensor and FPGA registers, the start position, exposure and frame
// timing of the worked full frame, the long-exposure thresholds (per camera),
// the line length and FPGA gap of the bandwidth setting, gain and white
// balance.
#include <string>
#include <vector>

#include "CameraFactory.h"
#include "LargeSensorFixture.h"
#include "ProductIds.h"

// Every name of this file lives in its own namespace, so that the file can
// share a translation unit with the program's other test files.
namespace family843_test_file {

namespace {

using namespace lsreg;

constexpr uint16_t kSensorStream = 0x00;
constexpr uint16_t kSensorGain = 0x09;
constexpr uint16_t kSensorShr = 0x0B;
constexpr uint16_t kSensorDigital = 0x11;
constexpr uint16_t kSensorStartRow = 0x6F;
constexpr uint16_t kSensorOutside = 0x71;

struct EditionCase {
    const char* pszClass;
    const char* pszName;
    int iPosition; // in the product table
    bool bColor, bCooled, bST4, bDdr;
    int iCoolerCtrlType;
};

const EditionCase kEditions[] = {
    {"CCameraS843MM", "KPL EKR843MM", 33, false, false, true, false, 0},
    {"CCameraS843MC", "KPL EKR843MC", 34, true, false, true, false, 0},
    {"CCameraS843MM_Pro", "KPL EKR843MM Pro", 35, false, true, false, true, 0},
    {"CCameraS843MC_Pro", "KPL EKR843MC Pro", 36, true, true, false, true, 0},
    {"CCameraS843GT", "KPL EKR843GT", 37, false, true, false, true, 1},
};

class Edition843Test : public LargeSensorTest, public ::testing::WithParamInterface<EditionCase> {
};

TEST_P(Edition843Test, PropertiesControlsAndGeometryFromConstruction)
{
    const EditionCase& e = GetParam();
    EXPECT_STREQ(PID_cameras[e.iPosition].pszClass, e.pszClass);

    // A fresh object holds the full-frame geometry before any region is set.
    {
        const CameraFactory make = FindCameraClass(e.iPosition);
        ASSERT_NE(make, nullptr);
        CCameraBase* pFresh = make();
        LargeSensorValues v{};
        ASSERT_TRUE(LargeSensorValuesOf(pFresh, &v));
        EXPECT_EQ(v.iFPGAWidth, 5496);
        EXPECT_EQ(v.iFPGAHeight, 3672);
        EXPECT_EQ(v.iVMAXBase, 3727);
        EXPECT_EQ(v.iHBLK, 0x78);
        EXPECT_EQ(v.iVBLK, 28);
        delete pFresh;
    }

    ASSERT_GE(OpenEdition(e.pszClass), 0);
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_STREQ(info.szName, e.pszName);
    EXPECT_EQ(info.iMaxWidth, 5496);
    EXPECT_EQ(info.iMaxHeight, 3672);
    EXPECT_EQ(info.bColor, e.bColor ? EKR_TRUE : EKR_FALSE);
    std::vector<int> bins;
    for (int i = 0; i < 16 && info.aiBins[i] != 0; i++)
        bins.push_back(info.aiBins[i]);
    EXPECT_EQ(bins, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(info.dPixelUm, 2.4);
    EXPECT_EQ(info.iADCBits, 12);
    EXPECT_EQ(info.bCooler, e.bCooled ? EKR_TRUE : EKR_FALSE);
    EXPECT_EQ(info.bGuidePort, e.bST4 ? EKR_TRUE : EKR_FALSE);
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, 3.62f);
    EXPECT_EQ(Object()->bDDREnable, e.bDdr);
    EXPECT_EQ(Object()->iCoolerCtrlType, e.iCoolerCtrlType);

    std::vector<ControlRange> ranges = {
        {EKR_GAIN, 0, 450, 200, true},
        {EKR_EXPOSURE, 32, 2000000000, 10000, true},
        {EKR_OFFSET, 0, 80, 8, false},
        {EKR_BANDWIDTH, 40, 100, -1, true},
    };
    if (e.bColor) {
        ranges.push_back({EKR_WB_R, 1, 99, 52, true});
        ranges.push_back({EKR_WB_B, 1, 99, 95, true});
    }
    ExpectRanges(iId, ranges);
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_TRUE(Has(names, "HardwareBin"));
    EXPECT_TRUE(Has(names, "HighSpeedMode"));
    EXPECT_EQ(Has(names, "WB_R"), e.bColor);
    EXPECT_EQ(Has(names, "CoolerOn"), e.bCooled);
    EXPECT_FALSE(Has(names, "Gamma"));

    // After init the sensor and the FPGA are stopped.
    EXPECT_EQ(Sensor(kSensorStream), 1u);
    EXPECT_NE(Fpga(kFpgaCtrl) & 0x10, 0u);

    // The cooler's power goes to the cooler DAC, on the GT to the FPGA's
    // cooler-power register.
    if (auto* pCool = dynamic_cast<CCameraCool*>(Object())) {
        pSim->ClearLog();
        pCool->SetPowerPerc(50);
        EXPECT_EQ(Writes(sim::kReqWriteFpga, kFpgaCoolerPower).empty(), e.iCoolerCtrlType == 0);
        EXPECT_EQ(pSim->Requests(sim::kReqSetCoolerDac).empty(), e.iCoolerCtrlType == 1);
        EXPECT_GT(pSim->CoolerPower(), 0.0);
    }
}

// The start-up ends with the bandwidth, gain and exposure (the exposure's
// last register 0x10), then the sensor stopped (0x00 = 1) and nothing else:
// the FPGA stays as its set-up stopped it.
TEST_P(Edition843Test, StartUpEndsWithTheSensorStopAlone)
{
    EXPECT_EQ(StartUpWritesAfter(GetParam().pszClass, "S10"), (std::vector<std::string>{"S0=1"}));
    EXPECT_NE(Fpga(kFpgaCtrl) & kFpgaCtrlStop, 0u) << "stopped by the FPGA's set-up";
}

INSTANTIATE_TEST_SUITE_P(Family843, Edition843Test, ::testing::ValuesIn(kEditions),
                         [](const auto& info) { return std::string(info.param.pszClass + 8); });

// The window of every read-out mode: FPGA frame, blanking and frame length,
// the rows outside the window in the sensor, the mode table and LVDS lanes.
TEST_F(LargeSensorTest, WindowGeometryOfEveryReadoutMode)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetControl(EKR_EXPOSURE, 10000);
    EXPECT_EQ(Fpga(kFpgaVmax, 3), 3727u);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 0x78u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 28u);
    EXPECT_EQ(Sensor16(kSensorOutside), 0u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 5496u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 3672u);

    // Without hardware binning 2748 columns are a multiple of 8 after binning.
    EXPECT_EQ(EKRSetROIFormat(iId, 2748, 1836, 2, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetControlValue(iId, EKR_HARDWARE_BIN, 1, EKR_FALSE), EKR_OK) << "refused for this region";
    SetFormat(5496, 3672, 1, EKR_IMG_RAW8);
    SetControl(EKR_HARDWARE_BIN, 1);
    EXPECT_NE(EKRSetROIFormat(iId, 2748, 1836, 2, EKR_IMG_RAW8), EKR_OK) << "2748 is no multiple of 8";
    SetFormat(2744, 1836, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Values().iVMAXBase, 3708);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 2744u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 1836u);
    EXPECT_EQ(Sensor(0x03), 0x22u) << "bin 2 table";
    EXPECT_EQ(Values().iFrameLengthPkgMin, 115);

    SetFormat(1832, 1224, 3, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(0x03), 0x33u) << "bin 3 table";
    EXPECT_EQ(Sensor(0x04), 0x2Eu);
    EXPECT_EQ(Fpga(kFpgaCtrl) & 0x06, 0x06u) << "the LVDS setting of channel 1";
    EXPECT_EQ(Values().iFrameLengthPkgMin, 80);
    EXPECT_EQ(Values().iVMAXBase, 3744);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 40u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 1832u);

    SetFormat(1368, 918, 4, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(0x03), 0x22u) << "bin 4 reads the sensor's bin 2";
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 2736u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 1836u);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 66u) << "centred start 12";
    EXPECT_EQ(Values().iVMAXBase, 3708);
    EXPECT_EQ(Sensor16(kSensorOutside), 0u);

    // A smaller window: half the rows outside it go to the sensor.
    SetControl(EKR_HARDWARE_BIN, 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kSensorOutside), 1296u);
    EXPECT_EQ(Sensor(0x05), 0x03u) << "the 12-bit table";
    EXPECT_EQ(Values().iVMAXBase, 1135);
}

// The high-speed switch with 8-bit output writes the 10-bit table (0x05 =
// 0x01, 0x06 = 0x20) and returns true once it is written, also when the
// region re-applied after it is refused (here a stored width that is no
// multiple of 8); the hardware-bin and frame-buffer switches likewise.
TEST_F(LargeSensorTest, ModeSwitchesReturnTrueWhateverTheRegionReapplied)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    Object()->iWidth = 1924;
    EXPECT_TRUE(Object()->SetEnableDDR(false));
    EXPECT_TRUE(Object()->SetEnableDDR(true));
    EXPECT_TRUE(Object()->SetHighSpeedMode(true));
    EXPECT_EQ(Sensor(0x05), 0x01u) << "the 10-bit table";
    EXPECT_EQ(Sensor(0x06), 0x20u);
    EXPECT_TRUE(Object()->SetHighSpeedMode(false));
    EXPECT_EQ(Sensor(0x05), 0x03u) << "the 12-bit table";
    EXPECT_EQ(Sensor(0x06), 0x30u);
    SetFormat(1920, 1080, 2, EKR_IMG_RAW8);
    EXPECT_TRUE(Object()->SetHardwareBin(true));
    EXPECT_EQ(Sensor(0x03), 0x22u) << "bin 2 table";
}

// The start: x a multiple of 4 in the FPGA's blanking, y even in the sensor;
// during video the FPGA stops around the sensor's start-row write.
TEST_F(LargeSensorTest, StartPositionAndTheFpgaPauseAroundIt)
{
    ASSERT_GE(OpenEdition("CCameraS843MC"), 0);
    SetFormat(1920, 1080, 1, EKR_IMG_RAW8);
    const struct {
        int x, y, iX, iY;
    } cases[] = {{7, 5, 4, 4}, {-3, -9, 0, 0}, {5000, 3000, 3576, 2592}};
    for (const auto& c : cases) {
        ASSERT_EQ(EKRSetStartPos(iId, c.x, c.y), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, c.iX);
        EXPECT_EQ(y, c.iY);
        EXPECT_EQ(Fpga(kFpgaHblk, 2), static_cast<unsigned>(c.iX + 0x78));
        EXPECT_EQ(Sensor16(kSensorStartRow), static_cast<unsigned>(c.iY));
    }

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 100, 200), EKR_OK);
    EXPECT_TRUE(FpgaStoppedAround(kSensorStartRow)) << "the FPGA stops around the start row";
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// The worked full frame of a Pro edition on USB 3 at 100 %: line 277 =
// 13.85 us, frame 51,605 us.
TEST_F(LargeSensorTest, ProExposureTimingOfTheFullFrame)
{
    ASSERT_GE(OpenEdition("CCameraS843MC_Pro"), 0);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Object()->usPkg, 277);
    EXPECT_EQ(Object()->iFrameTimeUs, 51605);
    EXPECT_EQ(Fpga(kFpgaGap, 2), 11u) << "the FPGA's gap at 100 % of USB 3";
    const struct {
        long lExposure;
        unsigned uVmax, uShr, uTrigExp;
        bool bLong;
    } cases[] = {
        {10000, 3727, 3006, 10138, false},
        {100000, 7228, 8, 100138, false},
        {999999, 72210, 8, 1000137, false},
        {1000000, 3727, 8, 1000138, true}, // long-exposure mode: a whole frame, the FPGA times it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lExposure);
        SetControl(EKR_EXPOSURE, c.lExposure);
        EXPECT_EQ(Fpga(kFpgaVmax, 3), c.uVmax);
        EXPECT_EQ(Sensor16(kSensorShr), c.uShr);
        EXPECT_EQ(Fpga(kFpgaTrigExp, 4), c.uTrigExp);
        EXPECT_EQ(LongMode(), c.bLong);
    }
    SetControl(EKR_EXPOSURE, 10);
    EXPECT_EQ(Control(EKR_EXPOSURE), 32);
    EXPECT_FALSE(LongMode()) << "no capture runs: the mode is left at once";
}

// Switching the DDR buffer off during video restarts video with the line
// length of a camera without it; an uncooled edition only stores the flag.
TEST_F(LargeSensorTest, DdrSwitchDuringVideo)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    SetControl(EKR_BANDWIDTH, 100);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 277u);
    const int resets = pSim->Resets();
    ASSERT_TRUE(Object()->SetEnableDDR(false));
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 282u);
    EXPECT_EQ(Fpga(kFpgaGap, 2), 1u) << "no gap without the buffer";
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_GT(pSim->Resets(), resets) << "capture restarted";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);

    EKRCloseCamera(iId);
    ASSERT_GE(OpenEdition("CCameraS843MM"), 0);
    pSim->ClearLog();
    ASSERT_TRUE(Object()->SetEnableDDR(true));
    EXPECT_TRUE(Object()->bDDREnable);
    EXPECT_TRUE(pSim->RegisterWrites(sim::kReqWriteFpga).empty());
}

// Without the DDR buffer the sensor's line follows the link: 282 at 100 %
// for the full 8-bit frame on USB 3, 352 at 80 %; no FPGA gap is written.
TEST_F(LargeSensorTest, UncooledLineLengthFollowsTheBandwidth)
{
    ASSERT_GE(OpenEdition("CCameraS843MM"), 0);
    pSim->ClearLog();
    for (const auto& [percent, line] : {std::pair{100, 282u}, std::pair{80, 352u}, std::pair{40, 705u}}) {
        SetControl(EKR_BANDWIDTH, percent);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), line) << percent << " %";
    }
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaGap).empty());
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaTrigExp).empty()) << "no trigger exposure time either";
}

// The long-exposure threshold belongs to each camera: an uncooled 843 on a
// USB 2 host takes 2.5 s, one opened afterwards on USB 3 keeps 1 s; the Pro
// editions 1 s on either. Entering and leaving the mode log one line each.
TEST_F(LargeSensorTest, LongExposureThresholdPerCamera)
{
    const struct {
        const char* pszClass;
        bool bUsb3;
        long lBelow, lFrom;
    } cases[] = {
        {"CCameraS843MM", false, 2499999, 2500000},
        {"CCameraS843MM", true, 999999, 1000000},
        {"CCameraS843MC_Pro", false, 999999, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bUsb3 ? " USB 3" : " USB 2"));
        if (iId >= 0)
            EKRCloseCamera(iId);
        ASSERT_GE(OpenEdition(c.pszClass, c.bUsb3), 0);
        EXPECT_EQ(Values().ullLongExpUs, static_cast<unsigned long long>(c.lFrom));
        SetControl(EKR_EXPOSURE, c.lBelow);
        EXPECT_FALSE(LongMode());
        const std::string enter = WithLog([&] { SetControl(EKR_EXPOSURE, c.lFrom); });
        EXPECT_TRUE(LongMode());
        EXPECT_NE(enter.find("SetExp]: -----Enter long exp mode\n"), std::string::npos) << enter;
        EXPECT_EQ(CountIn(enter, "long exp mode"), 1) << enter;
        const std::string exit = WithLog([&] { SetControl(EKR_EXPOSURE, 10000); });
        EXPECT_FALSE(LongMode());
        EXPECT_NE(exit.find("SetExp]: -----Exit long exp mode\n"), std::string::npos) << exit;
        EXPECT_EQ(CountIn(exit, "long exp mode"), 1) << exit;
    }
}

// Leaving the long-exposure mode keeps the FPGA's trigger mode in a trigger
// camera mode; in free run it goes off with the wait mode.
TEST_F(LargeSensorTest, LeavingLongModeKeepsTheTriggerModeOfTriggerCameraModes)
{
    ASSERT_GE(OpenEdition("CCameraS843MM_Pro"), 0);
    for (CAM_MODE mode : {EKR_CAM_MODE_SOFT_EDGE, EKR_CAM_MODE_FREE_RUN}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK);
        SetControl(EKR_EXPOSURE, 2000000);
        EXPECT_TRUE(LongMode());
        EXPECT_NE(Fpga(kFpgaCtrl) & 0x40, 0u) << "wait mode";
        SetControl(EKR_EXPOSURE, 10000);
        EXPECT_FALSE(LongMode());
        EXPECT_EQ(Fpga(kFpgaCtrl) & 0x40, 0u);
        EXPECT_EQ((Fpga(kFpgaCtrl) & 0x80) != 0, mode != EKR_CAM_MODE_FREE_RUN);
    }
}

TEST_F(LargeSensorTest, GainCodesDigitalStepsAndWhiteBalance)
{
    ASSERT_GE(OpenEdition("CCameraS843MC"), 0);
    const struct {
        long lGain, lStored;
        unsigned uCode, uSteps;
    } cases[] = {
        {100, 100, 0x578, 0}, {272, 272, 0x74D, 1}, {331, 331, 0x74B, 2}, {500, 450, 0x7A4, 3}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lGain);
        SetControl(EKR_GAIN, c.lGain);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor16(kSensorGain), c.uCode);
        EXPECT_EQ(Sensor(kSensorDigital), c.uSteps);
    }
    SetControl(EKR_OFFSET, 33);
    EXPECT_EQ(Sensor(0x45), 33u);

    ASSERT_TRUE(Object()->SetRGBBalance(0, 150, false));
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_EQ(Fpga(kFpgaGain), 2u);
    EXPECT_EQ(Fpga(kFpgaGain + 1), 0x80u);
    EXPECT_EQ(Fpga(kFpgaGain + 2), 0x80u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);
}

} // namespace

} // namespace family843_test_file
