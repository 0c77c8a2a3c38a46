// Family 845 on the small-sensor layer, through the public interface against
// its simulated cameras: the three editions, the 16-bit gain code, the fixed
// clock with the sensor's own high-speed mode (0x3009 read before the mode's
// writes; taken at the next 8-bit output, restarting capture), the window
// registers, timing and exposure (start line 2 at the longest short exposure,
// the low-power long mode), the long exposure's wait with the Pro's sensor
// writes, and a trigger mode that delivers nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "LongExposureSteps.h"
#include "SmallSensorFixture.h"
#include "TestUtil.h"

namespace family845_test {

// Sensor registers of the family.
constexpr uint16_t kAdcMode = 0x3005;
constexpr uint16_t kSpeed = 0x3009;    // bits 0..1 mode, bit 4 high conversion gain
constexpr uint16_t kGainCode = 0x3014; // 16 bits
constexpr uint16_t kSSH1 = 0x3020;     // 24 bits
constexpr uint16_t kStartY = 0x3038;
constexpr uint16_t kWindowHeight = 0x303A;
constexpr uint16_t kStartX = 0x303C;
constexpr uint16_t kWindowWidth = 0x303E;
constexpr uint16_t kModeA = 0x3044;
constexpr uint16_t kModeB = 0x305C;
constexpr uint16_t kLongWait = 0x305D; // the Pro's register of the long wait

// FPGA registers.
constexpr uint8_t kFpgaHblk = 0x02;
constexpr uint8_t kFpgaVblk = 0x06;
constexpr uint8_t kFpgaPower = 0x19; // bit 0 low power

using Ms = std::chrono::milliseconds;

class Family845Test : public SmallSensorTest {
protected:

    // The times the trigger signal rose and fell in the request log.
    std::vector<sim::RegisterWrite> TriggerSignal() const
    {
        std::vector<sim::RegisterWrite> edges;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
            if (w.usReg == sim::kFpgaSensorIf)
                edges.push_back(w);
        return edges;
    }
    std::vector<sim::RegisterWrite> SensorWrites(uint16_t reg) const
    {
        std::vector<sim::RegisterWrite> writes;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteReg8))
            if (w.usReg == reg)
                writes.push_back(w);
        return writes;
    }
    static long long MsBetween(const sim::RegisterWrite& a, const sim::RegisterWrite& b)
    {
        return std::chrono::duration_cast<Ms>(b.tTime - a.tTime).count();
    }
};

// ---- Editions ---------------------------------------------------------------------

TEST_F(Family845Test, EditionsReportTheirPropertiesAndControls)
{
    // Colour editions with one clock; the Pro has no guide port.
    ExpectEditions(
        {
            {"CCameraS845MC", "KPL EKR845MC", true, false, true, false, true},
            {"CCameraS845MC_C", "KPL EKR845MC-Cool", true, true, true, false, true},
            {"CCameraS845MC_Pro", "KPL EKR845MC-Pro", true, true, true, true, false},
        },
        {3.75, 4.56f, 240, 20000});
    _EKR_CAMERA_INFO info;
    ASSERT_EQ(EKRGetCameraPropertyByID(iId, &info), EKR_OK);
    EXPECT_EQ(info.bTriggerCapable, EKR_FALSE) << "the family has no trigger read-out";
}

// ---- Gain, region -------------------------------------------------------------------------

TEST_F(Family845Test, GainIsASixteenBitCodeWithTheHighConversionGainAbove60)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    struct GainCase {
        long lGain, lStored;
        unsigned uCode;
        bool bHighGain;
    } gains[] = {{60, 60, 60, false}, {61, 61, 1, true}, {700, 600, 0x21C, true}, {0, 0, 0, false}};
    for (const GainCase& c : gains) {
        SCOPED_TRACE("gain " + std::to_string(c.lGain));
        EXPECT_EQ(EKRSetControlValue(iId, EKR_GAIN, c.lGain, EKR_FALSE), EKR_OK);
        EXPECT_EQ(Control(EKR_GAIN), c.lStored);
        EXPECT_EQ(Sensor16(kGainCode), c.uCode);
        EXPECT_EQ((Sensor(kSpeed) & 0x10) != 0, c.bHighGain);
        EXPECT_EQ(Sensor(kSpeed) & 0x03, 0x01u) << "the mode bits stay";
    }
}

