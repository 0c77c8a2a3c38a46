// Family 823 on the small-resolution protocol, through the public interface
// against its simulated cameras: the three editions' properties and controls
// (constructed at full frame), line, bandwidth and frame times with and
// without the frame buffer, the exposure registers in video and single
// exposures and the long-exposure mode that writes nothing on entry, gain
// with the FPGA poke, black level and white balance, the region rule (start
// in eights, the sensor reading whole groups of eight rows), the
// long-exposure sequence with the frame buffer's re-send and the read
// messages, the line-sync stop of a polled wait, the trigger thread with its
// sync outputs, and the mend of the long-exposure exit in trigger modes.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraFactory.h"
#include "ProductIds.h"
#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family823_test {

// Sensor registers of the protocol.
constexpr uint16_t kStandby = 0x3000;
constexpr uint16_t kStartX = 0x3120;
constexpr uint16_t kStartY = 0x3122;
constexpr uint16_t kWindowWidth = 0x3124;
constexpr uint16_t kWindowHeight = 0x3126;
constexpr uint16_t kSSH1 = 0x3240;       // 24 bits
constexpr uint16_t kConversionGain = 0x3510;
constexpr uint16_t kGainCode = 0x3514;   // 16 bits
constexpr uint16_t kBlackLevel = 0x35C0; // 16 bits
constexpr uint16_t kLongExposure = 0x3598;

// FPGA registers and bits.
constexpr uint8_t kFpgaWaitMode = 0x40;   // bits of sim::kFpgaCtrl
constexpr uint8_t kFpgaTriggerMode = 0x80;
constexpr uint8_t kFpgaStop = 0x10;
constexpr uint8_t kFpgaGain = 0x0C;       // four channel gains
constexpr uint8_t kFpgaPoke = 0x50;
constexpr uint8_t kFpgaSyncOut = 0x29;
constexpr uint8_t kTriggerSignal = 0x01;  // bits of sim::kFpgaSensorIf
constexpr uint8_t kXhsStop = 0x10;

class Family823Test : public SmallSensorTest {
protected:
    void SetMode(CAM_MODE mode) { ASSERT_EQ(EKRSetCameraMode(iId, mode), EKR_OK); }
    unsigned SSH1() const { return Sensor24(kSSH1); }

    // The register writes of the request log in order, sensor and FPGA alike.
    struct Write {
        bool bFpga;
        unsigned uReg, uValue;
        sim::TimePoint tTime;
    };
    std::vector<Write> Writes() const
    {
        std::vector<Write> writes;
        for (const sim::RequestRecord& r : pSim->Requests())
            if (r.bRequest == sim::kReqWriteReg8 || r.bRequest == sim::kReqWriteFpga)
                writes.push_back({r.bRequest == sim::kReqWriteFpga, r.wValue, r.wIndex, r.tTime});
        return writes;
    }
};

// ---- Editions ---------------------------------------------------------------------

struct EditionCase {
    const char* pszClass;
    const char* pszName;
    bool bColor, bCooled, bGuidePort;
};

const EditionCase kEditions[] = {
    {"CCameraS823MM", "KPL EKR823MM", false, false, true},
    {"CCameraS823MC", "KPL EKR823MC", true, false, true},
    {"CCameraS823MM_Pro", "KPL EKR823MM Pro", false, true, false},
};

