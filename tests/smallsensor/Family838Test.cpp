// Family 838 on the small-sensor layer, through the public interface against
// its simulated cameras: the seven editions' properties and controls, the
// clock and line length per mode, bandwidth and host, the exposure registers,
// gain, white balance, offset and region, hardware bin from a saved setting,
// long exposures through the trigger signal and the frame buffer's re-send,
// the camera modes' exposure source, the soft trigger, the empty-read
// recovery, and the mends of the layer: the FPGA trigger mode kept when a
// trigger mode leaves the long-exposure mode, a re-sent frame with bad marks
// counted as a re-send, and a trigger thread that clears a halted endpoint
// instead of spinning.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SmallSensorFixture.h"
#include "TestUtil.h"
#include "XMLconfig.h"

namespace {

// Sensor registers of the family.
constexpr uint16_t kSpeed = 0x3009;       // speed code (bits 0..3), gain range (bit 4)
constexpr uint16_t kGainCode = 0x3014;
constexpr uint16_t kSSH1 = 0x3020;        // 24 bits
constexpr uint16_t kWindowMode = 0x3006;
constexpr uint16_t kWindowWidth = 0x3042;
constexpr uint16_t kWindowHeight = 0x303E;
constexpr uint16_t kStartX = 0x3040;
constexpr uint16_t kStartY = 0x303C;
constexpr uint16_t kOffset = 0x300A;      // bits 8..15 in 0x300B
constexpr uint16_t kAdcMode = 0x3005;

// FPGA registers.
constexpr uint8_t kFpgaWaitMode = 0x40;   // bits of sim::kFpgaCtrl
constexpr uint8_t kFpgaTriggerMode = 0x80;
constexpr uint8_t kFpgaGain = 0x0C;       // four channel gains

class Family838Test : public SmallSensorTest {
protected:
    void SetMode(CAM_MODE mode) { ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK); }

    // Starts video in a trigger mode and waits until the stream is open.
    void StartTriggeredVideo()
    {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return pSim->StreamOpen(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the first transfer waits
    }
    void SoftTrigger()
    {
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    }

};

// ---- Editions ---------------------------------------------------------------------

TEST_F(Family838Test, EditionsReportTheirPropertiesAndControls)
{
    ExpectEditions(
        {
            {"CCameraS838MM", "KPL EKR838MM", false, false, true, false, true},
            {"CCameraS838MC", "KPL EKR838MC", true, false, true, false, true},
            {"CCameraS838MM_C", "KPL EKR838MM-Cool", false, true, true, false, true},
            {"CCameraS838MC_C", "KPL EKR838MC-Cool", true, true, true, false, true},
            {"CCameraS838MM_Pro", "KPL EKR838MM-Pro", false, true, true, true, true},
            {"CCameraS838MC_Pro", "KPL EKR838MC-Pro", true, true, true, true, true},
            {"CCameraS838MM_Mini", "KPL EKR838MM Mini", false, false, false, false, true},
        },
        {2.9, 3.584f, 240, 18562});
}

// ---- Timing ------------------------------------------------------------------------

struct LineCase {
    const char* pszName;
    const char* pszClass;
    bool bUsb3;
    EKR_IMG_TYPE eType;
    bool bHighSpeed;
    int iPercent;
    unsigned uHmax;
    int iClockKHz;
    unsigned uSpeedCode;
    int iFrameTimeUs; // -1: not checked
    int iXferTimeUs;  // -1: not checked
};

const LineCase kLines[] = {
    {"USB 3, 100 %", "CCameraS838MC", true, EKR_IMG_RAW8, false, 100, 203, 18562, 1, 12172, 0},
    {"USB 3, 80 %", "CCameraS838MC", true, EKR_IMG_RAW8, false, 80, 253, 18562, 1, -1, 0},
    {"USB 3, 40 %", "CCameraS838MC", true, EKR_IMG_RAW8, false, 40, 507, 18562, 1, -1, 0},
    {"high speed", "CCameraS838MC", true, EKR_IMG_RAW8, true, 100, 196, 37124, 0, 5876, 0},
    {"high speed asked, 16-bit", "CCameraS838MC", true, EKR_IMG_RAW16, true, 100, 203, 18562, 1, -1, 0},
    {"USB 2, 100 %", "CCameraS838MC", false, EKR_IMG_RAW8, false, 100, 817, 18562, 1, -1, 0},
    {"USB 2, 80 %", "CCameraS838MC", false, EKR_IMG_RAW8, false, 80, 1021, 18562, 1, -1, 0},
    {"DDR, 100 %", "CCameraS838MC_Pro", true, EKR_IMG_RAW8, false, 100, 218, 20000, 1, 12131, 5882},
    {"DDR, 40 %", "CCameraS838MC_Pro", true, EKR_IMG_RAW8, false, 40, 218, 20000, 1, 12131, -1},
    {"DDR high speed", "CCameraS838MC_Pro", true, EKR_IMG_RAW8, true, 100, 105, 20000, 0, -1, -1},
};

TEST_F(Family838Test, FullFrameLineLengthFollowsModeBandwidthAndHost)
{
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use(c.pszClass, c.bUsb3));
        SetControl(EKR_HIGH_SPEED_MODE, c.bHighSpeed ? 1 : 0);
        SetFormat(1936, 1096, 1, c.eType);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Hmax(), c.uHmax);
        EXPECT_EQ(Object()->iCMOSClk, c.iClockKHz);
        EXPECT_EQ(Sensor(kSpeed) & 0x0F, c.uSpeedCode);
        if (c.iFrameTimeUs >= 0) {
            EXPECT_EQ(Object()->iFrameTimeUs, c.iFrameTimeUs);
        }
        if (c.iXferTimeUs >= 0) {
            EXPECT_EQ(Object()->iXferTimeUs, c.iXferTimeUs);
        }
    }
}