TEST_F(Family845Test, WindowRegistersAndRefusedWidths)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Sensor16(kStartX), 648u);
    EXPECT_EQ(Sensor16(kStartY), 308u);
    EXPECT_EQ(Sensor16(kWindowWidth), 640u);
    EXPECT_EQ(Sensor16(kWindowHeight), 480u);
    EXPECT_EQ(Fpga(kFpgaHblk, 2), 4u);
    EXPECT_EQ(Fpga(kFpgaVblk, 2), 9u);
    // Width x bin must be a multiple of 8.
    EXPECT_NE(EKRSetROIFormat(iId, 1932, 1096, 1, EKR_IMG_RAW8), EKR_OK);
    EXPECT_NE(EKRSetROIFormat(iId, 966, 548, 2, EKR_IMG_RAW8), EKR_OK);
    EXPECT_EQ(Sensor16(kWindowWidth), 640u) << "a refused region changed the window";
}

// ---- Timing, exposure, high speed -----------------------------------------------------------

TEST_F(Family845Test, LongestShortExposureStartsAtLineTwo)
{
    ASSERT_TRUE(Use("CCameraS845MC", false));
    SetFormat(1936, 1096, 1, EKR_IMG_RAW8);
    SetControl(EKR_BANDWIDTH, 100);
    EXPECT_EQ(Hmax(), 880u); // 44 us at 20000 kHz
    EXPECT_EQ(Object()->iFrameTimeUs, 49016);
    struct Case {
        long lUs;
        unsigned uVmax, uSSH1;
    } cases[] = {{49016, 1114, 2}, {49017, 1115, 0}, {32, 1114, 1112}};
    for (const Case& c : cases) {
        Exposure(c.lUs);
        EXPECT_EQ(Vmax(), c.uVmax) << c.lUs;
        EXPECT_EQ(Sensor24(kSSH1), c.uSSH1) << c.lUs;
    }
    // The long-exposure mode runs the FPGA in low power.
    Exposure(1000000);
    EXPECT_EQ(Fpga(kFpgaPower) & 1, 1u);
    Exposure(999999);
    EXPECT_EQ(Fpga(kFpgaPower) & 1, 0u);
}

TEST_F(Family845Test, HighSpeedAskedIn16BitWaitsForTheNext8BitOutput)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    SetFormat(1936, 1096, 1, EKR_IMG_RAW16);
    SetControl(EKR_BANDWIDTH, 100);
    SetControl(EKR_HIGH_SPEED_MODE, 1);
    EXPECT_EQ(Hmax(), 274u);
    EXPECT_EQ(Sensor(kAdcMode), 0x01u);
    EXPECT_EQ(Sensor(kModeA), 0xF1u);
    EXPECT_EQ(Sensor(kModeB), 0x18u);

    SetFormat(1936, 1096, 1, EKR_IMG_RAW8);
    EXPECT_EQ(Hmax(), 148u);
    EXPECT_EQ(Sensor(kAdcMode), 0x00u);
    EXPECT_EQ(Sensor(kSpeed) & 0x03, 0x00u);
    EXPECT_EQ(Sensor(kModeA), 0xF0u);
    EXPECT_EQ(Sensor(kModeB), 0x28u);
    EXPECT_EQ(Object()->iCMOSClk, 20000);
}

// The sensor mode reads 0x3009 before it writes the mode: 0x3005, 0x3009
// (its speed bits), 0x3044 and 0x305C, in this order.
TEST_F(Family845Test, SensorModeReads0x3009First)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    pSim->ClearLog();
    SetFormat(640, 480, 1, EKR_IMG_RAW16); // a new output type: the sensor mode anew
    std::vector<std::string> accesses;
    char text[32];
    for (const sim::RequestRecord& r : pSim->Requests()) {
        if (r.bRequest == sim::kReqReadReg8)
            std::snprintf(text, sizeof text, "R%X", r.wValue);
        else if (r.bRequest == sim::kReqWriteReg8 && r.wValue == kSpeed)
            std::snprintf(text, sizeof text, "S%X", r.wValue); // its value follows the read
        else if (r.bRequest == sim::kReqWriteReg8)
            std::snprintf(text, sizeof text, "S%X=%X", r.wValue, r.wIndex);
        else
            continue;
        accesses.push_back(text);
    }
    accesses.resize(std::min<size_t>(accesses.size(), 5));
    EXPECT_EQ(accesses, (std::vector<std::string>{"R3009", "S3005=1", "S3009", "S3044=F1", "S305C=18"}));
    EXPECT_EQ(Sensor(kSpeed) & 0x03, 0x01u);
}