TEST_F(Family823Test, EditionsReportTheirPropertiesAndControls)
{
    for (const EditionCase& c : kEditions) {
        SCOPED_TRACE(c.pszClass);
        // The mend: an edition is constructed at full frame, so that the
        // start-up's bandwidth rule, which runs before the first region,
        // divides by the sensor's size.
        const int pid = EKRProductOfClass(c.pszClass);
        ASSERT_GE(pid, 0);
        const CameraFactory factory = FindCameraClass(EKRProductIndex(pid));
        ASSERT_NE(factory, nullptr);
        {
            std::unique_ptr<CCameraBase> fresh(factory());
            EXPECT_EQ(fresh->iWidth, 1608);
            EXPECT_EQ(fresh->iHeight, 1104);
        }

        ASSERT_TRUE(Use(c.pszClass));
        // A fresh camera: gain 200, 10 ms, offset 1, 80 % automatic, the
        // frame buffer on at the fixed clock, standby until capture starts.
        EXPECT_EQ(Control(EKR_GAIN), 200);
        EXPECT_EQ(Control(EKR_EXPOSURE), 10000);
        EXPECT_EQ(Control(EKR_OFFSET), 1);
        EXPECT_EQ(Control(EKR_BANDWIDTH), 80);
        EXPECT_TRUE(Object()->bAutoFPS);
        EXPECT_EQ(Object()->iCMOSClk, 20000);
        EXPECT_TRUE(Object()->bDDREnable);
        EXPECT_EQ(Sensor(kStandby), 1u);

        SetControl(EKR_GAIN, 0); // electrons per ADU are reported at the current gain
        _EKR_CAMERA_INFO info;
        ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
        EXPECT_STREQ(info.szName, c.pszName);
        EXPECT_EQ(info.iMaxWidth, 1608);
        EXPECT_EQ(info.iMaxHeight, 1104);
        EXPECT_EQ(info.bColor, c.bColor ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.iBayerPattern, c.bColor ? EKR_BAYER_RGGB : EKR_BAYER_GRBG);
        EXPECT_EQ(info.aiBins[0], 1);
        EXPECT_EQ(info.aiBins[1], 2);
        EXPECT_EQ(info.aiBins[2], 0);
        EXPECT_DOUBLE_EQ(info.dPixelUm, 9.0);
        EXPECT_EQ(info.iADCBits, 12);
        EXPECT_FLOAT_EQ(info.fElectronsPerADU, 23.15f);
        EXPECT_EQ(info.bGuidePort, c.bGuidePort ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(info.bCooler, c.bCooled ? EKR_TRUE : EKR_FALSE);
        EXPECT_EQ(dynamic_cast<CCameraCool*>(Object()) != nullptr, c.bCooled) << "the cooler layer";
        EXPECT_EQ(info.bDeviceUSB3, EKR_TRUE);

        const std::vector<std::string> names = ControlNames(iId);
        for (const char* absent : {"HighSpeedMode", "HardwareBin", "Gamma", "OverCLK", "AntiDewHeater"})
            EXPECT_FALSE(Has(names, absent)) << absent;
        EXPECT_EQ(Has(names, "WB_R"), c.bColor);
        std::vector<ControlRange> ranges = {
            {EKR_GAIN, 0, 350, 200, true},
            {EKR_EXPOSURE, 32, 2000000000, 10000, true},
            {EKR_OFFSET, 0, 10, 1, false},
            {EKR_BANDWIDTH, 40, 100, -1, true},
        };
        if (c.bColor) {
            ranges.push_back({EKR_WB_R, 1, 99, 50, true});
            ranges.push_back({EKR_WB_B, 1, 99, 50, true});
        }
        ExpectRanges(iId, ranges);
    }
}

// ---- Timing and exposure -------------------------------------------------------------

// Full frame, 8-bit, frame buffer, USB 3 host, 80 %: a line of 142 clocks
// (7.1 us), the FPGA's output at 78 %, a frame of 1174 lines.
TEST_F(Family823Test, FullFrameTimingWithTheFrameBuffer)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(1608, 1104, 1, EKR_IMG_RAW8);
    const std::string log = WithLog([&] { SetControl(EKR_BANDWIDTH, 80); });
    EXPECT_NE(log.find("fPercent:78.00"), std::string::npos) << log;
    EXPECT_EQ(Hmax(), 142u);
    EXPECT_EQ(Object()->iFrameTimeUs, 8335);
    EXPECT_EQ(Object()->iXferTimeUs, 5689);
}

struct ExposureCase {
    long lUs;
    unsigned uVmax, uSSH1;
    long lStored;
};

const ExposureCase kExposures[] = {
    {5000, 1174, 471, 5000},
    {8335, 1174, 1, 8335},     // the frame time: the last exposure within the frame
    {8336, 1185, 12, 8336},    // the frame stretched
    {10000, 1419, 12, 10000},
    {32, 1174, 1171, 32},
    {20, 1174, 1171, 32},      // stored as the shortest
    {1000000, 2593, 12, 1000000}, // long mode: frame time + 10 ms
    {2000000, 2593, 12, 2000000},
};