TEST_F(Family838Test, FrameBufferPacesTheFpgaOutput)
{
    ASSERT_TRUE(Use("CCameraS838MC_Pro"));
    const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 100); });
    EXPECT_NE(log.find("fPercent:90.18"), std::string::npos) << log;
    EXPECT_EQ(Hmax(), 218u);
}

TEST_F(Family838Test, ExposureProgramsFrameLengthAndStartLine)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    SetControl(EKR_BANDWIDTH, 100);
    struct Case {
        long lUs;
        unsigned uVmax, uSSH1;
    } cases[] = {{32, 1114, 1111}, {10000, 1114, 199}, {12172, 1114, 1}, {500000, 45720, 1}};
    for (const Case& c : cases) {
        Exposure(c.lUs);
        EXPECT_EQ(Vmax(), c.uVmax) << c.lUs;
        EXPECT_EQ(Sensor24(kSSH1), c.uSSH1) << c.lUs;
        EXPECT_EQ(Control(EKR_EXPOSURE), c.lUs);
    }
    // From 1,000,000 us the FPGA waits for the capture thread's trigger
    // signal; below it both modes are off again and the clock is re-applied.
    std::string log = WithLog([&] { Exposure(1000000); });
    EXPECT_NE(log.find("-----Enter long exp mode"), std::string::npos) << log;
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), kFpgaWaitMode | kFpgaTriggerMode);
    log = WithLog([&] { Exposure(1000000); });
    EXPECT_EQ(log.find("Enter long exp mode"), std::string::npos) << "entered once";
    log = WithLog([&] { Exposure(500000); });
    EXPECT_NE(log.find("-----Exit long exp mode"), std::string::npos) << log;
    EXPECT_NE(log.find("set clk 18562 M!"), std::string::npos) << log;
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), 0u);
}

