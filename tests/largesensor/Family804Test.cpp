// Family 804 through the public interface against its simulated cameras:
// what the two editions report and write at start-up (the FPGA's bin mode
// before its unity gains), gain, offset and white balance codes, the line
// length of the bandwidth setting, the exposure's frame length and shutter
// line, the long-exposure mode, the start position (the exposure applied
// again), software bins, capture with the family's long-exposure sequence,
// the DDR test of the Pro and a trigger mode on a class without trigger
// read-out.
#include <algorithm>
#include <string>
#include <vector>

#include "LargeSensorFixture.h"
#include "ProductIds.h"
#include "SimProfiles.h"

namespace {

using namespace lsreg;

constexpr uint8_t kFpgaReg1A = 0x1A;
constexpr uint8_t kFpgaBinMode = 0x27; // bits 1..0 the bin mode
constexpr uint16_t kSensorMode = 0x0200; // 4 runs, 3 stops, 6 holds during a long exposure
constexpr uint16_t kSensorSsh1 = 0x0207;
constexpr uint16_t kSensorStartRow = 0x020E;
constexpr uint16_t kSensorRows = 0x0210;
constexpr uint16_t kSensorOffset = 0x024A;
constexpr uint16_t kSensorGainA = 0x0275;
constexpr uint16_t kSensorGainB = 0x0277;

struct EditionCase {
    const char* pszClass;
    const char* pszName;
    int iPosition;
    bool bCooled, bST4, bDdr;
};

const EditionCase kEditions[] = {
    {"CCameraS804MC", "KPL EKR804MC", 57, false, true, false},
    {"CCameraS804MC_Pro", "KPL EKR804MC Pro", 58, true, false, true},
};

class Edition804Test : public LargeSensorTest, public ::testing::WithParamInterface<EditionCase> {};

TEST_P(Edition804Test, PropertiesControlsAndStartUp)
{
    const EditionCase& e = GetParam();
    OpenAndExpectProperties({e.pszClass, e.iPosition, e.pszName, 5320, 3956, 3.3, 12, true, e.bCooled, e.bST4});
    if (HasFatalFailure())
        return;
    EXPECT_FLOAT_EQ(Object()->fElecPerADU, 2.68f);
    EXPECT_EQ(Object()->bDDREnable, e.bDdr);
    ExpectRanges(iId, {
                          {EKR_GAIN, 0, 240, 120, true},
                          {EKR_EXPOSURE, 32, 2000000000, 10000, true},
                          {EKR_OFFSET, 0, 80, 8, false},
                          {EKR_BANDWIDTH, 40, 100, -1, true},
                          {EKR_WB_R, 1, 99, 52, true},
                          {EKR_WB_B, 1, 99, 95, true},
                      });
    const std::vector<std::string> names = ControlNames(iId);
    EXPECT_FALSE(Has(names, "HardwareBin"));
    EXPECT_FALSE(Has(names, "HighSpeedMode"));
    EXPECT_EQ(Has(names, "CoolerOn"), e.bCooled);

    // The start-up table's known rows, the two writes after it, the FPGA's
    // register 0x1A, and the sensor and FPGA stopped at the end.
    EXPECT_EQ(Sensor(0x0201), 0x01u);
    EXPECT_EQ(Sensor(0x0234), 0xF9u);
    EXPECT_EQ(Sensor(0x04A2), 0xFFu);
    EXPECT_EQ(Sensor(0x050D), 0x11u);
    EXPECT_EQ(Sensor(0x025A), 0x07u) << "0x42 from the table, 7 after it";
    EXPECT_EQ(Sensor(0x0202), 0x81u);
    EXPECT_EQ(Fpga(kFpgaReg1A), 1u);
    EXPECT_EQ(Sensor(kSensorMode), 3u);
    EXPECT_NE(Fpga(kFpgaCtrl) & 0x10, 0u);
    EXPECT_TRUE(pSim->Requests(sim::kReqSensorClkStart).empty()) << "no sensor clock request";

    // The FPGA's set-up: its bin mode 0 before the unity channel gains.
    std::vector<sim::RegisterWrite> fpga = pSim->RegisterWrites(sim::kReqWriteFpga);
    const auto first = [&](uint8_t reg) {
        return std::find_if(fpga.begin(), fpga.end(), [&](const sim::RegisterWrite& w) { return w.usReg == reg; });
    };
    const auto binMode = first(kFpgaBinMode), gains = first(kFpgaGain);
    ASSERT_NE(binMode, fpga.end());
    ASSERT_NE(gains, fpga.end());
    EXPECT_EQ(binMode->usValue & 0x03u, 0u);
    EXPECT_LT(binMode - fpga.begin(), gains - fpga.begin()) << "bin mode first";
    EXPECT_EQ(gains->usValue, 0x80u) << "the unity gains";
}

// The start-up ends with the bandwidth, gain and exposure (the shutter
// line's high byte 0x208 last), then the sensor stopped (0x0200 = 3) and
// nothing else: the FPGA stays as its set-up stopped it.
TEST_P(Edition804Test, StartUpEndsWithTheSensorStopAlone)
{
    EXPECT_EQ(StartUpWritesAfter(GetParam().pszClass, "S208"), (std::vector<std::string>{"S200=3"}));
    EXPECT_NE(Fpga(kFpgaCtrl) & kFpgaCtrlStop, 0u) << "stopped by the FPGA's set-up";
}

INSTANTIATE_TEST_SUITE_P(Family804, Edition804Test, ::testing::ValuesIn(kEditions),
                         [](const auto& info) { return std::string(info.param.pszClass + 8); });

// One analog code, single precision, into both register pairs; the offset
// times ten; white balance in the FPGA's channel gains.
TEST_F(LargeSensorTest, Family804GainOffsetAndWhiteBalanceCodes)
{
    ASSERT_GE(OpenEdition("CCameraS804MC"), 0);
    const struct {
        long lGain, lStored;
        unsigned uCode;
    } gains[] = {{0, 0, 0}, {120, 120, 3066}, {240, 240, 3836}, {300, 240, 3836}};
    for (const auto& g : gains) {
        SCOPED_TRACE(g.lGain);
        SetControl(EKR_GAIN, g.lGain);
        EXPECT_EQ(Control(EKR_GAIN), g.lStored);
        EXPECT_EQ(Sensor16(kSensorGainA), g.uCode);
        EXPECT_EQ(Sensor16(kSensorGainB), g.uCode);
    }
    SetControl(EKR_OFFSET, 8);
    EXPECT_EQ(Sensor16(kSensorOffset), 80u);
    SetControl(EKR_OFFSET, 80);
    EXPECT_EQ(Sensor16(kSensorOffset), 800u);

    SetControl(EKR_WB_R, 50);
    SetControl(EKR_WB_B, 50);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Fpga(static_cast<uint8_t>(kFpgaGain + i)), 0x80u) << "channel " << i;
    SetControl(EKR_WB_R, 99);
    EXPECT_EQ(Fpga(kFpgaGain), 99u * 256 / 100);
}