// In 8-bit output the switch stops and restarts a running capture. The
// frames the video left in the ring (two at most) come first, then those of
// the restarted capture.
TEST_F(Family845Test, HighSpeedSwitchRestartsVideo)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
    ASSERT_FALSE(ReadVideo().empty());
    std::vector<uint8_t> image;
    const std::string log = WithLog([&] {
        SetControl(EKR_HIGH_SPEED_MODE, 1);
        for (int k = 0; k < 3; k++)
            image = ReadVideo();
    });
    const size_t exit = log.find("working thread exit!");
    ASSERT_NE(exit, std::string::npos) << log;
    EXPECT_NE(log.find("working thread begin!", exit), std::string::npos) << log;
    EXPECT_EQ(Sensor(kModeA), 0xF0u);
    ASSERT_EQ(image.size(), 640u * 480u);
    EXPECT_TRUE(IsFrame(image, {640, 480, 1, 1, EKR_IMG_RAW8, true}));
    EXPECT_EQ(EKRStopVideoCapture(iId), EKR_OK);
}

// ---- Long exposures ------------------------------------------------------------------------

// Up to 1000999 us one pause 200 ms short of the exposure, then 200 ms more
// before the trigger signal falls; no sensor write on the plain editions.
TEST_F(Family845Test, ShortLongExposureWaitsInOnePauseThen200Ms)
{
    ASSERT_TRUE(Use("CCameraS845MC"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    Exposure(1000500);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Long exp sleep:800000us lead:200ms"), std::string::npos) << log;
    const std::vector<sim::RegisterWrite> edges = TriggerSignal();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].usValue & 1, 1u);
    EXPECT_EQ(edges[1].usValue & 1, 0u);
    EXPECT_GE(MsBetween(edges[0], edges[1]), 1000);
    EXPECT_TRUE(SensorWrites(kLongWait).empty());
    EXPECT_EQ(ReadExposure().size(), 640u * 480u);
}

// Beyond it 100 ms slices; the Pro writes 0x305D = 0x33 at the sixth slice
// (after six of them) and 0x00 once the wait is over, 200 ms before the
// trigger signal falls. The clock ends the slices (1001 ms): whether a sixth
// one came before it is the thread's count of passes in its log (a busy
// machine makes fewer), and the marks follow that count.
TEST_F(Family845Test, ProMarksTheLongWaitInTheSensor)
{
    ASSERT_TRUE(Use("CCameraS845MC_Pro"));
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    Exposure(1001000);
    pSim->ClearLog();
    std::string log;
    ASSERT_EQ(ExposeWithLog(log), EKR_EXP_SUCCESS) << log;
    EXPECT_NE(log.find("Long exp poll:1001ms lead:0ms"), std::string::npos) << log;
    const int passes = PolledPasses(log);
    ASSERT_GT(passes, 0) << log;
    const bool sixth = passes > 6;
    const std::vector<sim::RegisterWrite> edges = TriggerSignal();
    const std::vector<sim::RegisterWrite> marks = SensorWrites(kLongWait);
    ASSERT_EQ(edges.size(), 2u);
    ASSERT_EQ(marks.size(), sixth ? 2u : 1u) << passes << " passes";
    if (sixth) {
        EXPECT_EQ(marks[0].usValue, 0x33u);
        EXPECT_GE(MsBetween(edges[0], marks[0]), 600) << "after the sixth slice";
    }
    EXPECT_EQ(marks.back().usValue, 0x00u);
    EXPECT_GE(MsBetween(edges[0], marks.back()), 1000) << "once the wait is over";
    EXPECT_GE(MsBetween(marks.back(), edges[1]), 200);
    EXPECT_EQ(ReadExposure().size(), 640u * 480u);
}

// ---- Camera modes ------------------------------------------------------------------------------

// The family has no trigger read-out: on a board made to report trigger
// modes, a trigger capture ends at once without a frame and fails.
TEST_F(Family845Test, TriggerModeDeliversNoFrame)
{
    // Edge and level trigger modes.
    ASSERT_GE(OpenPlugged(PlugChanged("CCameraS845MC", [](sim::CameraProfile& p) { p.ucBoardType = 192; })), 0);
    SetFormat(640, 480, 1, EKR_IMG_RAW8);
    ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
    ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
    ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
    EXPECT_EQ(WaitExposure(20000), EKR_EXP_FAILED);
    EXPECT_EQ(pSim->FramesSent(), 0u);
}

} // namespace family845_test