TEST_F(Family838Test, GainWhiteBalanceOffsetAndRegion)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    struct GainCase {
        long lGain, lStored;
        unsigned uCode;
        bool bHighRange;
    } gains[] = {{60, 60, 20, false}, {61, 61, 0, true}, {200, 200, 46, true}, {700, 600, 180, true}};
    for (const GainCase& c : gains) {
        EXPECT_EQ(EKRSetControlValue(iId, EKR_GAIN, c.lGain, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor(kGainCode), c.uCode) << c.lGain;
        EXPECT_EQ((Sensor(kSpeed) & 0x10) != 0, c.bHighRange) << c.lGain;
        EXPECT_EQ(Sensor(kSpeed) & 0x0F, 1u) << "the speed code stays";
    }
    // A clock change keeps the high gain range.
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Sensor(kSpeed), 0x10u);
    SetControl(EKR_HIGH_SPEED_MODE, 0);
    EXPECT_EQ(Sensor(kSpeed), 0x11u);

    SetControl(EKR_WB_R, 0);
    SetControl(EKR_WB_B, 150);
    EXPECT_EQ(Control(EKR_WB_R), 1);
    EXPECT_EQ(Control(EKR_WB_B), 99);
    EXPECT_EQ(Fpga(kFpgaGain), 2u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);

    SetControl(EKR_OFFSET, 200);
    EXPECT_EQ(Sensor(kOffset), 200u);
    EXPECT_EQ(Sensor(kOffset + 1), 0u);

    // 640 x 480 at bin 2 is centred; the sensor window counts unbinned pixels.
    SetFormat(640, 480, 2, EKR_IMG_RAW8);
    int x = -1, y = -1;
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 328 / 2) << "the interface counts binned pixels";
    EXPECT_EQ(y, 68 / 2);
    EXPECT_EQ(Sensor16(kStartX), 328u);
    EXPECT_EQ(Sensor16(kStartY), 68u);
    EXPECT_EQ(Sensor16(kWindowWidth), 1280u);
    EXPECT_EQ(Sensor16(kWindowHeight), 960u);
    EXPECT_EQ(Sensor(kWindowMode), 0u);
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 1280u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 960u);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_EQ(image.size(), 640u * 480u);
    EXPECT_TRUE(IsFrame(image, {640, 480, 2, 2, EKR_IMG_RAW8, true}));
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);

    // The start aligns to 4 columns and 2 rows and stays on the sensor.
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 1999, 999), EKR_OK);
    ASSERT_EQ(EKRGetStartPos(iId, &x, &y), EKR_OK);
    EXPECT_EQ(x, 1296);
    EXPECT_EQ(y, 616);

    // Refused: too wide for the bin, width not a multiple of 8, odd height,
    // bin 3.
    EXPECT_NE(EKRSetROIFormat(iId, 1936, 1096, 2, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 100, 100, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 640, 99, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 640, 480, 3, EKR_IMG_RAW8), EKR_OK);
}

// The mode is reached only through the saved "HardwareBin": the sensor bins
// 2 x 2 itself at 9281 kHz (speed code 0 with 0x3006 = 0x22) and sends the
// binned frame.
TEST_F(Family838Test, HardwareBinFromTheSavedSetting)
{
    {
        xmlHandle h;
        ASSERT_TRUE(XMLCreateKey("EKRconfig.xml", "software\\EKR838MC", &h, nullptr));
        const unsigned char on = 1;
        XMLSetValueEx(h, "HardwareBin", nullptr, XML_TYPE_BYTES, &on, 1);
        XMLCloseKey(&h);
    }
    ASSERT_TRUE(Use("CCameraS838MC"));
    EXPECT_FALSE(Has(ControlNames(iId), "HardwareBin"));
    EXPECT_TRUE(Object()->bHardwareBin);
    // Setting the control changes nothing.
    EXPECT_TRUE(Object()->SetHardwareBin(false));
    EXPECT_TRUE(Object()->bHardwareBin);

    SetFormat(968, 548, 2, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Sensor(kWindowMode), 0x22u);
    EXPECT_EQ(Sensor(kSpeed) & 0x0F, 0u);
    EXPECT_EQ(Sensor(kAdcMode), 0u);
    EXPECT_EQ(Object()->iCMOSClk, 9281);
    EXPECT_EQ(Hmax(), 145u);
    EXPECT_EQ(Sensor16(kWindowWidth), 1936u);
    EXPECT_EQ(Fpga(sim::kFpgaWidth, 2), 968u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 548u);
    EXPECT_TRUE(Object()->IsHardBinRun());
    // The simulated camera runs at the clock its speed code selects.
    EXPECT_DOUBLE_EQ(pSim->FrameIntervalUs(), Vmax() * 145 * 1000.0 / 9281);

    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    ASSERT_EQ(image.size(), 968u * 548u);
    EXPECT_TRUE(IsFrame(image, {968, 548, 2, 1, EKR_IMG_RAW8, true}));

    // Bin 1 leaves the sensor's binning.
    SetFormat(1936, 1096, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor(kWindowMode), 0u);
    EXPECT_EQ(Sensor(kSpeed) & 0x0F, 1u);
}