// Without the DDR buffer the line follows the link (full frame on USB 3):
// 288, 360, 720 at 8 bits, 574 and 717 at 16 bits; the Pro runs the shortest
// line and writes the FPGA's gap for 90.36 % at 100 %.
TEST_F(LargeSensorTest, Family804LineLengthAndFpgaGap)
{
    ASSERT_GE(OpenEdition("CCameraS804MC"), 0);
    const struct {
        EKR_IMG_TYPE eType;
        int iPercent;
        unsigned uLine;
    } cases[] = {{EKR_IMG_RAW8, 100, 288},  {EKR_IMG_RAW8, 80, 360},  {EKR_IMG_RAW8, 40, 720},
                 {EKR_IMG_RAW16, 100, 574}, {EKR_IMG_RAW16, 80, 717}};
    pSim->ClearLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iPercent);
        SetFormat(5320, 3956, 1, c.eType);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Fpga(kFpgaHmax, 2), c.uLine);
    }
    EXPECT_TRUE(Writes(sim::kReqWriteFpga, kFpgaGap).empty()) << "the MC writes no gap";

    EKRCloseCamera(iId);
    ASSERT_GE(OpenEdition("CCameraS804MC_Pro"), 0);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Fpga(kFpgaHmax, 2), 288u);
    EXPECT_EQ(Fpga(kFpgaGap, 2), 27u) << "25600 / 90.36 - 256";
}