TEST_F(Family823Test, ExposureProgramsFrameLengthAndStartLine)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(1608, 1104, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 80);
    for (const ExposureCase& c : kExposures) {
        SCOPED_TRACE(c.lUs);
        Exposure(c.lUs);
        EXPECT_EQ(Vmax(), c.uVmax);
        EXPECT_EQ(SSH1(), c.uSSH1);
        EXPECT_EQ(Control(EKR_EXPOSURE), c.lStored);
    }
    // Entering the long-exposure mode writes nothing to the FPGA (the capture
    // thread switches it for each exposure); leaving it clears both modes.
    Exposure(10000);
    const unsigned before = Ctrl();
    std::string log = WithLog([&] { Exposure(1000000); });
    EXPECT_NE(log.find("Enter long exp mode\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("-----"), std::string::npos) << log;
    EXPECT_EQ(Ctrl(), before);
    log = WithLog([&] { Exposure(5000); });
    EXPECT_NE(log.find("Exit long exp mode\n"), std::string::npos) << log;
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), 0u);
}

// A single exposure programs its exposure again at its start, with the
// longer frame of single exposures (R + 770).
TEST_F(Family823Test, SingleExposureRunsTheLongerFrame)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(1608, 1104, 1, EKR_IMG_RAW8);
    Exposure(5000);
    EXPECT_EQ(Vmax(), 1174u);
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(Vmax(), 1874u);
    EXPECT_EQ(SSH1(), 1171u);
    EXPECT_EQ(ReadExposure().size(), 1608u * 1104u);
}

// Without the frame buffer the line is the one the USB link can carry, at
// least 142 clocks, stretched by 100 / percent; the FPGA sends at 100 %.
struct NoDdrCase {
    const char* pszName;
    bool bUsb3;
    EKR_IMG_TYPE eType;
    int iPercent;
    unsigned uHmax;
};

const NoDdrCase kNoDdr[] = {
    {"USB 3, 80 %", true, EKR_IMG_RAW8, 80, 177},
    {"USB 3, 100 %", true, EKR_IMG_RAW8, 100, 142},
    {"USB 3, 40 %", true, EKR_IMG_RAW8, 40, 355},
    {"USB 3, 16-bit, 80 %", true, EKR_IMG_RAW16, 80, 193},
    {"USB 3, 16-bit, 100 %", true, EKR_IMG_RAW16, 100, 155},
    {"USB 2, 80 %", false, EKR_IMG_RAW8, 80, 872},
};

TEST_F(Family823Test, LineWithoutTheFrameBufferFollowsTheLink)
{
    for (const NoDdrCase& c : kNoDdr) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(Use("CCameraS823MC", c.bUsb3));
        ASSERT_TRUE(Object()->SetEnableDDR(false));
        SetFormat(1608, 1104, 1, c.eType);
        SetControl(EKR_BANDWIDTH, c.iPercent);
        EXPECT_EQ(Hmax(), c.uHmax);
        EXPECT_EQ(Object()->iXferTimeUs, 0);
    }
}

// ---- Gain, offset, white balance ------------------------------------------------------

struct GainCase {
    long lGain;
    long lStored;
    unsigned uConversion, uCode;
};

const GainCase kGains[] = {
    {140, 140, 0, 140}, // the last low conversion gain step
    {141, 141, 1, 1},
    {350, 350, 1, 210},
    {0, 0, 0, 0},
};