// ---- Long exposures -----------------------------------------------------------------

TEST_F(Family838Test, LongExposureArrivesThroughTheTriggerSignal)
{
    ASSERT_TRUE(Use("CCameraS838MM"));
    Exposure(1000000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Begin long exp 1000"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp:Get one Frame 1000"), std::string::npos) << log;
    // The trigger signal rose and fell once.
    std::vector<unsigned> signal;
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        if (w.usReg == sim::kFpgaSensorIf)
            signal.push_back(w.usValue & 1);
    EXPECT_EQ(signal, (std::vector<unsigned>{1, 0}));
    EXPECT_EQ(ReadExposure().size(), 1936u * 1096u);
}

TEST_F(Family838Test, LostLongExposureIsReadAgainFromTheFrameBuffer)
{
    ASSERT_TRUE(Use("CCameraS838MM_Pro"));
    Exposure(1000000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 4096});
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Reload long exp data."), std::string::npos) << log;
    EXPECT_EQ(pSim->FramesResent(), 1u);
    const std::vector<uint8_t> image = ReadExposure();
    ASSERT_EQ(image.size(), 1936u * 1096u);
    EXPECT_TRUE(IsFrame(image, {1936, 1096, 1, 1, EKR_IMG_RAW8, false}));
}

// A re-sent frame whose marks are wrong counts as one more re-send: after
// three the frame is given up and the single exposure fails instead of
// asking for the held frame for ever.
TEST_F(Family838Test, ReSentFrameWithBadMarksCountsAsAReSend)
{
    ASSERT_TRUE(Use("CCameraS838MM_Pro"));
    Exposure(1000000);
    pSim->InjectFrameFault({sim::FrameFault::Short, 4096});
    pSim->SetFaultResends(true); // each re-send takes the next fault
    for (int i = 0; i < 4; i++)
        pSim->InjectFrameFault({sim::FrameFault::BadHead});
    std::string log;
    EXPECT_EQ(ExposeWithLog(log), EKR_EXP_FAILED) << log;
    EXPECT_EQ(pSim->FramesResent(), 3u);
    EXPECT_NE(log.find("USB cable has an exception, reload failed!"), std::string::npos) << log;
    EXPECT_NE(log.find("snap Exp: EXP_FAILED"), std::string::npos) << log;
}

// ---- Camera modes and triggers ------------------------------------------------------------

TEST_F(Family838Test, EdgeTriggerModeExposesOneFrameForLongerExposures)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    SetControl(EKR_BANDWIDTH, 100);
    SetMode(EKR_CAM_MODE_EXT_RISING_EDGE);
    Exposure(500000);
    EXPECT_EQ(Sensor24(kSSH1), 1u);
    EXPECT_EQ(Vmax(), 1096u + 18);
    EXPECT_EQ(Control(EKR_EXPOSURE), 500000);
    EXPECT_NE(Ctrl() & kFpgaTriggerMode, 0u);
    // Below the frame time the sensor times the exposure as in free run.
    Exposure(10000);
    EXPECT_EQ(Sensor24(kSSH1), 199u);
}