// The worked full frame at line 288 (14.4 us, frame 58,406 us): one-frame
// exposures set SSH1 in the shortest frame, longer ones stretch it; from
// 1 s the FPGA's wait and trigger mode take over, and 999,999 us leaves it
// (trigger mode off before wait mode). Leaving and entering the mode log
// one line each.
TEST_F(LargeSensorTest, Family804ExposureFrameLengthAndShutterLine)
{
    ASSERT_GE(OpenEdition("CCameraS804MC"), 0);
    SetFormat(5320, 3956, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    ASSERT_EQ(Object()->usPkg, 288);
    EXPECT_EQ(Object()->iFrameTimeUs, 58406);
    ExpectExposures(kSensorSsh1, {
                                     {10000, 4056, 3359, false},
                                     {100000, 6951, 8, false},
                                     {58406, 4056, 4, false},
                                     {58407, 4062, 8, false},
                                     {32, 4056, 4051, false},
                                     {999999, 69451, 8, false},
                                     {1000000, 69451, 8, true},
                                 });
    pSim->ClearLog();
    const std::string exit = WithLog([&] { SetControl(EKR_EXPOSURE, 999999); });
    EXPECT_FALSE(LongMode());
    const std::vector<unsigned> ctrl = FpgaCtrlWrites();
    ASSERT_GE(ctrl.size(), 2u);
    EXPECT_TRUE((ctrl[0] & 0x80) == 0 && (ctrl[0] & 0x40) != 0) << "trigger mode off first";
    EXPECT_EQ(ctrl[1] & 0xC0, 0u) << "then wait mode";
    EXPECT_NE(exit.find("SetExp]: -----Exit long exp mode\n"), std::string::npos) << exit;
    EXPECT_EQ(CountIn(exit, "long exp mode"), 1) << exit;

    const std::string enter = WithLog([&] { SetControl(EKR_EXPOSURE, 1000000); });
    EXPECT_TRUE(LongMode());
    EXPECT_NE(enter.find("SetExp]: -----Enter long exp mode\n"), std::string::npos) << enter;
    EXPECT_EQ(CountIn(enter, "long exp mode"), 1) << enter;
}

// The start: x to multiples of 4, y of 2, within the sensor; the row is the
// sensor's (+ 51, odd), the column the FPGA's (HBLK = x + 52); during video
// the FPGA stops around the row.
TEST_F(LargeSensorTest, Family804StartPositionAndWindowRegisters)
{
    ASSERT_GE(OpenEdition("CCameraS804MC_Pro"), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kSensorRows), 480u);
    EXPECT_EQ(Fpga(kFpgaWidth, 2), 640u);
    EXPECT_EQ(Fpga(kFpgaHeight, 2), 480u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 24u);
    const struct {
        int x, y, iX, iY;
    } cases[] = {{-5, 7, 0, 6}, {13, 9, 12, 8}, {5000, 3900, 4680, 3476}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ASSERT_EQ(EKRSetStartPos(iId, c.x, c.y), EKR_OK);
        int x = -1, y = -1;
        ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
        EXPECT_EQ(x, c.iX);
        EXPECT_EQ(y, c.iY);
        EXPECT_EQ(Fpga(kFpgaHblk, 2), static_cast<unsigned>(c.iX + 52));
        EXPECT_EQ(Sensor16(kSensorStartRow), static_cast<unsigned>(c.iY + 51));
    }

    // The frame length follows the window: the exposure is applied again.
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 100, 200), EKR_OK);
    EXPECT_FALSE(Writes(sim::kReqWriteReg8, kSensorSsh1).empty());
    EXPECT_FALSE(Writes(sim::kReqWriteFpga, kFpgaVmax).empty());
    EXPECT_FALSE(Writes(sim::kReqWriteFpga, kFpgaVblk).empty());

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    pSim->ClearLog();
    ASSERT_EQ(EKRSetStartPos(iId, 100, 200), EKR_OK);
    EXPECT_TRUE(FpgaStoppedAround(kSensorStartRow)) << "the FPGA stops around the start row";
    EXPECT_EQ(Sensor16(kSensorStartRow), 251u);
    EXPECT_FALSE(ReadVideo().empty());
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// No sensor binning: bins 2 to 4 read the unbinned window and bin in the
// read-out; the hardware-bin and high-speed setters change nothing the
// camera sends.
TEST_F(LargeSensorTest, Family804BinsInSoftware)
{
    ASSERT_GE(OpenEdition("CCameraS804MC"), 0);
    EXPECT_TRUE(Object()->SetHardwareBin(true));
    EXPECT_FALSE(Object()->bHardwareBin) << "nothing stored";
    EXPECT_TRUE(Object()->SetHighSpeedMode(true));
    EXPECT_TRUE(Object()->bHighSpeed) << "stored only";
    for (int bin : {2, 3, 4}) {
        SCOPED_TRACE(bin);
        SetFormat(96, 64, bin, EKR_IMG_RAW8);
        EXPECT_EQ(Fpga(kFpgaWidth, 2), 96u * bin);
        EXPECT_EQ(Fpga(kFpgaHeight, 2), 64u * bin);
        EXPECT_EQ(Sensor16(kSensorRows), 64u * bin);
        const std::vector<std::vector<uint8_t>> images = TwoVideoImages();
        for (const std::vector<uint8_t>& image : images)
            EXPECT_TRUE(IsFrame(image, {96, 64, bin, bin, EKR_IMG_RAW8, true}));
    }
}