TEST_F(Family823Test, GainOffsetAndWhiteBalance)
{
    ASSERT_TRUE(Use("CCameraS823MC"));
    for (const GainCase& c : kGains) {
        SCOPED_TRACE(c.lGain);
        pSim->ClearLog();
        SetControl(EKR_GAIN, c.lGain);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor(kConversionGain), c.uConversion);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
        // FPGA hold, 0x50 = 1, release, then the sensor's gain registers.
        std::vector<std::string> order;
        for (const Write& w : Writes()) {
            if (w.bFpga && (w.uReg == sim::kFpgaHold || w.uReg == kFpgaPoke))
                order.push_back((w.uReg == kFpgaPoke ? "poke=" : "hold=") + std::to_string(w.uValue));
            if (!w.bFpga && w.uReg == kConversionGain)
                order.push_back("conversion");
        }
        EXPECT_EQ(order, (std::vector<std::string>{"hold=1", "poke=1", "hold=0", "conversion"}));
    }
    // The public range ends at 350; the camera itself limits a higher gain.
    EXPECT_TRUE(Object()->SetGain(400, false));
    EXPECT_EQ(Object()->iGain, 350);
    EXPECT_EQ(Sensor16(kGainCode), 210u);

    // The black level is ten times the offset.
    SetControl(EKR_OFFSET, 10);
    EXPECT_EQ(Sensor16(kBlackLevel), 100u);
    SetControl(EKR_OFFSET, 3);
    EXPECT_EQ(Sensor16(kBlackLevel), 30u);
    // The output width writes it again.
    pSim->ClearLog();
    SetFormat(1608, 1104, 1, EKR_IMG_RAW16);
    bool rewritten = false;
    for (const Write& w : Writes())
        rewritten = rewritten || (!w.bFpga && w.uReg == kBlackLevel && w.uValue == 30);
    EXPECT_TRUE(rewritten);

    // White balance: the red and blue channel gains, 50 is unity.
    SetControl(EKR_WB_R, 0);
    SetControl(EKR_WB_B, 100);
    EXPECT_EQ(Fpga(kFpgaGain), 2u);
    EXPECT_EQ(Fpga(kFpgaGain + 3), 253u);
    SetControl(EKR_WB_R, 50);
    EXPECT_EQ(Fpga(kFpgaGain), 128u);
}

// ---- Region -------------------------------------------------------------------------

TEST_F(Family823Test, RegionStartsInEightsAndTheSensorReadsWholeGroupsOfRows)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(804, 552, 2, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kWindowWidth), 1608u);
    EXPECT_EQ(Sensor16(kWindowHeight), 1104u);
    EXPECT_EQ(EKRSetROIFormat(iId, 803, 552, 2, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE); // C 1606
    EXPECT_EQ(EKRSetROIFormat(iId, 1608, 551, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE); // odd R

    // The sensor reads 1104 rows, the FPGA frames 1100.
    SetFormat(1608, 1100, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kWindowHeight), 1104u);
    EXPECT_EQ(Fpga(sim::kFpgaHeight, 2), 1100u);

    // Centred, lowered to eights; a start lowered to eights, moved back onto
    // the sensor without realigning.
    SetFormat(800, 600, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kStartX), 400u);
    EXPECT_EQ(Sensor16(kStartY), 248u);
    ASSERT_EQ(EKRSetStartPos(iId, 13, 13), EKR_OK);
    EXPECT_EQ(Sensor16(kStartX), 8u);
    EXPECT_EQ(Sensor16(kStartY), 8u);
    SetFormat(1608, 552, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetStartPos(iId, 0, 1000), EKR_OK);
    EXPECT_EQ(Sensor16(kStartY), 552u);
}

// ---- Capture --------------------------------------------------------------------------

// A long exposure of 1 s: the trigger signal up, 100 ms, the sensor's
// long-exposure state, 50 ms, low power, one pause of 600 ms, low power off,
// 150 ms, the sensor back, 100 ms, the line-sync stop cleared (frame buffer),
// the trigger signal down. A frame lost on the way is sent again from the
// frame buffer, the FPGA's wait and trigger modes switched on for that pass
// as for the exposure's, and the read's lengths logged.
TEST_F(Family823Test, LongExposureSequenceAndReSend)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    Exposure(1000000);
    pSim->ClearLog();
    pSim->InjectFrameFault({sim::FrameFault::Short, 4096});
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_EQ(ReadExposure().size(), 320u * 240u);
    EXPECT_NE(log.find("Begin long exp 1000ms"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp sleep:600000us"), std::string::npos) << log;
    EXPECT_NE(log.find("Long exp:Get one Frame 1000ms"), std::string::npos) << log;
    EXPECT_NE(log.find("failed to xfer, the length wanted is :76800, the length got is :"), std::string::npos)
        << log;
    EXPECT_NE(log.find("data length wanted: 76800, data length got: "), std::string::npos) << log;
    EXPECT_NE(log.find("Reload long exp data."), std::string::npos) << log;
    EXPECT_EQ(pSim->FramesResent(), 1u);

    const std::vector<LongStep> steps = LongExposureSteps(kLongExposure);
    EXPECT_EQ(StepNames(steps), (std::vector<std::string>{"signal up", "sensor=63", "low power", "full power",
                                                          "sensor=32", "line-sync runs", "signal down"}));
    EXPECT_GE(MsBetween(steps, "signal up", "signal down"), 995);
    int modesOn = 0; // writes that switched wait and trigger mode on
    for (const Write& w : Writes())
        if (w.bFpga && w.uReg == sim::kFpgaCtrl && (w.uValue & kFpgaWaitMode) && (w.uValue & kFpgaTriggerMode))
            modesOn++;
    EXPECT_GE(modesOn, 1) << "wait and trigger mode on for the passes";
    EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), kFpgaWaitMode | kFpgaTriggerMode)
        << "the modes stay on after the pass";
}