TEST_F(Family838Test, SoftTriggerGivesOneFrame)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetMode(EKR_CAM_MODE_SOFT_EDGE);
    pSim->ClearLog();
    StartTriggeredVideo();
    // The exposure stays while the trigger thread runs.
    EKRSetControlValue(iId, EKR_EXPOSURE, 20000, EKR_FALSE);
    EXPECT_EQ(Object()->lExposure.load(), 10000u);
    SoftTrigger();
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_EQ(image.size(), 640u * 480u);
    EXPECT_TRUE(IsFrame(image, {640, 480, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_TRUE(ReadVideo(300).empty()) << "one frame per trigger";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    // This family's trigger thread leaves the sync outputs alone.
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
        EXPECT_NE(w.usReg, 0x29) << "sync outputs written";
}

// The mend of the trigger thread: a transfer that fails at once (a halted
// endpoint) is not waited for again at once, for ever: the endpoint is
// cleared and the next trigger delivers.
TEST_F(Family838Test, TriggerThreadClearsAHaltedEndpoint)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetMode(EKR_CAM_MODE_SOFT_EDGE);
    StartTriggeredVideo();
    const int halts = pSim->ClearHalts();
    pSim->InjectFrameFault({sim::FrameFault::Stall, 1000});
    SoftTrigger();
    ASSERT_TRUE(WaitFor([&] { return pSim->ClearHalts() > halts; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SoftTrigger();
    const std::vector<uint8_t> image = ReadVideo();
    EXPECT_EQ(image.size(), 640u * 480u);
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// The mend of the long-exposure exit: in a trigger camera mode the FPGA's
// trigger mode stays on when the long-exposure mode is left.
TEST_F(Family838Test, LeavingLongExposureKeepsTheTriggerModeOfTriggerModes)
{
    ASSERT_TRUE(Use("CCameraS838MC"));
    SetMode(EKR_CAM_MODE_SOFT_EDGE);
    Exposure(2000000);
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), kFpgaWaitMode | kFpgaTriggerMode);
    Exposure(10000);
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), kFpgaTriggerMode);

    SetMode(EKR_CAM_MODE_FREE_RUN);
    Exposure(2000000);
    Exposure(10000);
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), 0u);
}

TEST_F(Family838Test, MiniKeepsTheWaitModeForShortExposures)
{
    for (const char* pszClass : {"CCameraS838MM_Mini", "CCameraS838MM"}) {
        SCOPED_TRACE(pszClass);
        ASSERT_TRUE(Use(pszClass));
        const bool mini = std::string(pszClass).find("Mini") != std::string::npos;
        Exposure(10000);
        EXPECT_EQ((Ctrl() & kFpgaWaitMode) != 0, mini);
        Exposure(2000000);
        Exposure(20000);
        EXPECT_EQ((Ctrl() & kFpgaWaitMode) != 0, mini);
        EXPECT_EQ(Ctrl() & kFpgaTriggerMode, 0u);
    }
}

// ---- Recovery -------------------------------------------------------------------------------

TEST_F(Family838Test, SixthEmptyReadResetsTheDevice)
{
    ASSERT_TRUE(Use("CCameraS838MM"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    pSim->SetSilent(true);
    const int resets = pSim->Resets();
    const std::string log = WithLog([&] {
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(WaitFor([&] { return pSim->Resets() >= resets + 2; }));
        EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    });
    const size_t fifth = log.find("nothing get count:5\n");
    const size_t sixth = log.find("nothing get count:6\n");
    const size_t reset = log.find("no frame more than 5, reset!");
    ASSERT_NE(fifth, std::string::npos) << log;
    ASSERT_NE(sixth, std::string::npos) << log;
    ASSERT_NE(reset, std::string::npos) << log;
    EXPECT_LT(fifth, sixth);
    EXPECT_LT(sixth, reset) << "no reset before the sixth empty read";
    EXPECT_EQ(Object()->iDropFrames.load(), 0);
}

} // namespace