// Video and single exposures in 8 and 16 bits, and a long exposure with the
// family's sequence: the trigger signal, 0x0200 = 6 before the fourth
// 100 ms pass, low power before the sixth, the line-sync stop before the
// eighth; then low power off, the sensor running (4) and the stop off.
TEST_P(Edition804Test, CaptureAndTheLongExposureSequence)
{
    const EditionCase& e = GetParam();
    ASSERT_GE(OpenEdition(e.pszClass), 0);
    for (EKR_IMG_TYPE type : {EKR_IMG_RAW8, EKR_IMG_RAW16}) {
        SetFormat(320, 240, 1, type);
        SetControl(EKR_EXPOSURE, 1000);
        for (const std::vector<uint8_t>& image : TwoVideoImages())
            EXPECT_TRUE(IsFrame(image, {320, 240, 1, 1, type, true}));
        std::string log;
        ASSERT_EQ(ExposeFor(2000, &log), EKR_EXP_SUCCESS);
        EXPECT_TRUE(IsFrame(ReadExposure(), {320, 240, 1, 1, type, true}));
    }

    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    std::string log;
    ASSERT_EQ(ExposeFor(2000000, &log), EKR_EXP_SUCCESS); // room for eight passes on a busy machine
    EXPECT_TRUE(IsFrame(ReadExposure(), {320, 240, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_NE(log.find("Long exp poll:2000ms"), std::string::npos) << log;
    std::vector<std::string> steps;
    bool raised = false;
    for (const sim::RequestRecord& r : pSim->Requests()) {
        if (!steps.empty() && steps.back() == "trigger off")
            break;
        if (r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaSensorIf) {
            if (!raised && (r.wIndex & 1)) {
                raised = true;
                steps.push_back("trigger");
            } else if (raised) {
                steps.push_back(r.wIndex & 0x10 ? "xhs on" : (r.wIndex & 1) ? "xhs off" : "trigger off");
            }
        }
        if (raised && r.bRequest == sim::kReqWriteReg8 && r.wValue == kSensorMode)
            steps.push_back("mode " + std::to_string(r.wIndex));
        if (raised && r.bRequest == sim::kReqWriteFpga && r.wValue == kFpgaPower)
            steps.push_back(r.wIndex & 1 ? "low power" : "low power off");
    }
    const std::vector<std::string> expected = {"trigger", "mode 6",        "low power", "xhs on",
                                               "low power off", "mode 4", "xhs off",   "trigger off"};
    EXPECT_EQ(steps, expected);
    EXPECT_FALSE(LongMode() && Control(EKR_EXPOSURE) < 1000000);
}

// A long frame lost on the link is sent again from the Pro's DDR buffer.
TEST_F(LargeSensorTest, Family804ProResendsALostLongFrame)
{
    ASSERT_GE(OpenEdition("CCameraS804MC_Pro"), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    pSim->InjectFrameFault({sim::FrameFault::Short, 1000});
    const uint64_t resent = pSim->FramesResent();
    std::string log;
    EXPECT_EQ(ExposeFor(1000000, &log), EKR_EXP_SUCCESS);
    EXPECT_EQ(pSim->FramesResent() - resent, 1u);
    EXPECT_TRUE(IsFrame(ReadExposure(), {64, 48, 1, 1, EKR_IMG_RAW8, true}));
}

// A failed DDR test fails the Pro's initialisation.
TEST_F(LargeSensorTest, Family804ProFailsInitOnAFailedDdrTest)
{
    EXPECT_NE(InitWithDeadFrameBuffer("CCameraS804MC_Pro"), EKR_OK);
}

// A trigger camera mode on a class without trigger read-out (its board
// made to report triggers here): the capture ends at once, no frame
// arrives and the state reads failed.
TEST_F(LargeSensorTest, Family804TriggerModeGivesNoFrameAndFails)
{
    std::optional<sim::CameraProfile> profile = sim::ClassProfile("CCameraS804MC_Pro");
    ASSERT_TRUE(profile);
    profile->ucBoardType = 192; // edge and level trigger modes
    ASSERT_GE(OpenPlugged(Plug(*profile)), 0);
    SetFormat(64, 48, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    EXPECT_TRUE(ReadVideo(500).empty());
    EKR_EXPOSURE_STATE state = EKR_EXP_WORKING;
    ASSERT_EQ(EKRGetExpStatus(iId, &state), EKR_OK);
    EXPECT_EQ(state, EKR_EXP_FAILED);
    EXPECT_EQ(pSim->FramesSent(), 0u);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

} // namespace