// A polled wait sets the line-sync stop after its 80th poll of 10 ms (frame
// buffer or USB 3 host) and clears it at the close.
TEST_F(Family823Test, PolledWaitSetsTheLineSyncStopAfter80Polls)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    SetFormat(320, 240, 1, EKR_IMG_RAW8);
    Exposure(2000000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Long exp poll:1600ms"), std::string::npos) << log;
    std::vector<unsigned> xhs;
    sim::TimePoint rise{}, stopOn{};
    for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga)) {
        if (w.usReg != sim::kFpgaSensorIf)
            continue;
        if ((w.usValue & kTriggerSignal) && rise == sim::TimePoint{})
            rise = w.tTime;
        const unsigned bit = (w.usValue & kXhsStop) ? 1 : 0;
        if (xhs.empty() || xhs.back() != bit) {
            xhs.push_back(bit);
            if (bit)
                stopOn = w.tTime;
        }
    }
    EXPECT_EQ(xhs, (std::vector<unsigned>{0, 1, 0}));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(stopOn - rise).count(), 950); // 150 + 80 x 10
    EXPECT_EQ(ReadExposure().size(), 320u * 240u);
}

// In a trigger mode the trigger thread enables both sync outputs and a soft
// trigger gives one frame; the stream starts 30 ms after the sensor leaves
// standby.
TEST_F(Family823Test, TriggerThreadEnablesTheSyncOutputs)
{
    ASSERT_TRUE(Use("CCameraS823MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    SetMode(EKR_CAM_MODE_SOFT_EDGE);
    pSim->ClearLog();
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_TRUE(WaitFor([&] { return pSim->StreamOpen(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the first transfer waits
    EXPECT_EQ(Fpga(kFpgaSyncOut), 3u);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    const std::vector<uint8_t> image = ReadVideo();
    ASSERT_EQ(image.size(), 640u * 480u);
    EXPECT_TRUE(ReadVideo(300).empty()) << "one frame per trigger";
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);

    sim::TimePoint awake{};
    long long pauseMs = -1;
    for (const Write& w : Writes()) {
        if (!w.bFpga && w.uReg == kStandby && w.uValue == 0 && awake == sim::TimePoint{})
            awake = w.tTime;
        if (w.bFpga && w.uReg == sim::kFpgaCtrl && !(w.uValue & kFpgaStop) && awake != sim::TimePoint{} &&
            pauseMs < 0)
            pauseMs = std::chrono::duration_cast<std::chrono::milliseconds>(w.tTime - awake).count();
    }
    EXPECT_GE(pauseMs, 30);
}

// The mend of the long-exposure exit: in a trigger camera mode the FPGA's
// trigger mode stays on when the long-exposure mode is left (the wait mode
// goes off); in camera mode 0 both go off.
TEST_F(Family823Test, LeavingLongExposureKeepsTheTriggerModeOfTriggerModes)
{
    ASSERT_TRUE(Use("CCameraS823MM"));
    const struct {
        CAM_MODE eMode;
        unsigned uCtrlAfter;
    } cases[] = {{EKR_CAM_MODE_SOFT_EDGE, kFpgaTriggerMode}, {EKR_CAM_MODE_FREE_RUN, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eMode);
        SetMode(c.eMode);
        for (const long us : {2000000L, 10000L})
            Exposure(us);
        EXPECT_EQ(Ctrl() & (kFpgaWaitMode | kFpgaTriggerMode), c.uCtrlAfter);
    }
}

} // namespace family823_test
